// The caption settings page and its size preview.
#include "comboboxlistformainui.h"
#include "mainuisubtitle.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Members are built before SetUp runs, in the order they are declared, and torn down in reverse.
// The page settings are static, so they outlive a test and a page; every test relies on SetUp for
// a known start.
class CaptionsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        CGlobalSubtitleData::iSrcLanguageType = 0;
        CGlobalSubtitleData::bOpenDulLanguage = false;
        CGlobalSubtitleData::iPosition = 0;
        CGlobalSubtitleData::iShowScreenType = 0;
        // 16 pixels belongs to index 2, so picking index 0 or 1 first is a real change.
        CGlobalSubtitleData::iFontSizeType = 16;
    }
    // A key that is not in the file gives an invalid QVariant. The tests read that as "never
    // saved", which a stored 0 or false would not show.
    static QVariant Stored(const char* key)
    {
        QSettings ini(CGlobal::Instance().LoadLocalConfigFilePath(), QSettings::IniFormat);
        return ini.value(QLatin1String(key));
    }
    // Declared before client, so the temporary home exists before the client is set up and goes
    // away after it.
    km::test::TempHome home;
    ClientFixture client;
};

TEST_F(CaptionsPageTest, FontIndexAndPixelsMapBothWays)
{
    MainUiSubtitle page(0);
    QSignalSpy resized(QGlobalData::Instance(), &QGlobalData::sigUpdateV2Subtitle);
    struct Case {
        int index, pixels, emits;
    };
    // The rows depend on their order. From 16, index 0 goes to 24 and signals once; index 0 again
    // changes nothing and stays silent; then 20 and 16 each signal once.
    const Case cases[] = {{0, 24, 1}, {0, 24, 0}, {1, 20, 1}, {2, 16, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        resized.clear();
        page.widgetFontExample->SetFontSizeType(c.index);
        EXPECT_EQ(CGlobalSubtitleData::iFontSizeType, c.pixels);
        EXPECT_EQ(resized.count(), c.emits);
        // Reads the pixels back into the combo box, which checks the opposite direction: 20 must
        // select index 1.
        page.InitUi();
        EXPECT_EQ(page.comboBox_fontSize->currentIndex(), c.index);
    }
    // A stored size outside the three shows "大" and is kept as it is.
    CGlobalSubtitleData::iFontSizeType = 18;
    MainUiSubtitle built(0);
    EXPECT_EQ(built.comboBox_fontSize->currentIndex(), 0);
    // Index 0 stands for 24, so a write-back while building would show here as 24.
    EXPECT_EQ(CGlobalSubtitleData::iFontSizeType, 18);
    EXPECT_FALSE(built.IsChanged()) << "building marks nothing";
}

TEST_F(CaptionsPageTest, OneSaveAfterAnEditNoneWithout)
{
    MainUiSubtitle page(0);
    page.show();
    page.hide();
    EXPECT_FALSE(Stored("Subtitle/iPosition").isValid()) << "no edit: nothing written";

    page.show();
    // Both values differ from SetUp's 0 and false, so each is a real edit.
    page.comboBox_showPosition->setCurrentIndex(1);
    page.checkBox_showDulLanguage->setChecked(true);
    EXPECT_TRUE(page.IsChanged());
    page.hide();
    EXPECT_EQ(Stored("Subtitle/iPosition").toInt(), 1);
    EXPECT_TRUE(Stored("Subtitle/bOpenDulLanguage").toBool());
    EXPECT_FALSE(page.IsChanged());

    // Shown and hidden again without an edit: nothing more is written.
    QSettings(CGlobal::Instance().LoadLocalConfigFilePath(), QSettings::IniFormat).remove(QStringLiteral("Subtitle"));
    // The group was just removed from the file, so a repeated save would bring the key back.
    page.show();
    page.hide();
    EXPECT_FALSE(Stored("Subtitle/iPosition").isValid());

    // The settings window's close saves a pending edit once.
    page.show();
    page.comboBox_srcLanguage->setCurrentIndex(1);
    page.SaveConfigIfChanged();
    EXPECT_EQ(Stored("Subtitle/iSrcLanguageType").toInt(), 1);
    // Removed again so that the hide below reveals a second save. SaveConfigIfChanged must have
    // cleared the changed mark for the key to stay absent.
    QSettings(CGlobal::Instance().LoadLocalConfigFilePath(), QSettings::IniFormat).remove(QStringLiteral("Subtitle"));
    page.hide();
    EXPECT_FALSE(Stored("Subtitle/iSrcLanguageType").isValid());
}

TEST_F(CaptionsPageTest, TheExtendedScreenNeedsASecondDisplay)
{
    // The refusal below depends on there being exactly one screen, so the test stops here on any
    // other setup.
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    CGlobalSubtitleData::iShowScreenType = 2;
    MainUiSubtitle page(0);
    // Building the page already replaces the stored 2 with 0 when no second screen exists.
    EXPECT_EQ(CGlobalSubtitleData::iShowScreenType, 0);
    page.show();
    // The choice is refused: the stored value stays 0, a tip appears and no edit is marked, so
    // hiding has nothing to save. Showing the page again puts the combo box back to 0.
    page.comboBox_showScreen->setCurrentIndex(1);
    EXPECT_EQ(CGlobalSubtitleData::iShowScreenType, 0);
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("未检测到扩展屏设备")));
    EXPECT_FALSE(page.IsChanged());
    page.hide();
    page.show();
    EXPECT_EQ(page.comboBox_showScreen->currentIndex(), 0);
}

