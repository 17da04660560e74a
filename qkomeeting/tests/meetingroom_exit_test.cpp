// Leaving a meeting keeps what the next one needs: the audio devices in
// use, the upgrade check the user asked for, and the return-to-main mark.
#include "logcatcher.h"
#include "meetingroomdialogaccess.h"
#include "roompeoplefixture.h"

#include "velmoraappmanager.h"

#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <testsupport/temphome.h>

#include <QSignalSpy>
#include <QStringList>

#include <mutex>

namespace {

const char* const kDefault = "系统默认";

class RoomExitTest : public RoomFocusTest {
protected:
    RoomExitTest() { surroundings.rtcExitTimeoutMs = 10; }
    void SetUp() override
    {
        const std::string table = home.file("devices.json");
        km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"cam-1","caps":[[640,480,30]]}],)"
                                   R"("mics":[{"name":"Mic","id":"mic-1"},{"name":"Headset","id":"mic-2"}],)"
                                   R"("speakers":[{"name":"Spk","id":"spk-1"},{"name":"Phones","id":"spk-2"}],)"
                                   R"("defaultMic":"mic-1","defaultSpeaker":"spk-1"})");
        setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
        // An engine an earlier test made read another table (the default
        // devices differ): this one is made from the table above.
        CKoRTCHelper::Release();
        RoomFocusTest::SetUp();
        CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
        // No device taken yet, whatever an earlier test took: a device
        // already current would not be taken again.
        rtc.ResetCurMic();
        rtc.ResetCurSpeaker();
        // The lists as the application manager builds them: the default first.
        rtc.m_vecMicDevices = {{kDefault, "mic-1", 0, 0, {}}, {"Mic", "mic-1", 1, 1, {}}, {"Headset", "mic-2", 2, 2, {}}};
        rtc.m_vecSpeakerDevices = {
            {kDefault, "spk-1", 0, 0, {}}, {"Spk", "spk-1", 1, 1, {}}, {"Phones", "spk-2", 2, 2, {}}};
        CGlobal::Instance().SetAudioRealInputID(QStringLiteral("stored-mic"));
        CGlobal::Instance().SetAudioRealOutputID(QStringLiteral("stored-spk"));
    }
    void TearDown() override
    {
        CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
        rtc.m_vecMicDevices.clear();
        rtc.m_vecSpeakerDevices.clear();
        rtc.ResetCurMic();
        rtc.ResetCurSpeaker();
        CGlobal::Instance().SetOpenAutoDownloadUpgrade(false);
        RoomFocusTest::TearDown();
        CKoRTCHelper::Release();
        unsetenv("KORTC_DEVICE_TABLE");
    }
    bool LeaveAndWait()
    {
        QSignalSpy exits(hub, &QGlobalData::sigExitMeetingRoom);
        room->on_ExitMeeting(65561);
        return SpinUntil([&] { return exits.size() == 1; }, 3000);
    }
};

struct DeviceCase {
    const char* what;
    int micIndex; // -1: no device taken
    int speakerIndex;
    const char* storedMic;
    const char* storedSpeaker;
};

