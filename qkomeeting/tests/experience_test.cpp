// The after-meeting rating and the experience detail form, down to the
// report queue the upload program reads.
#include "mainuiexperienceinfo.h"
#include "mainuisettingfeedbacklist.h"
#include "queuereader.h"
#include "settingstesthelpers.h"
#include "testenv.h"
#include "tiphook.h"
#include "velmoraappmanager.h"

#include <komeetingdll/kosignalhelper.h>
#include <testsupport/temphome.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives the after-meeting rating window and the detail form through their own buttons and checks
// the tips and the reports left in the queue. Issue groups are set as JSON text with SetIssues
// before a form is made or refreshed, and the form turns them into tab captions and selectable
// items. A commit joins the chosen items and the typed text into one report, which a separate
// reader then takes from the queue. The issue text is shared between tests, so TearDown empties
// it. The temporary home is declared before the client, so it is in place when the client starts.
class ExperienceTest : public ::testing::Test {
protected:
    void SetUp() override { TipHook::Clear(); }
    void TearDown() override { SetIssues(QString()); }
    km::test::TempHome home;
    ClientFixture client;
};

TEST_F(ExperienceTest, TabCaptionsComeFromTheGroupNames)
{
    struct Case {
        const char* name;
        QString json;
        QString audioVideo, share;
    };
    // Type 1 names the audio and video tab and type 2 the share tab. Eight characters fit, and a
    // ninth cuts the caption to eight plus "..". A group without a name empties its caption, while
    // a missing group or a text that is no array leaves the default. The bare 7 in the third row
    // is skipped.
    const Case cases[] = {
        {"eight and nine characters", QStringLiteral(R"([{"type":1,"name":"12345678"},{"type":2,"name":"123456789"}])"),
         QStringLiteral("12345678"), QStringLiteral("12345678..")},
        {"no name empties", QStringLiteral(R"([{"type":1,"list":[]},{"type":2,"name":"共享"}])"), QString(),
         QStringLiteral("共享")},
        {"the later wins", QStringLiteral(R"([{"type":1,"name":"甲"},{"type":1,"name":"乙"},7])"), QStringLiteral("乙"),
         QStringLiteral("共享内容")},
        {"not an array", QStringLiteral(R"({"type":1,"name":"甲"})"), QStringLiteral("音频视频"), QStringLiteral("共享内容")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetIssues(c.json);
        // A new form for each row starts from the default captions, so no row sees what the one
        // before it set.
        MainUIExperienceInfo form;
        form.refreshFeedbackInfo();
        EXPECT_EQ(form.pushButtonAudioVideo->text(), c.audioVideo);
        EXPECT_EQ(form.pushButtonShareText->text(), c.share);
    }
}

TEST_F(ExperienceTest, BothTabsMakeOneReportWithAudioAndVideoFirst)
{
    SetIssues(QStringLiteral(R"([{"type":1,"name":"音视频","list":["黑屏","回声"]},{"type":2,"name":"共享","list":["卡顿"]}])"));
    MainUIExperienceInfo form;
    form.show();
    EXPECT_TRUE(form.pushButtonAudioVideo->isChecked());
    EXPECT_TRUE(form.widgetVideoFeedbackList->isVisible());
    EXPECT_FALSE(form.widgetShareFeedbackList->isVisible());
    // Painting places the items, so ItemRect gives a usable position only after this.
    form.widgetVideoFeedbackList->grab();
    // Index 1 is the second audio and video issue, 回声. 黑屏 stays unselected and must not appear in
    // the report.
    QTest::mouseClick(form.widgetVideoFeedbackList, Qt::LeftButton, {}, form.widgetVideoFeedbackList->ItemRect(1).center());
    form.pushButtonShareText->click();
    EXPECT_FALSE(form.pushButtonAudioVideo->isChecked());
    EXPECT_TRUE(form.widgetShareFeedbackList->isVisible());
    // The share list is a widget of its own and needs its own paint before its items can be
    // pressed.
    form.widgetShareFeedbackList->grab();
    QTest::mouseClick(form.widgetShareFeedbackList, Qt::LeftButton, {}, form.widgetShareFeedbackList->ItemRect(0).center());
    form.textEdit->setPlainText(QStringLiteral("共享时对方看不到"));
    komeetingsvc::IPCHelper reader;
    form.pushButtonCommit->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.textEdit->toPlainText().isEmpty());
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("提交成功")});
    ASSERT_TRUE(reader.Open(false));
    const auto items = ReadAllReports(reader);
    // Selections from both tabs go into a single report, not one for each tab.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].code, reportqueue::REPORT_BAD);
    // Issues are joined with ";", the audio and video tab first. The typed description travels
    // separately in the next text.
    EXPECT_EQ(QString::fromStdString(items[0].text[0]), QStringLiteral("回声;卡顿"));
    EXPECT_EQ(QString::fromStdString(items[0].text[1]), QStringLiteral("共享时对方看不到"));
}

TEST_F(ExperienceTest, NothingToReportKeepsTheFormOpen)
{
    // No issues are set and nothing is typed, so the commit has nothing to send. The form must
    // stay open for the user to add something.
    MainUIExperienceInfo form;
    form.show();
    form.pushButtonCommit->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("请选择或输入遇到的问题")});
}

TEST_F(ExperienceTest, TheRatingWindowReportsAGoodMeetingThroughTheManager)
{
    VelmoraAppManager manager;
    MainUIMeetingExperience rating;
    QObject::connect(&rating, &MainUIMeetingExperience::feedbackBtnClicked, &manager, &VelmoraAppManager::feedbackBtnSlot);
    // The spy listens beside the manager, so the values sent and their effect on the queue can be
    // checked apart.
    QSignalSpy answers(&rating, &MainUIMeetingExperience::feedbackBtnClicked);
    rating.pushButtonBad->click();
    rating.pushButtonGood->click();
    ASSERT_EQ(answers.count(), 2);
    // The signal carries 1 for the bad button and 0 for the good one.
    EXPECT_EQ(answers[0][0].toInt(), 1);
    EXPECT_EQ(answers[1][0].toInt(), 0);
    komeetingsvc::IPCHelper reader;
    ASSERT_TRUE(reader.Open(false));
    const auto items = ReadAllReports(reader);
    // Two presses leave one report, the good one. A bad rating queues nothing by itself.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].code, reportqueue::REPORT_GOOD);
    rating.show();
    rating.pushButtonClose->click();
    EXPECT_FALSE(rating.isVisible());
}

// The rating window's picture buttons carry the captions under them (and
// the close button its purpose) for screen readers.
TEST(ExperienceNamesTest, PictureButtonsHaveAccessibleNames)
{
    // Made without the fixture and never shown, so the names have to be in place once the
    // constructor is done.
    MainUIMeetingExperience rating;
    EXPECT_EQ(rating.pushButtonGood->accessibleName(), QStringLiteral("非常棒"));
    EXPECT_EQ(rating.pushButtonBad->accessibleName(), QStringLiteral("有待改进"));
    EXPECT_EQ(rating.pushButtonClose->accessibleName(), QStringLiteral("关闭"));
}

} // namespace