TEST_F(CaptionsPageTest, ALanguageChangeIsAnnounced)
{
    MainUiSubtitle page(0);
    // Attached after the page is built, so only the change below is counted.
    QSignalSpy updated(QGlobalData::Instance(), &QGlobalData::sigSubtitleHadUpdate);
    page.comboBox_srcLanguage->setCurrentIndex(1);
    EXPECT_EQ(CGlobalSubtitleData::iSrcLanguageType, 1);
    EXPECT_EQ(updated.count(), 1);
}

TEST_F(CaptionsPageTest, RowsMoveUpByTheHeaderAndThePreviewPaintsBothLines)
{
    MainUiSubtitle page(40);
    EXPECT_EQ(page.comboBox_srcLanguage->y(), 90 - 40);
    EXPECT_EQ(page.widgetFontExample->y(), 346 - 40);
    MainUiSubtitleFontExample* preview = page.widgetFontExample;
    for (int size : {16, 24}) {
        SCOPED_TRACE(size);
        // Set directly without telling the preview, so its baselines and painting must follow the
        // stored size on their own.
        CGlobalSubtitleData::iFontSizeType = size;
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(size);
        const QFontMetrics m(font);
        const int h1 = m.boundingRect(QStringLiteral("字幕文字大小示例")).height();
        const int h2 = m.boundingRect(QStringLiteral("Example of subtitle text size")).height();
        // Centres both lines in a height of 84, then lifts them by a quarter of the first line's
        // height. With h1 and h2 both 20, d is 22 - 5 = 17 and the baselines are 37 and 57.
        const int d = (84 - (h1 + h2)) / 2 - h1 / 4;
        EXPECT_EQ(preview->Baselines(), qMakePair(h1 + d, h1 + d + h2));
        QImage image(preview->size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from full transparency, the alpha checked below can come only from what the
        // preview paints.
        image.fill(Qt::transparent);
        preview->render(&image);
        // The second line is drawn in #FFBE32 somewhere right of x = 24.
        bool amber = false;
        for (int y = 0; y < image.height() && !amber; ++y)
            for (int x = 24; x < image.width() && !amber; ++x)
                amber = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).blue() < 120;
        EXPECT_TRUE(amber);
        EXPECT_EQ(image.pixelColor(3, 40).alpha(), 128) << "the half-transparent black card";
    }
}

} // namespace