class RoomExitDevicesTest : public RoomExitTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(RoomExitDevicesTest, TheDevicesInUseAreStoredForTheNextMeeting)
{
    const DeviceCase& c = GetParam();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    if (c.micIndex >= 0)
        rtc.RTCReStartMicIfNeeded(c.micIndex, true);
    else
        rtc.ResetCurMic();
    if (c.speakerIndex >= 0)
        rtc.ReStartSpeakerIfNeeded(c.speakerIndex, true);
    else
        rtc.ResetCurSpeaker();
    ASSERT_TRUE(LeaveAndWait());
    EXPECT_EQ(CGlobal::Instance().GetAudioRealInputID(), QString::fromUtf8(c.storedMic));
    EXPECT_EQ(CGlobal::Instance().GetAudioRealOutputID(), QString::fromUtf8(c.storedSpeaker));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomExitDevicesTest,
    ::testing::Values(DeviceCase{"the default followed is stored as the device it stands for", 0, 0, "mic-1", "spk-1"},
                      DeviceCase{"a device chosen by name", 2, 2, "mic-2", "spk-2"},
                      DeviceCase{"the default device chosen by name", 1, 2, "mic-1", "spk-2"},
                      DeviceCase{"nothing taken keeps the stored choice", -1, -1, "stored-mic", "stored-spk"}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(RoomExitTest, TheUpgradeCheckFollowsLeavingOnlyWhenTheUserAskedForIt)
{
    VelmoraAppManager app;
    hub->m_pAppManager = &app;
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        CGlobal::Instance().SetOpenAutoDownloadUpgrade(automatic);
        room = std::make_unique<MeetingRoomDialog>(nullptr, surroundings);
        room->show();
        LogCatcher log;
        ASSERT_TRUE(LeaveAndWait());
        EXPECT_EQ(log.Count(QStringLiteral("IsOpenAutoDownloadUpgrade:")), automatic ? 1 : 0);
        // Not before its second, then once.
        EXPECT_EQ(log.Count(QStringLiteral("CheckUpdate qstrVerCode:")), 0);
        SpinUntil([] { return false; }, 1300);
        EXPECT_EQ(log.Count(QStringLiteral("CheckUpdate qstrVerCode:")), automatic ? 1 : 0);
    }
    room.reset();
    hub->m_pAppManager = nullptr;
}

// A meeting opened from the companion's link is told to the companion only
// while it runs; the next meeting is an ordinary one.
TEST_F(RoomExitTest, LeavingForgetsThatTheCompanionOpenedTheMeeting)
{
    CGlobal::Instance().m_bCompanionStart = true;
    ASSERT_TRUE(LeaveAndWait());
    EXPECT_FALSE(CGlobal::Instance().m_bCompanionStart);
}

TEST_F(RoomExitTest, ReturningToTheMainMeetingMarksTheReturnUntilTheNextJoin)
{
    CKoSignalHelper& helper = CKoSignalHelper::GetInstance();
    helper.SetReturnMainMeeting(false);
    MeetingRoomDialogTestAccess::ReturnToMainMeeting(*room);
    EXPECT_TRUE(helper.IsReturnMainMeeting());
    helper.JoinDiscussGroup("g-1", "gg-1", "Room", 1, 1);
    EXPECT_FALSE(helper.IsReturnMainMeeting()) << "a group join clears the mark";
}

} // namespace

// What the room hands back when it closes: no participant of this meeting,
// no figure of it, the own control ready for the next one.
TEST_F(RoomExitTest, ClosingTheRoomClearsTheMeetingsParticipantsAndFigures)
{
    ASSERT_NE(Ctrl(2), nullptr);
    hub->m_stNetStats = stNetStats{{2, 50, 2000, 3000, 1, 7}};
    hub->m_mapRemoteStats[IdOf(Other(2))].videoBitrate = 900;
    hub->GetMyVideoCtrl()->SetNetWeak(2, true);
    size_t leftAtExit = 99;
    int netLevelAtExit = 0;
    QObject::connect(hub, &QGlobalData::sigExitMeetingRoom, room.get(), [&] {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        leftAtExit = hub->m_UserVideoMap.size();
        netLevelAtExit = hub->GetMyVideoCtrl()->m_iNetLevel;
    });
    ASSERT_TRUE(LeaveAndWait());
    EXPECT_EQ(leftAtExit, 0u) << "the controls are gone before the room's end is told";
    EXPECT_EQ(netLevelAtExit, 6);
    EXPECT_EQ(Ctrl(2), nullptr);
    EXPECT_TRUE(hub->m_mapRemoteStats.empty());
    for (int32_t v : hub->m_stNetStats.values)
        EXPECT_EQ(v, 0);
}
