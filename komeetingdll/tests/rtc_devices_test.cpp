/*
 * Drives the RTC helper against two engines. Most tests use a recording engine, which logs each
 * call as text and gives the answers a test sets, so they compare what the helper was asked with
 * what reached the engine. The last fixture swaps in the engine library itself, fed by a device
 * table file, and waits for its reports to arrive at the listener as messages. The global settings
 * object and the signalling helper are shared by the whole process, so set-up code clears or fills
 * what a test depends on.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include "komeetingdll/cglobal.h"
#include "kortchelper_internal.h"
#include "rtc_fixture.h"
#include "cloudlogin.h"
#include "komeetingdll/kosignalhelper.h"

namespace {
// The meeting lookup's answer as the middle layer keeps it: its service key.
void UseMeetingServiceKey(const std::string& room)
{
    // Writes into the live meeting info, so it has to run before EnterMeeting, which enters the
    // room with this key.
    MTGInfo& info = CKoSignalHelper::GetInstance().m_requestMeetingInfo;
    const std::string key = MediaRoomKey(room);
    // A missing key marks the test as failed but does not stop it here.
    EXPECT_FALSE(key.empty()) << "the room's meeting did not start";
    // snprintf keeps the text within the fixed field and ends it with a null, cutting it if it is
    // too long.
    std::snprintf(info.service_key, sizeof info.service_key, "%s", key.c_str());
    std::snprintf(info.service_id, sizeof info.service_id, "svc-%s", room.c_str());
}
} // namespace

namespace {

using Calls = std::vector<std::string>;

class RtcDeviceTest : public RtcTest {
protected:
    void SetUp() override
    {
        RtcTest::SetUp();
        // The cameras go into the engine, where RefreshCameraListInfo picks them up. The
        // microphone and speaker tests choose by position from the helper's own lists, which are
        // filled directly below.
        engine->cameras.entries = {{"Front", "cam-1", {{1280, 720, 30, 1}}}, {"USB HD", "cam-2", {}}};
        engine->mics.entries = {{"Mic A", "mic-a", {}}, {"Mic B", "mic-b", {}}};
        // Position 0 stands for the system default and repeats the id of the device behind it.
        // Positions 0 and 1 therefore share "mic-a" but are different choices.
        rtc->m_vecMicDevices = {{"系统默认", "mic-a", 0, 0, {}}, {"Mic A", "mic-a", 1, 1, {}}, {"Mic B", "mic-b", 2, 2, {}}};
        rtc->m_vecSpeakerDevices = {{"系统默认", "spk-a", 0, 0, {}}, {"Spk A", "spk-a", 1, 1, {}}};
        // These belong to the process-wide settings, and a camera left there by an earlier test
        // would steer the match.
        CGlobal::Instance().m_qstrSelectCamera.clear();
        CGlobal::Instance().m_qstrSelectCameraID.clear();
        // Comes last, so that calls made during set-up do not show up in a test's expectations.
        engine->ClearCalls();
    }
};

TEST_F(RtcDeviceTest, SavedCameraNameFindsItsIdAndIsChosen)
{
    CGlobal& g = CGlobal::Instance();
    // Only the name is saved and the id is empty, so the match has to go by name and fill in the
    // id.
    g.m_qstrSelectCamera = QStringLiteral("USB HD");
    rtc->RefreshCameraListInfo();
    EXPECT_EQ(g.m_qstrSelectCameraID, QStringLiteral("cam-2"));
    EXPECT_EQ(rtc->GetCurCamera().strId, "cam-2");
    const auto list = rtc->GetCameraList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].iIndex, 0);
    EXPECT_EQ(list[0].iDevIndex, -1);
    ASSERT_EQ(list[0].vecCaps.size(), 1u);
    EXPECT_EQ(list[0].vecCaps[0].width, 1280);
    // One camera switch, then the first choice handed over once.
    EXPECT_EQ(engine->CallsStartingWith("SetCurrentCameraDevice"),
              (Calls{"SetCurrentCameraDevice(cam-2)", "SetCurrentCameraDevice(cam-2)"}));
    engine->ClearCalls();
    // Nothing changed since the first refresh, so the list is rebuilt without touching the running
    // camera.
    rtc->RefreshCameraListInfo();
    EXPECT_TRUE(engine->CallsStartingWith("SetCurrentCameraDevice").empty()) << "same camera, first choice applied once";
}

TEST_F(RtcDeviceTest, UnknownSavedCameraFallsBackToTheFirst)
{
    CGlobal& g = CGlobal::Instance();
    // This id fits neither "cam-1" nor "cam-2", so the first camera is taken and its id replaces
    // the saved one.
    g.m_qstrSelectCameraID = QStringLiteral("gone");
    rtc->RefreshCameraListInfo();
    EXPECT_EQ(rtc->GetCurCamera().strId, "cam-1");
    EXPECT_EQ(g.m_qstrSelectCameraID, QStringLiteral("cam-1"));
    // The first choice handed to the engine is the matched id: none matched.
    EXPECT_EQ(engine->CallsStartingWith("SetCurrentCameraDevice"),
              (Calls{"SetCurrentCameraDevice(cam-1)", "SetCurrentCameraDevice()"}));
}

TEST_F(RtcDeviceTest, MicrophoneChoices)
{
    // The number is a position in the list, and position 2 is "mic-b". The flag is the mute state:
    // when it is false, capture starts again after the switch.
    rtc->RTCReStartMicIfNeeded(2, false);
    EXPECT_EQ(rtc->GetCurMicDevID(), "mic-b");
    EXPECT_FALSE(rtc->IsDefaultMic());
    EXPECT_EQ(engine->CallsStartingWith("SetCurrentMicDevice"), Calls{"SetCurrentMicDevice(mic-b)"});
    EXPECT_EQ(engine->LastCall("StartLocalAudio"), "StartLocalAudio");

    engine->ClearCalls();
    rtc->RTCReStartMicIfNeeded(2, false);
    EXPECT_TRUE(engine->CallsStartingWith("SetCurrentMicDevice").empty()) << "the microphone in use: no engine call";

    // Choosing the default clears the id although entry 0 carries "mic-a"; from here the engine
    // follows the system's choice.
    rtc->RTCReStartMicIfNeeded(0, false);
    EXPECT_TRUE(rtc->IsDefaultMic());
    EXPECT_EQ(rtc->GetCurMicDevID(), "");
    EXPECT_EQ(rtc->GetCurMicDevName(), "Mic B") << "the name stays";
    EXPECT_EQ(engine->LastCall("UseDefaultMic"), "UseDefaultMic");

    engine->ClearCalls();
    // Position 1 has the same id as the default entry but is an explicit choice, so the default
    // flag has to go off.
    rtc->RTCReStartMicIfNeeded(1, true);
    EXPECT_FALSE(rtc->IsDefaultMic());
    EXPECT_EQ(engine->CallsStartingWith("StartLocalAudio"), Calls{}) << "muted: stopped, not restarted";
    EXPECT_EQ(engine->CallsStartingWith("StopLocalAudio"), Calls{"StopLocalAudio"});

    // With an empty list no position is valid, so id and name are both cleared, unlike the switch
    // to the default, which keeps the name.
    rtc->m_vecMicDevices.clear();
    rtc->RTCReStartMicIfNeeded(3, false);
    EXPECT_EQ(rtc->GetCurMicDevID(), "");
    EXPECT_EQ(rtc->GetCurMicDevName(), "");
}

TEST_F(RtcDeviceTest, SpeakerChoicesAndNames)
{
    rtc->ReStartSpeakerIfNeeded(1, true);
    EXPECT_EQ(rtc->GetCurSpeakerID(), "spk-a");
    EXPECT_EQ(engine->CallsStartingWith("SetCurrentSpeakerDevice"), Calls{"SetCurrentSpeakerDevice(spk-a)"});
    // As with the microphone, position 0 turns the default flag on and empties the id.
    rtc->ReStartSpeakerIfNeeded(0, false);
    EXPECT_TRUE(rtc->IsDefaultSpeaker());
    EXPECT_EQ(rtc->GetCurSpeakerID(), "");

    // "mic-a" occurs twice in the list. The lookup has to give the device's name, not the label of
    // the default entry that comes first.
    EXPECT_STREQ(rtc->GetMicNameByID("mic-a"), "Mic A") << "the default device's own name";
    EXPECT_STREQ(rtc->GetMicNameByID("nope"), "");
    EXPECT_STREQ(rtc->GetSpeakerNameByID("spk-a"), "Spk A");
    // Neither id is in the lists filled by SetUp, so both come from the engine.
    EXPECT_STREQ(rtc->GetDefaultMicID(), "def-mic");
    EXPECT_STREQ(rtc->GetDefaultSpeakerID(), "def-spk");
}

TEST_F(RtcDeviceTest, PresenceTestsKeepTheFlagWhenTheEngineHasNoList)
{
    EXPECT_TRUE(rtc->HasCamera());
    EXPECT_TRUE(rtc->HasMic());
    // SetUp puts speakers only into the helper's list and not into the engine's, so false shows
    // that the engine is asked.
    EXPECT_FALSE(rtc->HasSpeaker());
    engine->noCollections = true;
    // Without a collection from the engine the answer is false, even though a camera was present a
    // moment ago, and the reason goes to the log.
    EXPECT_FALSE(rtc->HasCamera());
    EXPECT_EQ(engine->LastCall("WriteLog"),
              "WriteLog([" + CGlobal::Instance().GetKoMeetingVerCode().toStdString() + "] RTC HasCamera pCollection==nullptr)");
    engine->noCollections = false;
    engine->cameras.entries.clear();
    EXPECT_FALSE(rtc->HasCamera());
    engine->noCollections = true;
    EXPECT_FALSE(rtc->HasCamera());
}

TEST_F(RtcDeviceTest, CameraChangeRefreshesTheListAndTellsTheController)
{
    // The engine's list has to shrink before the report, because the report makes the helper read
    // that list again.
    engine->cameras.entries.pop_back();
    reports->OnDeviceChange("cam-2", KoDevice_Camera, KoDeviceState_Removed);
    EXPECT_EQ(rtc->GetCameraList().size(), 1u);
    EXPECT_EQ(InfoCodes().size(), 1u) << "the camera presence went to the controller";
    engine->cameras.entries.clear();
    reports->OnDeviceChange("cam-1", KoDevice_Camera, KoDeviceState_Removed);
    EXPECT_TRUE(rtc->GetCameraList().empty());
    const auto msgs = listener.Msgs();
    // One message for each report. In the message the camera type arrives as 2 and the removed
    // state as 1.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1].id, WM_DEVICE_CHANGE);
    EXPECT_EQ(msgs[1].device.strDeviceId, "cam-1");
    EXPECT_EQ(msgs[1].device.iDeviceType, 2);
    EXPECT_EQ(msgs[1].device.iDeviceState, 1);
}

TEST_F(RtcDeviceTest, ListReadersNeverSeeAHalfBuiltList)
{
    // The engine thread rebuilds the list while the UI thread copies it.
    std::atomic<bool> stop{false};
    // The loop has a fixed end besides the stop flag, so the thread finishes even if the flag is
    // not set.
    std::thread refresher([&] {
        for (int i = 0; i < 300 && !stop; ++i)
            reports->OnDeviceChange("cam-1", KoDevice_Camera, KoDeviceState_Active);
    });
    for (int i = 0; i < 300; ++i) {
        const auto list = rtc->GetCameraList();
        // The list is empty until the first report has rebuilt it and has both cameras afterwards.
        // A size of 1 would mean a copy taken in the middle of a rebuild.
        ASSERT_TRUE(list.empty() || list.size() == 2u);
    }
    stop = true;
    // The thread uses stop and the fixture's report object, so it has to end before they do.
    refresher.join();
}

TEST_F(RtcDeviceTest, AudioSwitchesAndTests)
{
    EXPECT_TRUE(rtc->SetEnableAudioAEC(true));
    engine->answer = false;
    // The engine's refusal is passed on to the caller.
    EXPECT_FALSE(rtc->SetEnableAudioAGC(true));
    // The level is reduced to a switch for the engine: off becomes 0 and high becomes 1.
    rtc->SetAudioEnhancementLevel(KoAudioEnhance_Off);
    EXPECT_EQ(engine->LastCall("EnableAudioNS"), "EnableAudioNS(0)");
    rtc->SetAudioEnhancementLevel(KoAudioEnhance_High);
    EXPECT_EQ(engine->LastCall("EnableAudioNS"), "EnableAudioNS(1)");
    // True even while engine->answer is false.
    EXPECT_TRUE(rtc->EnableSysAudioEnhance(false));
    engine->intAnswer = -4;
    char opt[] = "x";
    // The audio option gives 0 although the engine is set to answer -4; only the video option
    // passes the engine's number on.
    EXPECT_EQ(rtc->SetAudioOption(KoAudioOption_PersonalAudio, opt, 1), 0);
    EXPECT_EQ(rtc->SetVideoOption(KoVideoOption_ClarityFirst, opt, 1), -4);

    km::test::TempDir dir;
    // This only names the file. The first start finds nothing there and stops before the engine,
    // and the second runs after the file is written.
    const std::string sound = dir.file("ring.wav");
    rtc->StartSpeakerDeviceTest(QString::fromStdString(sound));
    EXPECT_TRUE(engine->CallsStartingWith("StartSpeakerDeviceTest").empty()) << "missing file";
    km::test::writeFile(sound, "RIFF");
    rtc->StartSpeakerDeviceTest(QString::fromStdString(sound));
    EXPECT_EQ(engine->LastCall("StartSpeakerDeviceTest"), "StartSpeakerDeviceTest(" + sound + ")");
    rtc->OpenCameraPreviewTest(nullptr);
    EXPECT_EQ(engine->LastCall("StartCameraDeviceTest"), "StartCameraDeviceTest(null)");
}

// ---- streams ----------------------------------------------------------------------

TEST_F(RtcTest, ShareTileIdsNeverReachTheEngine)
{
    // The "sharescreen_" prefix marks a tile in the window, not a user in the room, so the engine
    // would know nobody by this id.
    const char* tile = "sharescreen_u42";
    engine->ClearCalls();
    rtc->StartRemoteViewEx(tile);
    rtc->StopRemoteViewEx(tile);
    // The result is 0, like a success, although nothing is passed on, whereas the stream type
    // below is refused with false.
    EXPECT_EQ(rtc->SetRemoteVideoRenderCallback(tile, nullptr), 0);
    EXPECT_FALSE(rtc->SetRemoteVideoStreamType(tile, KoRemoteQuality_High));
    rtc->MuteRemoteAudio(tile, true);
    rtc->MuteRemoteVideoStream(tile, true);
    EXPECT_FALSE(rtc->StopRemoteSubStreamView(tile));
    // rfind with position 0 tests for a prefix, so log lines are allowed and any other call fails
    // the test.
    for (const std::string& c : engine->Calls())
        EXPECT_EQ(c.rfind("WriteLog", 0), 0u) << "reached the engine: " << c;
    // Empty ids are refused the same way.
    rtc->MuteRemoteAudio("", true);
    EXPECT_FALSE(rtc->SetRemoteVideoStreamType("", KoRemoteQuality_High));
    EXPECT_TRUE(engine->CallsStartingWith("MuteRemoteAudio").empty());
    // These pass any id.
    EXPECT_TRUE(rtc->StartRemoteStream(tile, KoSubscribe_Video));
    rtc->StartRemoteAudio(tile);
    EXPECT_EQ(engine->CallsStartingWith("StartRemoteStream"),
              (Calls{"StartRemoteStream(sharescreen_u42,2,0)", "StartRemoteStream(sharescreen_u42,1,0)"}));
}

TEST_F(RtcTest, RemoteQualityZeroBecomesOneWithTwoLayers)
{
    const struct {
        int layers;
        TagKoCloudRemoteVideoStreamQualityType asked;
        const char* sent;
    } cases[] = {{2, KoRemoteQuality_Low, "SetRemoteVideoStreamType(u,1)"},
                 {3, KoRemoteQuality_Low, "SetRemoteVideoStreamType(u,0)"},
                 {2, KoRemoteQuality_High, "SetRemoteVideoStreamType(u,2)"}};
    for (const auto& c : cases) {
        // The helper remembers the number of layers, so it has to be set before the quality. With
        // 2 layers quality 0 is sent as 1, with 3 it stays 0, and quality 2 is unchanged.
        rtc->EnableEncodeDualStreamMode(c.layers);
        EXPECT_TRUE(rtc->SetRemoteVideoStreamType("u", c.asked));
        EXPECT_EQ(engine->LastCall("SetRemoteVideoStreamType"), c.sent);
    }
}

TEST_F(RtcTest, LocalAudioPublishesAndTellsTheController)
{
    rtc->StartLocalAudio();
    const Calls media{"StartLocalAudio", "StartPublishVideoStream"};
    Calls seen;
    // Keeps only the two media calls, in the order they came, so log lines between them do not
    // matter. Audio has to start before publishing.
    for (const std::string& c : engine->Calls()) {
        if (c == "StartLocalAudio" || c == "StartPublishVideoStream")
            seen.push_back(c);
    }
    EXPECT_EQ(seen, media);
    rtc->StopLocalAudio();
    // InfoCodes grows through the whole test, so each later check repeats the earlier codes and
    // adds the new ones.
    EXPECT_EQ(InfoCodes(), (std::vector<std::string>{"031101", "031100"}));
    rtc->StartLocalPreviewEx(nullptr, true, true);
    rtc->StopLocalPreviewEx(true);
    // Two stops add only one "031200", so the flag decides whether the meeting is told.
    rtc->StopLocalPreviewEx(false);
    EXPECT_EQ(InfoCodes(), (std::vector<std::string>{"031101", "031100", "031201", "031200"}));
    // No camera started (none there): the meeting is not told it is open.
    engine->answer = false;
    rtc->StartLocalPreviewEx(nullptr, true, true);
    engine->answer = true;
    EXPECT_EQ(InfoCodes(), (std::vector<std::string>{"031101", "031100", "031201", "031200"}));
    EXPECT_EQ(engine->LastCall("StartLocalPreview"), "StartLocalPreview(0)");
    EXPECT_EQ(engine->LastCall("SetLocalVideoRenderCallback"), "SetLocalVideoRenderCallback(1,null)");
    // Starting and stopping the speaker only moves the playout volume to 100 or 0.
    rtc->StartLocalSpeaker();
    rtc->StopLocalSpeaker();
    EXPECT_EQ(engine->CallsStartingWith("SetAudioPlayoutVolume"),
              (Calls{"SetAudioPlayoutVolume(100)", "SetAudioPlayoutVolume(0)"}));
}

TEST_F(RtcTest, SubStreamViewStartsOnItsOwnThreadAndAnswersFalse)
{
    // False is the answer even when the view starts, because the engine call happens later on
    // another thread.
    EXPECT_FALSE(rtc->StartRemoteSubStreamViewEx("peer", nullptr));
    // Waits up to 500 times 2 ms, about one second, for that thread to reach the engine.
    for (int i = 0; i < 500 && engine->CallsStartingWith("StartRemoteSubStreamView(").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The wait above ends with the view call, so finding the callback here means it was set before
    // the view started.
    EXPECT_EQ(engine->CallsStartingWith("SetRemoteVideoRenderCallback"), Calls{"SetRemoteVideoRenderCallback(peer,1,1,null)"});
    EXPECT_EQ(engine->CallsStartingWith("StartRemoteSubStreamView("), Calls{"StartRemoteSubStreamView(peer,0)"});
    EXPECT_TRUE(rtc->StopRemoteSubStreamView("peer"));
    // Stopping removes the callback by setting null. It reads like the call made at the start
    // because that one was given null too.
    EXPECT_EQ(engine->CallsStartingWith("SetRemoteVideoRenderCallback").back(), "SetRemoteVideoRenderCallback(peer,1,1,null)");
    EXPECT_TRUE(rtc->SendMessageW("hi", "", false));
    EXPECT_EQ(engine->LastCall("SendMessage"), "SendMessage(hi,,0)");
}

// ---- sharing ----------------------------------------------------------------------

TEST_F(RtcTest, SharingPassesTheEngineAnswers)
{
    for (bool answer : {true, false}) {
        engine->answer = answer;
        EXPECT_EQ(rtc->StartDisplayShare(1, 0), answer) << "the engine's answer as it stands";
        // The second number does not reach the engine: the recorded call has only the window,
        // 0x4a0001, which is 4849665 in decimal.
        EXPECT_EQ(rtc->StartWindowShare(0x4a0001, 0x99), answer);
        EXPECT_EQ(rtc->StopDisplayShare(), answer);
    }
    EXPECT_EQ(engine->LastCall("StartWindowShare"), "StartWindowShare(" + std::to_string(0x4a0001) + ")");
    // Protecting a window keeps it out of the share: true adds it to the engine's excluded windows
    // and false takes it off. 0x2c is the 44 in the recorded calls.
    rtc->SetWindowContentProtection(0x2c, true);
    rtc->SetWindowContentProtection(0x2c, false);
    EXPECT_EQ(engine->LastCall("AddExcludeShareWindow"), "AddExcludeShareWindow(44)");
    EXPECT_EQ(engine->LastCall("RemoveExcludeShareWindow"), "RemoveExcludeShareWindow(44)");
    // The flag becomes a number for the engine: true is sent as 1 and false as 2.
    rtc->SetQosPreference(true);
    rtc->SetQosPreference(false);
    EXPECT_EQ(engine->CallsStartingWith("SetNetworkQosParam"), (Calls{"SetNetworkQosParam(1)", "SetNetworkQosParam(2)"}));
    // The loop left engine->answer at false, so this true does not depend on it.
    EXPECT_TRUE(rtc->CheckScreenRecordPermission());
}

} // namespace

namespace {

// The helper over the engine library itself, with a device table.
class RtcRealEngineTest : public RtcTest {
protected:
    // The order matters: the table, the variables and the removal of the recording engine have to
    // be in place before the base class sets up the helper and its engine.
    void SetUp() override
    {
        km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"c1","caps":[[640,480,30]]}],
                                        "mics":[{"name":"M","id":"m1"}],"defaultMic":"m1"})");
        setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
        setenv("KORTC_STATS_INTERVAL_MS", "50", 1);
        komeeting_test::SetRtcEngineSource(nullptr, nullptr);
        RtcTest::SetUp();
    }
    void TearDown() override
    {
        RtcTest::TearDown(); // releases the real engine
        // Puts the recording engine back for later tests in this process, once the real one is
        // released.
        RecordingEngine::Install();
        unsetenv("KORTC_DEVICE_TABLE");
        unsetenv("KORTC_STATS_INTERVAL_MS");
    }
    // Tells the base class not to supply a recording engine, so engine stays null and must not be
    // used in these tests.
    bool UsesRecordingEngine() const override { return false; }
    // Polls for up to 2000 times 5 ms, about ten seconds. It searches all messages kept so far, so
    // one that came before the call counts too; clear the listener first where only a new one will
    // do.
    bool WaitFor(int id)
    {
        for (int i = 0; i < 2000; ++i) {
            for (const auto& m : listener.Msgs()) {
                if (m.id == id)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    km::test::TempDir dir;
    // Initialised from dir, so dir has to be declared before it.
    std::string table = dir.file("devices.json");
};

TEST_F(RtcRealEngineTest, HotPlugAndRoomEntryReachTheListener)
{
    ASSERT_EQ(engine, nullptr) << "no recording engine here";
    ASSERT_NE(rtc->rtc_engine(), nullptr);
    CGlobal::Instance().m_qstrSelectCameraID.clear();
    rtc->RefreshCameraListInfo();
    ASSERT_EQ(rtc->GetCameraList().size(), 1u);
    EXPECT_EQ(rtc->GetCameraList()[0].vecCaps.size(), 1u);
    EXPECT_TRUE(rtc->HasMic());
    EXPECT_STREQ(rtc->GetDefaultMicID(), "m1");

    // Compared with the first table, "m1" is gone, "c2" is new and "c1" remains, so exactly two
    // changes should be reported.
    km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"c1"},{"name":"USB","id":"c2"}],"mics":[]})");
    rtc->NotifyDeviceChange(0, 0);
    ASSERT_TRUE(WaitFor(WM_DEVICE_CHANGE));
    // WaitFor returns at the first device message, but two are expected, so this gives the second
    // one time to arrive.
    for (int i = 0; i < 2000 && listener.Msgs().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A set makes the comparison independent of the order in which the two reports come. State 1
    // is the removed microphone and 0 the added camera.
    std::set<std::pair<std::string, int>> changes;
    for (const auto& m : listener.Msgs())
        changes.insert({m.device.strDeviceId, m.device.iDeviceState});
    EXPECT_EQ(changes, (std::set<std::pair<std::string, int>>{{"m1", 1}, {"c2", 0}}));
    EXPECT_EQ(rtc->GetCameraList().size(), 2u) << "the camera report rebuilt the list";

    // The room is the local cloud's; entry and exit come back as messages.
    listener.Clear();
    {
        // The room is a meeting the cloud runs: the engine enters with its service key.
        const QString room = QStringLiteral("room-") + QString::number(::getpid());
        UseMeetingServiceKey(room.toStdString());
        rtc->EnterMeeting(1, room, QStringLiteral("u"), QStringLiteral("n"), 0);
    }
    ASSERT_TRUE(WaitFor(WM_RTC_ENTER_ROOM));
    EXPECT_TRUE(rtc->IsInRoom());
    EXPECT_TRUE(rtc->SendMessageW("hi", "", false));
    rtc->ExitMeeting();
    ASSERT_TRUE(WaitFor(WM_RTC_EXIT_ROOM));
    EXPECT_FALSE(rtc->IsInRoom());
}

// The engine's periodic figures reach the listener as 2180 and 2181, the
// entries readable at the offsets the room window and quality monitor use.
TEST_F(RtcRealEngineTest, StatisticsAndNetworkFiguresArriveWhileInTheRoom)
{
    ASSERT_EQ(engine, nullptr) << "no recording engine here";
    {
        // The room is a meeting the cloud runs: the engine enters with its service key.
        const QString room = QStringLiteral("stats-") + QString::number(::getpid());
        UseMeetingServiceKey(room.toStdString());
        rtc->EnterMeeting(1, room, QStringLiteral("u"), QStringLiteral("n"), 0);
    }
    ASSERT_TRUE(WaitFor(WM_RTC_ENTER_ROOM));
    // The same name as in the block above, whose variable is gone. The peer must use exactly this
    // text to join the same room, and the process id keeps test runs at the same time apart.
    const std::string room = "stats-" + std::to_string(::getpid());
    // The peer stays until the figures came: on a busy machine its streams
    // may reach the engine later than any fixed stay would allow.
    km::test::ChildProcess::Options stay;
    // With this variable the peer stays until its input closes, which is why the input has to be a
    // pipe the test can close.
    stay.environment = {{"KORTC_PEER_LEAVE_ON_INPUT", "1"}};
    stay.pipeInput = true;
    km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "p2"}, stay);
    ASSERT_TRUE(peer.started());
    std::string line;
    // Blocks until the peer has written its line, so the search for figures starts with the peer
    // running.
    ASSERT_TRUE(peer.readLine(line));
    ASSERT_EQ(line, "ready");

    const auto read32 = [](const std::string& bytes, size_t at) {
        // The figures sit at byte offsets in a string, which need not be aligned for an int, so
        // they are copied out. The caller has to make sure that four bytes exist at the offset.
        int32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    std::optional<RtcListener::Msg> stats;
    std::optional<RtcListener::Msg> net;
    // One limit for both kinds of figures together.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(stats && net) && std::chrono::steady_clock::now() < deadline) {
        for (const auto& m : listener.Msgs()) {
            // Statistics sent before the peer's stream arrived have no remote entry and are passed
            // over. The first match is kept, so later messages do not replace it.
            if (m.id == WM_RTC_STATISTICS && m.remoteStats == 1 && !stats)
                stats = m;
            if (m.id == WM_RTC_NET_STATS && !net)
                net = m;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Lets the peer leave. This and the exit come before the assertions, so a failed one does not
    // leave the helper in the room.
    peer.closeInput();
    rtc->ExitMeeting();
    // Checked before the values are used, because after a timeout either one may be empty.
    ASSERT_TRUE(stats);
    ASSERT_TRUE(net);
    ASSERT_EQ(stats->localStats, 1u);
    // The size is checked before the read below: offset 72 needs 76 bytes, and the remote entry's
    // offset 328 needs 332 of its 456.
    ASSERT_EQ(stats->firstLocalBytes.size(), 236u);
    EXPECT_EQ(read32(stats->firstLocalBytes, 72), 0) << "the camera stream";
    ASSERT_EQ(stats->firstRemoteBytes.size(), 456u);
    // The remote entry begins with the user id as null-terminated text, so the comparison stops
    // there although binary data follows.
    EXPECT_STREQ(stats->firstRemoteBytes.c_str(), "p2");
    EXPECT_EQ(read32(stats->firstRemoteBytes, 328), 0) << "the peer's main stream";
    ASSERT_EQ(net->netStats.size(), 6u);
    EXPECT_EQ(net->netStats[0], 1) << "loopback is a wired link";
    EXPECT_GE(net->netStats[1], 0) << "a measured round trip";
    EXPECT_EQ(net->netStats[4], 0);
    EXPECT_EQ(net->netStats[5], 0);
}

} // namespace
