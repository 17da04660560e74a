#include "quality/recordfloatbar.h"
#include "cloudmeetingjoin.h"
#include "cloudrequests.h"
#include "meetingcontroller.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <localcloud/localcloudscript.h>
#include <platform/time.h>
#include <platform/overrides.h>
#include <testsupport/temphome.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QFileInfo>
#include <QStorageInfo>

#include <gtest/gtest.h>

namespace {

// The bar's clock, moved by hand.
struct ManualTicks {
    ManualTicks() { platform::OverrideTickSource([this] { return now; }); }
    ~ManualTicks() { platform::OverrideTickSource({}); }
    uint64_t now = (uint64_t(1) << 32) + 1000; // past 32 bits
};

} // namespace

TEST(RecordBarRulesTest, FileNamesSpaceAndTheFiveSecondRule)
{
    EXPECT_EQ(RecordFloatBar::RecordFileName(2024, 1, 5, 9, 30, 7), QStringLiteral("/20240105093007.mp4"));
    EXPECT_EQ(RecordFloatBar::RecordFileName(2031, 12, 31, 23, 59, 59), QStringLiteral("/20311231235959.mp4"));
    EXPECT_TRUE(RecordFloatBar::HasRoomForRecording(5120, 5120)) << "exactly the minimum";
    EXPECT_FALSE(RecordFloatBar::HasRoomForRecording(5119, 5120));
    for (const auto& [ms, ends] : {std::pair<int64_t, bool>{0, false}, {4900, false}, {4999, false}, {5000, true},
                                   {-4999, false}, {-5000, true}}) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(RecordFloatBar::LongEnough(ms), ends);
    }
}

class RecordBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        CGlobal::Instance().SetStoreMinFreeSpace(0);
        room.resize(800, 600);
        room.show();
        bar = new RecordFloatBar(&room);
    }
    void TearDown() override
    {
        CGlobal::Instance().SetStoreMinFreeSpace(5120);
        TipHook::Clear();
    }
    km::test::TempHome home;
    ClientFixture client;
    ManualTicks ticks;
    QWidget room;
    RecordFloatBar* bar = nullptr;
};

TEST_F(RecordBarTest, AFullDiskRefusesTheRecording)
{
    const QString store = CGlobal::Instance().GetStoreDirectory();
    const int freeMiB = int(QStorageInfo(store).bytesAvailable() / 1024 / 1024);
    CGlobal::Instance().SetStoreMinFreeSpace(freeMiB + 1024);
    bar->show();
    bar->Play();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(bar->IsRunning());
    EXPECT_TRUE(bar->RecordPath().isEmpty());
}

TEST_F(RecordBarTest, TimeCountsWithoutPausesAndEndsAfterFiveSeconds)
{
    bar->show();
    bar->Play();
    ASSERT_TRUE(bar->IsRunning());
    EXPECT_TRUE(bar->RecordPath().startsWith(CGlobal::Instance().GetStoreDirectory() + QStringLiteral("/video/")));
    EXPECT_TRUE(QFileInfo(bar->RecordFolder()).isDir());
    EXPECT_EQ(g_strLocalRecordDir, bar->RecordFolder());
    ticks.now += 3000;
    bar->updateDisplay();
    EXPECT_EQ(bar->timelabel->text(), QStringLiteral("00:00:03"));

    // A 10 s pause is not counted; a pause in progress counts for the rule.
    bar->pausestartButton->click();
    ticks.now += 10000;
    bar->pausestartButton->click();
    bar->updateDisplay();
    EXPECT_EQ(bar->timelabel->text(), QStringLiteral("00:00:03"));

    QSignalSpy finished(bar, &RecordFloatBar::FinishRecordSignal);
    ticks.now += 1999; // 4999 ms recorded
    bar->endButton->click();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("请录制至少5秒")});
    ticks.now += 1; // 5000 ms
    bar->endButton->click();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(RecordBarTest, TheRoomsStopsEndTheRecordingWhateverItsLength)
{
    QSignalSpy finished(bar, &RecordFloatBar::FinishRecordSignal);
    bar->show();
    bar->Play();
    ticks.now += 1000;
    bar->StopRecord(false); // leaving the meeting after one second
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(TipTexts().isEmpty());

    bar->show();
    bar->Play();
    bar->StopRecord(true); // the engine stopped on its own
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(finished.count(), 1) << "nothing more to finish";
}

TEST(RecordBarCloudTest, RecordStatusReachesTheCloud)
{
    km::test::TempHome home;
    ClientFixture client;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, "912000262", "Recording");
    ASSERT_TRUE(meeting.ok());
    QString number = QStringLiteral("912000262"), name = QStringLiteral("Rec");
    meeting.Controller()->JoinMeeting(name, number, false, true, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return meeting.Controller()->GetMeetingRoomWidget() != nullptr; }, 15000));

    CGlobal::Instance().SetStoreMinFreeSpace(0);
    QWidget room;
    room.show();
    auto* bar = new RecordFloatBar(&room);
    long long since = script.lastSeq();
    bar->show();
    bar->Play();
    CKoSignalHelper::GetInstance().UpdateRecordStatus(true); // the room reports the start
    EXPECT_TRUE(CloudReceivedSignal(script, "031601", since));
    since = script.lastSeq();
    bar->StopRecord(false);
    EXPECT_TRUE(CloudReceivedSignal(script, "031600", since));
    CGlobal::Instance().SetStoreMinFreeSpace(5120);
}
