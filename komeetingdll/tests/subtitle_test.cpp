#include <gtest/gtest.h>

#include <QSettings>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/globalsubtitledata.h"
#include "testenv.h"

namespace {

class SubtitleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_env.Start();
        CGlobalSubtitleData::CleanV2SubtitleMap();
    }
    void TearDown() override
    {
        CGlobalSubtitleData::CleanV2SubtitleMap();
        CGlobalSubtitleData::iFontSizeType = 16;
        CGlobalSubtitleData::iSrcLanguageType = 0;
        CGlobalSubtitleData::iPosition = 0;
        CGlobalSubtitleData::iShowScreenType = 0;
        CGlobalSubtitleData::bOpenDulLanguage = false;
    }
    static tagSubtitleV2Item Item(const QString& id, const QString& ch, const QString& en)
    {
        tagSubtitleV2Item item;
        item.qstrWordID = id;
        item.qstrMsgCh = ch;
        item.qstrMsgEn = en;
        item.i64TS = 42;
        item.qstrUserID = QStringLiteral("u1");
        return item;
    }
    MiddleLayerFixture m_env;
};

TEST_F(SubtitleTest, UpdatesChangeOneLanguageAndChineseWins)
{
    tagSubtitleV2Item first = Item(QStringLiteral("w1"), QStringLiteral("你好"), QStringLiteral("hello"));
    CGlobalSubtitleData::UpdateSubtitleItem(first);
    const struct {
        const char* ch;
        const char* en;
        const char* wantCh;
        const char* wantEn;
    } cases[] = {
        {"", "hi", "你好", "hi"},             // only English given: only English changes
        {"您好", "hey", "您好", "hi"},         // both: only Chinese changes
        {"", "", "您好", "hi"},               // neither: nothing changes
    };
    for (const auto& c : cases) {
        tagSubtitleV2Item u = Item(QStringLiteral("w1"), QString::fromUtf8(c.ch), QString::fromUtf8(c.en));
        u.i64TS = 99;
        u.qstrUserID = QStringLiteral("other");
        CGlobalSubtitleData::UpdateSubtitleItem(u);
        QMap<QString, tagSubtitleV2Item> items;
        CGlobalSubtitleData::CopyMapSubtitleItems(items);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[QStringLiteral("w1")].qstrMsgCh, QString::fromUtf8(c.wantCh));
        EXPECT_EQ(items[QStringLiteral("w1")].qstrMsgEn, QString::fromUtf8(c.wantEn));
        EXPECT_EQ(items[QStringLiteral("w1")].i64TS, 42) << "other fields keep their values";
        EXPECT_EQ(items[QStringLiteral("w1")].qstrUserID, QStringLiteral("u1"));
    }
}

TEST_F(SubtitleTest, TheItemAfterThreeThousandEvictsTheOldest)
{
    for (int i = 0; i < 3001; ++i) {
        tagSubtitleV2Item item = Item(QString::number(i), QStringLiteral("c"), QString());
        CGlobalSubtitleData::UpdateSubtitleItem(item);
    }
    QVector<QString> ids;
    CGlobalSubtitleData::CopySubtitleIDVector(ids);
    ASSERT_EQ(ids.size(), 3000);
    EXPECT_EQ(ids.front(), QStringLiteral("1"));
    EXPECT_EQ(ids.back(), QStringLiteral("3000"));
    EXPECT_EQ(CGlobalSubtitleData::GetSubtitleItemCount(), 3000);
    EXPECT_FALSE(CGlobalSubtitleData::GetSubtitleMapPtr()->contains(QStringLiteral("0")));
}

TEST_F(SubtitleTest, HeightsFollowTheFontSize)
{
    const std::pair<int, int> cases[] = {{16, 112}, {20, 136}, {24, 160}, {18, 112}, {0, 112}};
    for (const auto& [font, height] : cases) {
        CGlobalSubtitleData::iFontSizeType = font;
        EXPECT_EQ(CGlobalSubtitleData::GetSubtitleHeight(), height) << font;
    }
}

TEST_F(SubtitleTest, SettingsLoadWithDefaultsAndRoundTrip)
{
    CGlobalSubtitleData::iFontSizeType = 99;
    CGlobalSubtitleData::LoadSubtitleConfig();
    EXPECT_EQ(CGlobalSubtitleData::iFontSizeType, 16);
    EXPECT_EQ(CGlobalSubtitleData::iPosition, 0);
    EXPECT_EQ(CGlobalSubtitleData::iShowScreenType, 0);
    EXPECT_EQ(CGlobalSubtitleData::iSrcLanguageType, 0);
    EXPECT_FALSE(CGlobalSubtitleData::bOpenDulLanguage);

    CGlobalSubtitleData::iFontSizeType = 24;
    CGlobalSubtitleData::iSrcLanguageType = 1;
    CGlobalSubtitleData::iPosition = 1;
    CGlobalSubtitleData::iShowScreenType = 2;
    CGlobalSubtitleData::bOpenDulLanguage = true;
    CGlobalSubtitleData::SaveSubtitleConfig();
    QSettings file(CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/sys_swtich_cfg.ini"), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("Subtitle/iFontSizeType")).toInt(), 24);
    CGlobalSubtitleData::iFontSizeType = 16;
    CGlobalSubtitleData::iSrcLanguageType = 0;
    CGlobalSubtitleData::bOpenDulLanguage = false;
    CGlobalSubtitleData::LoadSubtitleConfig();
    EXPECT_EQ(CGlobalSubtitleData::iFontSizeType, 24);
    EXPECT_EQ(CGlobalSubtitleData::iSrcLanguageType, 1);
    EXPECT_EQ(CGlobalSubtitleData::iPosition, 1);
    EXPECT_EQ(CGlobalSubtitleData::iShowScreenType, 2);
    EXPECT_TRUE(CGlobalSubtitleData::bOpenDulLanguage);
}

TEST_F(SubtitleTest, ResetClearsRunTimeStateOnly)
{
    tagSubtitleV2Item item = Item(QStringLiteral("w"), QStringLiteral("c"), QString());
    CGlobalSubtitleData::UpdateSubtitleItem(item);
    CGlobalSubtitleData::bOpenV2Subtitle = true;
    CGlobalSubtitleData::bAISummaryFlowEnd = false;
    CGlobalSubtitleData::nAISummaryRoundId = 5;
    CGlobalSubtitleData::mapAISummaryInfo.insert(7, QStringLiteral("piece"));
    CGlobalSubtitleData::bSelfTranslateRight = true;
    CGlobalSubtitleData::iFontSizeType = 20;
    CGlobalSubtitleData::ResetV2SubtitleParam();
    EXPECT_EQ(CGlobalSubtitleData::GetSubtitleItemCount(), 0);
    EXPECT_TRUE(CGlobalSubtitleData::GetSubtitleIDVectorPtr()->isEmpty());
    EXPECT_FALSE(CGlobalSubtitleData::bOpenV2Subtitle);
    EXPECT_TRUE(CGlobalSubtitleData::bAISummaryFlowEnd);
    EXPECT_EQ(CGlobalSubtitleData::nAISummaryRoundId, 0);
    EXPECT_TRUE(CGlobalSubtitleData::mapAISummaryInfo.isEmpty());
    EXPECT_TRUE(CGlobalSubtitleData::bSelfTranslateRight) << "rights are not touched";
    EXPECT_EQ(CGlobalSubtitleData::iFontSizeType, 20) << "settings are not touched";
    CGlobalSubtitleData::bSelfTranslateRight = false;
}

} // namespace
