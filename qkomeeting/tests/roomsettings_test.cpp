// The room's audio and caption settings windows: over a recording engine for
// the tables, over the engine stand-in for the level test.
#include "audiodevices.h"
#include "ckosignallistener.h"
#include "cloudmeetingjoin.h"
#include "cloudrequests.h"
#include "dlgtormsgbox.h"
#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingssubtitlesettingdlg.h"
#include "mainui_setting_videodlg.h"
#include "meetingroomcombox.h"
#include "qdlgmessagebox.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "threadcallsignalsdk.h"
#include "tiphook.h"
#include "videoctrl.h"
#include "videosettingpopwindow.h"
#include "videosettingpopwindowaccess.h"
#include "windowtitlewidget.h"
#include "roomcontrolsresources.h"

#include "recordingrtc.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <localcloud/localcloudscript.h>
#include <platform/time.h>
#include <platform/overrides.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The value goes through intptr_t first, so a negative level such as -3 is sign-extended and can
// be read back as -3. The tests read the meter right after the call, so they rely on the dialog
// handling the signal before emit returns.
void Post(int msg, int value)
{
    emit CKoSignalListener::GetInstance()->PostMsg(KoMsgPayload::Adopt(msg, uintptr_t(intptr_t(value)), 0));
}

// Member order matters here: home and client are declared first and so are destroyed last, after
// the engine and the dialog that run on top of them. The fixture changes process-wide state (tick
// source, CGlobal, the local participant's pointer), and TearDown has to put back what later tests
// would trip over.
class RoomAudioSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads the fixture's own clock, so time stands still until a test advances it.
        // It captures this, so TearDown must remove it before the fixture is destroyed.
        platform::OverrideTickSource([this] { return clock.now(); });
        savedMine = QGlobalData::Instance()->m_pMyVideoCtrl;
        recording = std::make_unique<RecordingRtc>();
        rtc = recording->rtc;
        engine = recording->engine;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // engine.
        ASSERT_NE(engine, nullptr);
        GiveFourAudioDevices(*recording);
        // The engine's default ids equal the stored real ids set below. The dialog therefore
        // starts with a default that has not moved; a difference is what stops a running test in
        // AMovedDefaultStopsARunningTestAndIsFollowed.
        engine->defaultMic = engine->defaultSpeaker = "def";
        CGlobal& g = CGlobal::Instance();
        g.SetAudioInput(QStringLiteral("系统默认"));
        g.SetAudioRealInputID(QStringLiteral("def"));
        g.SetAudioOutput(QStringLiteral("系统默认"));
        g.SetAudioRealOutputID(QStringLiteral("def"));
        g.SetIsShowAINS(true);
        g.m_bOpenAINS = false;
        g.m_bAudioEnablePersonal = false;
        // A fatal assertion inside a helper leaves just that helper. The wrapper turns it into an
        // end of SetUp as well, so no speaker test starts without its file.
        ASSERT_NO_FATAL_FAILURE(WriteTestSpeakerFile());
        TipHook::Clear();
        // Built last, so that whatever the constructor reads is the state set above, and after the
        // tips are cleared, so that a tip found by a test comes from the dialog or the test
        // itself.
        dlg = std::make_unique<MeetingMoreSettingsAudioSettingDlg>();
    }
    void TearDown() override
    {
        // The dialog goes before the engine: it may still have a test running, and closing it must
        // find the engine alive. The recording goes next, while the fake clock still answers.
        dlg.reset();
        recording.reset();
        platform::OverrideTickSource({});
        CGlobal::Instance().SetIsShowAINS(false);
        QGlobalData::Instance()->m_pMyVideoCtrl = savedMine;
    }
    // Compares the whole recorded text, arguments included: "EnableAudioAiNs(1)" does not count a
    // call recorded as "EnableAudioAiNs(0)". The calls are held in one local so that begin() and
    // end() belong to the same container.
    int Count(const std::string& call) const
    {
        const auto calls = engine->Calls();
        return int(std::count(calls.begin(), calls.end(), call));
    }

    km::test::TempHome home;
    ClientFixture client;
    km::test::FakeClock clock{100000};
    std::unique_ptr<RecordingRtc> recording;
    // Borrowed from recording, like engine below; both dangle once recording is reset.
    CKoRTCHelper* rtc = nullptr;
    RecordingEngine* engine = nullptr;
    CVideoCtrl* savedMine = nullptr;
    std::unique_ptr<MeetingMoreSettingsAudioSettingDlg> dlg;
};

TEST(RoomAudioDeviceRuleTest, TheStoredChoiceNamesOneEntry)
{
    // Three entries share the id spk-1, so the id alone cannot tell them apart and the stored name
    // has to decide. For "Gone" no name fits, which leaves entry 0 as the first with that id. For
    // "missing" the name Speaker 0 does exist at entry 1, but a name without its id counts for
    // nothing.
    const std::vector<RTCDeviceRecord> list = {Device("系统默认", "spk-1", 0), Device("Speaker 0", "spk-0", 1),
                                               Device("Speaker 1", "spk-1", 2), Device("Twin", "spk-1", 3)};
    struct Case {
        const char* id;
        const char* name;
        int index;
    };
    const Case cases[] = {
        {"spk-1", "Speaker 1", 2}, // the default's own entry chosen by name beats entry 0
        {"spk-1", "Twin", 3},      // the last entry matching id and name
        {"spk-1", "Gone", 0},      // the first with the id
        {"spk-0", "Speaker 0", 1},
        {"missing", "Speaker 0", 0}, // a stored device that went: entry 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoredDeviceIndex(list, QString::fromUtf8(c.id), QString::fromUtf8(c.name)), c.index);
    }
    // An empty list also gives 0, which is no valid index there. A caller has to test for an empty
    // list before it uses the result.
    EXPECT_EQ(StoredDeviceIndex({}, QStringLiteral("x"), QStringLiteral("y")), 0);
}

// A refresh reads the stored id and name, selects an entry and then writes that entry's id and
// name back. After {"gone", "Device X"} the store therefore holds entry 0's pair, and the vanished
// device is forgotten.
TEST_F(RoomAudioSettingsTest, RefreshSelectsAndStoresTheStoredDevice)
{
    struct Case {
        const char* id;
        const char* name;
        int chosen;
    };
    const Case cases[] = {
        {"id-a", "Device B", 2},
        {"id-a", "Device X", 1},
        {"gone", "Device X", 0},
        {"id-c", "系统默认", 0}, // following the default beats a later entry with the id
    };
    CGlobal& g = CGlobal::Instance();
    // Both kinds of device run through the same table, which holds the two refresh methods to one
    // rule.
    for (bool mic : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (mic ? "mic " : "speaker ") << c.id << " " << c.name);
            // Id and name are set as a pair in each round, because the refresh of the round before
            // has overwritten both.
            if (mic) {
                g.SetAudioRealInputID(QLatin1String(c.id));
                g.SetAudioInput(QString::fromUtf8(c.name));
                dlg->RefreshMicDevicesInfo();
            } else {
                g.SetAudioRealOutputID(QLatin1String(c.id));
                g.SetAudioOutput(QString::fromUtf8(c.name));
                dlg->RefreshSpeakerDevicesInfo();
            }
            MeetingRoomCombox* box = mic ? dlg->cbxAudioInput : dlg->cbxAudioOutput;
            EXPECT_EQ(box->count(), 4);
            EXPECT_EQ(box->currentIndex(), c.chosen);
            // The expected values come from the record at the chosen index, so a name that no
            // longer fits is replaced too: {"id-a", "Device X"} selects entry 1 and stores entry
            // 1's name.
            const RTCDeviceRecord& d = (mic ? rtc->m_vecMicDevices : rtc->m_vecSpeakerDevices)[size_t(c.chosen)];
            EXPECT_EQ((mic ? g.GetAudioInput() : g.GetAudioOutput()).toStdString(), d.strName);
            EXPECT_EQ((mic ? g.GetAudioRealInputID() : g.GetAudioRealOutputID()).toStdString(), d.strId);
        }
    }
    // A chosen device reaches the engine.
    g.SetAudioRealInputID(QStringLiteral("id-c"));
    g.SetAudioInput(QStringLiteral("Device C"));
    dlg->RefreshMicDevicesInfo();
    EXPECT_EQ(engine->LastCall("SetCurrentMicDevice"), "SetCurrentMicDevice(id-c)");
    // An empty list leaves the box empty and stores nothing.
    rtc->m_vecMicDevices.clear();
    // The stored id survives an empty list. Were it cleared, a device that is plugged in again
    // could not be matched with the earlier choice.
    dlg->RefreshMicDevicesInfo();
    EXPECT_EQ(dlg->cbxAudioInput->count(), 0);
    EXPECT_EQ(dlg->cbxAudioInput->PlaceholderText(), QStringLiteral("未检测到设备"));
    EXPECT_EQ(g.GetAudioRealInputID(), QStringLiteral("id-c"));
}

TEST_F(RoomAudioSettingsTest, TheMicrophoneFollowsTheLocalParticipantsMicrophone)
{
    // Lives on this stack while the global pointer refers to it, so the pointer has to be put back
    // before the body ends.
    CVideoCtrl me;
    QGlobalData::Instance()->m_pMyVideoCtrl = &me;
    struct Case {
        int identity;
        bool micOpen;
        bool audioRestarts;
    };
    // An audience member stays muted; a guest's open microphone starts again.
    const Case cases[] = {{0, true, false}, {1, false, false}, {1, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.identity << c.micOpen);
        me.SetIdentity(c.identity);
        me.SetOpenMic(c.micOpen);
        // Choosing entry 1 first makes the following call with 3 a real change of device. Clearing
        // the calls in between leaves just those of entry 3, whose id is id-c.
        dlg->ReStartMicIfNeeded(1);
        engine->ClearCalls();
        dlg->ReStartMicIfNeeded(3);
        // The device is set in each case, whatever the identity; what differs is whether local
        // audio starts again. That needs both an identity of 1 and an open microphone: {0, true}
        // and {1, false} each miss one half.
        EXPECT_EQ(Count("SetCurrentMicDevice(id-c)"), 1);
        EXPECT_EQ(Count("StartLocalAudio"), c.audioRestarts ? 1 : 0);
    }
    // TearDown restores this as well, but too late: it destroys the dialog first, and by then me
    // is gone.
    QGlobalData::Instance()->m_pMyVideoCtrl = savedMine;
}

// The figures fit level / 10 + 1 in whole numbers with a ceiling of 9: 79 gives 8, 85 gives 9, and
// 100 would give 11 but lights 9. Zero and negative levels light nothing. The rows differ at the
// bottom: at 5 the speaker row lights one segment, the microphone row none. LitSegments(1) is the
// microphone's row, LitSegments(0) the speaker's.
TEST_F(RoomAudioSettingsTest, MetersLightByLevel)
{
    dlg->show();
    dlg->pbCheckMicrophone->click();
    ASSERT_TRUE(dlg->IsMicTesting());
    struct Case {
        int level, lit;
    };
    const Case mic[] = {{0, 0}, {5, 0}, {10, 2}, {85, 9}, {100, 9}, {-3, 0}, {79, 8}};
    for (const Case& c : mic) {
        SCOPED_TRACE(c.level);
        Post(WM_RTC_TEST_MIC_VOLUME, c.level);
        EXPECT_EQ(dlg->LitSegments(1), c.lit);
        // A microphone level must leave the speaker row dark, since both kinds of message arrive
        // through the same listener.
        EXPECT_EQ(dlg->LitSegments(0), 0);
    }
    // The microphone test has to end before the speaker test can begin, because a running test
    // makes the other button uncheckable. The last level posted was 79, so eight segments are lit
    // and there is something to clear.
    dlg->pbCheckMicrophone->click();
    EXPECT_EQ(dlg->LitSegments(1), 0) << "stopping clears the row";
    dlg->pbCheckSpeaker->click();
    ASSERT_TRUE(dlg->IsSpeakerTesting());
    const Case speaker[] = {{0, 0}, {5, 1}, {10, 2}, {85, 9}};
    for (const Case& c : speaker) {
        SCOPED_TRACE(c.level);
        Post(WM_RTC_TEST_SPEAKER_VOLUME, c.level);
        EXPECT_EQ(dlg->LitSegments(0), c.lit);
    }
    // Hiding also ends the speaker test, so the level posted next stands for a message that was
    // still under way when the window closed.
    dlg->hide();
    Post(WM_RTC_TEST_SPEAKER_VOLUME, 85);
    EXPECT_EQ(dlg->LitSegments(0), 0) << "levels are dropped while hidden";
}

TEST_F(RoomAudioSettingsTest, TestsBlockEachOtherAndTellWhatWasHeard)
{
    dlg->show();
    engine->ClearCalls();
    dlg->pbCheckMicrophone->click();
    EXPECT_EQ(Count("StartMicDeviceTest"), 1);
    EXPECT_EQ(dlg->pbCheckMicrophone->text(), QStringLiteral("停止测试"));
    EXPECT_FALSE(dlg->cbxAudioInput->isEnabled());
    EXPECT_FALSE(dlg->pbCheckSpeaker->isCheckable()) << "the other test cannot be checked while one runs";
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("请对着麦克风说话")));
    // The level has to be above 1 to count as sound, so a faint floor reading does not pass for
    // speech.
    Post(WM_RTC_TEST_MIC_VOLUME, 1);
    EXPECT_FALSE(TipTexts().contains(QStringLiteral("已检测到声音输入"))) << "exactly 1 is no input";
    Post(WM_RTC_TEST_MIC_VOLUME, 30);
    // Two loud levels in a row, but one tip: the notice is given once per test and not for each
    // message.
    Post(WM_RTC_TEST_MIC_VOLUME, 40);
    EXPECT_EQ(TipTexts().count(QStringLiteral("已检测到声音输入")), 1);
    // Sound was heard during this test, so stopping it must not report silence.
    dlg->pbCheckMicrophone->click();
    EXPECT_FALSE(TipTexts().contains(QStringLiteral("未检测到声音输入")));
    EXPECT_TRUE(dlg->pbCheckSpeaker->isCheckable());
    EXPECT_TRUE(dlg->cbxAudioInput->isEnabled());

    // A second test without sound says so when it stops.
    TipHook::Clear();
    // Starts and stops with no level in between. What was heard has to be forgotten at each start;
    // otherwise the 30 and 40 of the first test would suppress the notice here.
    dlg->pbCheckMicrophone->click();
    dlg->pbCheckMicrophone->click();
    EXPECT_EQ(TipTexts().count(QStringLiteral("未检测到声音输入")), 1);

    TipHook::Clear();
    dlg->pbCheckSpeaker->click();
    EXPECT_EQ(engine->LastCall("StartSpeakerDeviceTest"),
              "StartSpeakerDeviceTest(" + CGlobal::Instance().GetTestSpeakerAudioFile().toStdString() + ")");
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("如果您无法听到声音，请切换扬声器")));
    EXPECT_FALSE(dlg->cbxAudioOutput->isEnabled());
    EXPECT_FALSE(dlg->pbCheckMicrophone->isCheckable());

    // Hiding stops both tests and resets both rows and texts.
    dlg->pbCheckMicrophone->setCheckable(true);
    dlg->pbCheckMicrophone->click();
    ASSERT_TRUE(dlg->IsMicTesting() && dlg->IsSpeakerTesting());
    Post(WM_RTC_TEST_MIC_VOLUME, 50);
    Post(WM_RTC_TEST_SPEAKER_VOLUME, 50);
    // Drops the start calls, so that the counts below show exactly one stop for each test, caused
    // by the hide alone.
    engine->ClearCalls();
    dlg->hide();
    EXPECT_FALSE(dlg->IsMicTesting() || dlg->IsSpeakerTesting());
    EXPECT_EQ(Count("StopMicDeviceTest"), 1);
    EXPECT_EQ(Count("StopSpeakerDeviceTest"), 1);
    EXPECT_EQ(dlg->pbCheckMicrophone->text(), QStringLiteral("检测麦克风"));
    EXPECT_EQ(dlg->pbCheckSpeaker->text(), QStringLiteral("检测扬声器"));
    EXPECT_EQ(dlg->LitSegments(0) + dlg->LitSegments(1), 0);
    EXPECT_FALSE(dlg->pbCheckMicrophone->isChecked() || dlg->pbCheckSpeaker->isChecked());
}

TEST_F(RoomAudioSettingsTest, AMicrophoneErrorEndsItsTest)
{
    dlg->show();
    dlg->pbCheckMicrophone->click();
    // Lights the row (50 gives 6 segments), so the check for a dark row after the error proves
    // that it was cleared.
    Post(WM_RTC_TEST_MIC_VOLUME, 50);
    engine->ClearCalls();
    // The error takes the same way out as a click on the button: engine test stopped, text and row
    // reset, the other button and the device box released. Leaving any of these undone would lock
    // the window's controls after a device failure.
    emit QGlobalData::Instance()->sigRtcErrAudio();
    EXPECT_FALSE(dlg->IsMicTesting());
    EXPECT_FALSE(dlg->pbCheckMicrophone->isChecked());
    EXPECT_EQ(Count("StopMicDeviceTest"), 1);
    EXPECT_EQ(dlg->pbCheckMicrophone->text(), QStringLiteral("检测麦克风"));
    EXPECT_EQ(dlg->LitSegments(1), 0);
    EXPECT_TRUE(dlg->pbCheckSpeaker->isCheckable());
    EXPECT_TRUE(dlg->cbxAudioInput->isEnabled());
}

TEST_F(RoomAudioSettingsTest, AMovedDefaultStopsARunningTestAndIsFollowed)
{
    dlg->show();
    dlg->pbCheckMicrophone->click();
    ASSERT_TRUE(dlg->IsMicTesting());
    TipHook::Clear();
    // The system default moves: entry 0 now carries the new id.
    engine->defaultMic = "id-c";
    // The engine's default and entry 0 are changed together, while CGlobal still holds "def". The
    // refresh can see the move from that difference.
    rtc->m_vecMicDevices[0].strId = "id-c";
    dlg->RefreshMicDevicesInfo();
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("默认设备已改变，检测已停止")));
    EXPECT_FALSE(dlg->IsMicTesting());
    EXPECT_EQ(dlg->cbxAudioInput->currentIndex(), 0);
    // With the default chosen, the selection stays on entry 0 and the stored name stays the same;
    // just the real id behind it changes, here from "def" to "id-c".
    EXPECT_EQ(CGlobal::Instance().GetAudioRealInputID(), QStringLiteral("id-c"));
    EXPECT_EQ(CGlobal::Instance().GetAudioInput(), QStringLiteral("系统默认"));

    // Unchanged default: a running test goes on.
    dlg->pbCheckMicrophone->click();
    // Cleared after the click, because starting a test shows a tip of its own and the check below
    // expects none at all.
    TipHook::Clear();
    dlg->RefreshMicDevicesInfo();
    EXPECT_TRUE(dlg->IsMicTesting());
    EXPECT_TRUE(TipTexts().isEmpty());
}

// A refresh sets the changed flag only if more than 1000 ms have passed since the one before. The
// device choice itself is not held back by this: a refresh that comes too soon still selects and
// stores the fallback.
TEST_F(RoomAudioSettingsTest, ChangeFlagsAreJudgedOnlyASecondApart)
{
    CGlobal& g = CGlobal::Instance();
    g.SetAudioRealInputID(QStringLiteral("id-c"));
    g.SetAudioInput(QStringLiteral("Device C"));
    // Moves well past the limit, so that this refresh is judged and its "not changed" is a verdict
    // and not a skipped check.
    clock.advance(5000);
    dlg->RefreshMicDevicesInfo();
    EXPECT_FALSE(dlg->IsMicChanged()) << "the stored device is still there";
    // The device goes; the next refresh falls back to entry 0.
    rtc->m_vecMicDevices.pop_back();
    clock.advance(1000);
    dlg->RefreshMicDevicesInfo();
    EXPECT_FALSE(dlg->IsMicChanged()) << "exactly 1000 ms after the last refresh is too soon";
    EXPECT_EQ(g.GetAudioRealInputID(), QStringLiteral("def"));
    // The two list changes cancel out, so Device C is missing again while the stored choice names
    // it. The fallback before had stored "def", and without a new stored choice the next refresh
    // would find nothing changed.
    rtc->m_vecMicDevices.push_back(Device("Device C", "id-c", 3));
    g.SetAudioRealInputID(QStringLiteral("id-c"));
    g.SetAudioInput(QStringLiteral("Device C"));
    rtc->m_vecMicDevices.pop_back();
    // One millisecond over the limit: the comparison is strict, so 1000 is skipped and 1001 is
    // judged.
    clock.advance(1001);
    dlg->RefreshMicDevicesInfo();
    EXPECT_TRUE(dlg->IsMicChanged());
    // The flag describes the latest judged refresh and does not stick: the refresh before stored
    // entry 0, which is still there.
    clock.advance(2000);
    dlg->RefreshMicDevicesInfo();
    EXPECT_FALSE(dlg->IsMicChanged()) << "nothing changed this time";
    EXPECT_FALSE(dlg->IsSpeakerChanged()) << "the speaker has its own flag";
}

TEST_F(RoomAudioSettingsTest, NoiseSuppressionRowAndSpeakMode)
{
    CGlobal& g = CGlobal::Instance();
    // Set after the dialog was built, so the checks below show that showing the window reads the
    // flag and sends it to the engine. Index 1 of the box means on, index 0 off.
    g.m_bOpenAINS = true;
    dlg->show();
    EXPECT_TRUE(dlg->label_ai->isVisible());
    EXPECT_EQ(dlg->comboBox_ai->currentIndex(), 1);
    EXPECT_EQ(dlg->combox_speakMode->y(), 340);
    EXPECT_EQ(engine->LastCall("EnableAudioAiNs"), "EnableAudioAiNs(1)");
    dlg->comboBox_ai->setCurrentIndex(0);
    EXPECT_FALSE(g.m_bOpenAINS);
    EXPECT_EQ(engine->LastCall("EnableAudioAiNs"), "EnableAudioAiNs(0)");
    dlg->hide();

    // Not offered: the row goes, the speak mode moves up, suppression is off at every show.
    g.SetIsShowAINS(false);
    // Left on deliberately: the "off" sent at the next show must come from the row not being
    // offered, not from the stored flag.
    g.m_bOpenAINS = true;
    engine->ClearCalls();
    dlg->show();
    EXPECT_FALSE(dlg->label_ai->isVisible());
    // The speak mode box rises from y 340 to 280 and fills the gap of the hidden row.
    EXPECT_EQ(dlg->combox_speakMode->pos(), QPoint(84, 280));
    EXPECT_EQ(dlg->label_speakMode->pos(), QPoint(20, 286));
    EXPECT_EQ(engine->LastCall("EnableAudioAiNs"), "EnableAudioAiNs(0)");
    dlg->comboBox_ai->setCurrentIndex(1);
    EXPECT_EQ(Count("EnableAudioAiNs(1)"), 0) << "a hidden row changes nothing";

    // Speak mode: the stored mode selected; a choice equal to it sends nothing.
    EXPECT_EQ(dlg->combox_speakMode->currentIndex(), 1);
    engine->ClearCalls();
    // The index runs against the flag: entry 0 is the personal mode (true), entry 1 the other
    // (false), which SetUp stored.
    dlg->combox_speakMode->setCurrentIndex(0);
    EXPECT_TRUE(g.m_bAudioEnablePersonal);
    EXPECT_EQ(engine->LastCall("SetAudioOption"), "SetAudioOption(4,,1)");
    engine->ClearCalls();
    // Refreshing sets the box from the stored mode, which may run the box's change handler. As the
    // choice equals the stored mode, nothing may go to the engine.
    dlg->RefreshSpeakMode();
    EXPECT_TRUE(engine->CallsStartingWith("SetAudioOption").empty());
}

TEST_F(RoomAudioSettingsTest, DragMovesTheWindowByTheMouse)
{
    dlg->show();
    const QPoint start = dlg->pos();
    // The local position stays (5, 5) in all three events, so the distance can come from the
    // global positions only: (130, 90) less (100, 100) gives (30, -10).
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(100, 100), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    dlg->DragMove(&press);
    // A move event names no button as its cause; the held ones are in the second button argument.
    // A handler has to look at buttons() there, since button() is NoButton.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(130, 90), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    dlg->DragMove(&move);
    EXPECT_EQ(dlg->pos(), start + QPoint(30, -10));
    // With the right button held the window must stay. Had this event counted, the window would
    // stand at start + (100, 100).
    QMouseEvent rightMove(QEvent::MouseMove, QPointF(5, 5), QPointF(200, 200), Qt::NoButton, Qt::RightButton,
                          Qt::NoModifier);
    dlg->DragMove(&rightMove);
    EXPECT_EQ(dlg->pos(), start + QPoint(30, -10));
}

// The engine stand-in's microphone test reports its table's level every
// 200 ms; the messages cross the listener and light the meter.
TEST(RoomAudioSettingsEngineTest, TheStandInsMicrophoneLevelLightsTheMeter)
{
    km::test::TempHome home;
    km::test::TempDir dir;
    const std::string table = dir.file("devices.json");
    km::test::writeFile(table, R"({"defaultMic":"m1","defaultSpeaker":"s1","micLevel":55,
        "mics":[{"name":"Mic","id":"m1"}],"speakers":[{"name":"Spk","id":"s1"}]})");
    // The table has to be named before the engine is created. Releasing the helper next drops an
    // engine made by an earlier test, so that GetInstance() below builds one with this table.
    setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
    CKoRTCHelper::Release();
    {
        // The inner scope makes the client and the dialog go before the helper is released at the
        // end.
        ClientFixture client;
        CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
        rtc.NotifyDeviceChange(0, 0);
        ASSERT_TRUE(rtc.HasMic());
        // The default entry and the real device share the id m1, as they do when the default
        // points at that device. The stored name "Mic" is what leads to entry 1.
        rtc.m_vecMicDevices = {Device("系统默认", "m1", 0), Device("Mic", "m1", 1)};
        rtc.m_vecSpeakerDevices = {Device("系统默认", "s1", 0), Device("Spk", "s1", 1)};
        CKoSignalListener* listener = CKoSignalListener::GetInstance();
        // Connects the engine's messages to the listener that the dialog hears. It is taken off
        // again after the dialog is hidden, when no test is left to report.
        rtc.SetListener(listener->Listener());
        CGlobal::Instance().SetAudioInput(QStringLiteral("Mic"));
        CGlobal::Instance().SetAudioRealInputID(QStringLiteral("m1"));
        MeetingMoreSettingsAudioSettingDlg dlg;
        dlg.show();
        EXPECT_EQ(dlg.cbxAudioInput->currentIndex(), 1) << "the device chosen by name, not the default";
        dlg.pbCheckMicrophone->click();
        ASSERT_TRUE(dlg.IsMicTesting());
        // 55 / 10 + 1 gives 6. The level comes in with a later report and not with the click, so
        // the test keeps events running until the row lights, for at most 5 seconds.
        EXPECT_TRUE(SpinUntil([&] { return dlg.LitSegments(1) == 6; }, 5000)) << "55 lights 6 segments";
        EXPECT_TRUE(TipTexts().contains(QStringLiteral("已检测到声音输入")));
        dlg.hide();
        rtc.SetListener(nullptr);
    }
    CKoRTCHelper::Release();
    unsetenv("KORTC_DEVICE_TABLE");
}

// ---- captions ------------------------------------------------------------------

class RoomCaptionSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGlobal& g = CGlobal::Instance();
        g.m_bOpenSubtitles = false;
        g.m_iLocalLanguage = 0;
        TipHook::Clear();
    }
    // The default locale, the caption right and the caption flags belong to the whole process.
    // Left as a test set them, they would change which language the system entry carries for the
    // next dialog.
    void TearDown() override
    {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        CKoSignalHelper::GetInstance().m_iRightSubtitle = 0;
        CGlobal::Instance().m_bOpenSubtitles = false;
        CGlobal::Instance().m_iLocalLanguage = 0;
    }
    km::test::TempHome home;
    ClientFixture client;
};

// Any Chinese locale gives 0, whatever the region, and the other locales tried give 1, German
// included: English stands in for languages the boxes do not offer.
TEST_F(RoomCaptionSettingsTest, TheSystemEntryCarriesTheLocalesLanguage)
{
    struct Case {
        QLocale locale;
        int system;
    };
    const Case cases[] = {{QLocale(QLocale::Chinese, QLocale::China), 0},
                          {QLocale(QLocale::Chinese, QLocale::Taiwan), 0},
                          {QLocale(QLocale::English, QLocale::UnitedStates), 1},
                          {QLocale(QLocale::German, QLocale::Germany), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Set before the dialog is built, because the system entry's language is fixed while the
        // boxes are filled.
        QLocale::setDefault(c.locale);
        MeetingMoreSettingsSubtitleSettingDlg dlg;
        EXPECT_EQ(dlg.SystemLanguage(), c.system);
        for (MeetingRoomCombox* box : {dlg.cbxCurrentLanguage, dlg.cbxDisplayLanguage}) {
            ASSERT_EQ(box->count(), 3);
            EXPECT_EQ(box->itemText(0), QStringLiteral("系统语言"));
            // An entry's index is not its language: index 1 carries 0 (中文) and index 2 carries 1.
            // Code has to go through itemData.
            EXPECT_EQ(box->itemData(0).toInt(), c.system);
            EXPECT_EQ(box->itemData(1).toInt(), 0);
            EXPECT_EQ(box->itemData(2).toInt(), 1);
        }
    }
}

TEST_F(RoomCaptionSettingsTest, TheSpeakingBoxShowsTheLastRequestedLanguage)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    struct Case {
        bool open;
        int language;
        int index;
    };
    // 0 is also what leaving a meeting resets to: the system entry.
    const Case cases[] = {{false, 0, 0}, {true, 1, 2}};
    // In a Chinese locale the entries carry 0, 0 and 1. Language 0 fits both entry 0 and entry 1,
    // and the first is taken; language 1 fits just entry 2. The display box is not restored and
    // stays on the system entry.
    for (const Case& c : cases) {
        CGlobal::Instance().m_bOpenSubtitles = c.open;
        CGlobal::Instance().m_iLocalLanguage = c.language;
        MeetingMoreSettingsSubtitleSettingDlg dlg;
        EXPECT_EQ(dlg.ckxSwitcher->isChecked(), c.open);
        EXPECT_EQ(dlg.cbxCurrentLanguage->currentIndex(), c.index);
        EXPECT_EQ(dlg.cbxCurrentLanguage->currentData().toInt(), c.language);
        EXPECT_EQ(dlg.cbxDisplayLanguage->currentIndex(), 0);
    }
}

// The switch is a request and not a state: a click asks for the languages, and captions open when
// the yes arrives. The test emits the server's answers itself, with no worker running. In the
// change signal the first argument is the spoken language and the second the shown one.
TEST_F(RoomCaptionSettingsTest, SwitchingOnAsksForTheLanguagesAndTheAnswerDecides)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MeetingMoreSettingsSubtitleSettingDlg dlg;
    QGlobalData* hub = QGlobalData::Instance();
    QSignalSpy change(hub, &QGlobalData::sigSubtitleChangeLanguage);
    QSignalSpy open(hub, &QGlobalData::sigSubtitleOpenSubtitle);
    dlg.show();

    // A language changed while captions are off is only kept.
    dlg.cbxDisplayLanguage->setCurrentIndex(1);
    EXPECT_TRUE(change.isEmpty());

    // Without the right: the switch goes back off, the box says why once, nothing is asked.
    CKoSignalHelper::GetInstance().m_iRightSubtitle = 0;
    dlg.ckxSwitcher->click();
    EXPECT_FALSE(dlg.ckxSwitcher->isChecked());
    EXPECT_TRUE(change.isEmpty());
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(&dlg, true);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->GetMsgType(), 3);
    // Put away so that it does not stand in front of the dialog for the rest of the test.
    box->hide();

    // With it: the boxes' languages are asked for; the server's yes opens captions.
    CKoSignalHelper::GetInstance().m_iRightSubtitle = 1;
    dlg.ckxSwitcher->click();
    ASSERT_EQ(change.count(), 1);
    EXPECT_EQ(change[0][0].toInt(), 1) << "the system entry in an English locale";
    EXPECT_EQ(change[0][1].toInt(), 0) << "the display box's 中文";
    EXPECT_TRUE(open.isEmpty());
    emit SDKSignal::GetInstance()->sigCustomerYesSubtitleRight();
    ASSERT_EQ(open.count(), 1);
    EXPECT_TRUE(open[0][0].toBool());

    // While captions are on, each language change asks again.
    CGlobal::Instance().m_bOpenSubtitles = true;
    // Moves from the system entry, which carries 1 in this locale, to entry 1, which carries 0, so
    // the new request differs from the first.
    dlg.cbxCurrentLanguage->setCurrentIndex(1);
    ASSERT_EQ(change.count(), 2);
    EXPECT_EQ(change[1][0].toInt(), 0);

    // The server's no while shown: the notice, captions closed, the switch off.
    open.clear();
    emit SDKSignal::GetInstance()->sigCustomerNoSubtitleRight();
    EXPECT_FALSE(dlg.ckxSwitcher->isChecked());
    ASSERT_EQ(open.count(), 1);
    EXPECT_FALSE(open[0][0].toBool());
    ASSERT_NE(DlgTORMsgBox::SingleBox(), nullptr);
    // The box is shared by the process; AHiddenDialogIgnoresARefusal expects that none exists.
    DlgTORMsgBox::CloseAll();
}

TEST_F(RoomCaptionSettingsTest, AHiddenDialogIgnoresARefusal)
{
    CGlobal::Instance().m_bOpenSubtitles = true;
    // Built with captions on and not shown. The refusal must leave the switch checked, send no
    // close and raise no notice, since there is no open window for it to belong to.
    MeetingMoreSettingsSubtitleSettingDlg dlg;
    QSignalSpy open(QGlobalData::Instance(), &QGlobalData::sigSubtitleOpenSubtitle);
    emit SDKSignal::GetInstance()->sigCustomerNoSubtitleRight();
    EXPECT_TRUE(dlg.ckxSwitcher->isChecked());
    EXPECT_TRUE(open.isEmpty());
    EXPECT_EQ(DlgTORMsgBox::SingleBox(), nullptr);
}

TEST_F(RoomCaptionSettingsTest, RecognitionRequestsAndReset)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CGlobal::Instance().m_bOpenSubtitles = true;
    MeetingMoreSettingsSubtitleSettingDlg dlg;
    QGlobalData* hub = QGlobalData::Instance();
    QSignalSpy change(hub, &QGlobalData::sigSubtitleChangeLanguage);
    QSignalSpy recognition(hub, &QGlobalData::sigSubtitleStartRecognition);
    // -1 means "take what the speaking box shows"; a language from 0 up is used as given. The
    // second call therefore asks for 0 although the box still stands on the system entry with 1.
    dlg.InitSpeechRecognize(-1);
    dlg.InitSpeechRecognize(0);
    ASSERT_EQ(change.count(), 2);
    EXPECT_EQ(change[0][0].toInt(), 1) << "-1: the speaking box's system entry";
    EXPECT_EQ(change[1][0].toInt(), 0);
    dlg.StopSpeechRecognize();
    ASSERT_EQ(recognition.count(), 1);
    EXPECT_FALSE(recognition[0][0].toBool());
    // Created just before the reset, so it catches nothing but what the reset sends. A close
    // signal here would look like the user switching captions off.
    QSignalSpy open(hub, &QGlobalData::sigSubtitleOpenSubtitle);
    dlg.ResetSwitcher();
    EXPECT_FALSE(dlg.ckxSwitcher->isChecked());
    EXPECT_TRUE(open.isEmpty()) << "the switch's handler does not run";
}

TEST_F(RoomCaptionSettingsTest, DraggingReportsEachMove)
{
    MeetingMoreSettingsSubtitleSettingDlg dlg;
    dlg.show();
    dlg.move(100, 100);
    // The spies start after move(100, 100), so placing the window is not among the moves they
    // count.
    QSignalSpy moved(&dlg, &MeetingMoreSettingsSubtitleSettingDlg::mouseButtonMove);
    QSignalSpy windowMoved(&dlg, &MeetingMoreSettingsSubtitleSettingDlg::signalMainWindowMove);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(110, 110), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &press);
    // The press holds the window 10 pixels in from its corner. The moves go to x 130 and 150,
    // which puts the window at x 120 and then 140; the second signal carries that new position.
    for (int step = 1; step <= 2; ++step) {
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(110 + 20 * step, 110), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dlg, &move);
    }
    // No button is held, so this move must neither shift the window nor add a third signal.
    QMouseEvent hover(QEvent::MouseMove, QPointF(10, 10), QPointF(400, 400), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &hover);
    ASSERT_EQ(moved.count(), 2);
    EXPECT_EQ(windowMoved.count(), 2);
    EXPECT_EQ(moved[1][0].toPoint(), QPoint(140, 100));
    EXPECT_EQ(dlg.pos(), QPoint(140, 100));
}

} // namespace

// ---- the video settings window's preview -----------------------------------------

// With the meeting camera closed, the window's preview is the engine
// stand-in's camera test, drawn through the client's render callback into
// the local participant's control and on to the preview.
TEST(VideoSettingsPreviewTest, TheCameraTestReachesThePreviewWhileShown)
{
    km::test::TempHome home;
    km::test::TempDir dir;
    const std::string table = dir.file("devices.json");
    km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"c1","caps":[[640,360,15]]}]})");
    setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
    CKoRTCHelper::Release();
    // The new engine has not had the preview's callback yet, whichever
    // window of the process was shown before.
    VideoSettingPopWindowTestAccess::ForgetFirstShow();
    {
        ClientFixture client;
        QGlobalData* hub = QGlobalData::Instance();
        CVideoCtrl me;
        me.m_strUserId = "me";
        // A closed meeting camera is what makes the window start the engine's camera test for its
        // picture.
        me.SetOpenCamera(false);
        CVideoCtrl* saved = hub->m_pMyVideoCtrl;
        hub->m_pMyVideoCtrl = &me;
        {
            // The scope releases the mutex before any window is shown; a drawing path that takes
            // it would otherwise wait for the test. The map holds a plain pointer to me, so the
            // entry must be erased before me goes.
            QMutexLocker lock(&hub->m_mutexUserVideo);
            hub->m_UserVideoMap["me"] = &me;
        }
        {
            VideoSettingPopWindow window;
            EXPECT_FALSE(window.lblVideoImage->HasFrame());
            window.show();
            EXPECT_TRUE(SpinUntil([&] { return window.lblVideoImage->HasFrame(); }, 5000));
            EXPECT_GT(window.lblVideoImage->VideoWidth(), 0);
            window.hide();
            // Hidden, the test is closed: no picture arrives any more.
            SpinUntil([] { return false; }, 300);
            const QByteArray last = window.lblVideoImage->BufferSnapshot();
            SpinUntil([] { return false; }, 300);
            EXPECT_EQ(window.lblVideoImage->BufferSnapshot(), last);
        }
        {
            // Gone while shown, as with the room it belongs to: no hide event.
            auto* window = new VideoSettingPopWindow;
            window->show();
            EXPECT_EQ(me.VideoCallback(), window->lblVideoImage);
            delete window;
            EXPECT_EQ(me.VideoCallback(), nullptr) << "the camera draws into no deleted preview";
        }
        {
            QMutexLocker lock(&hub->m_mutexUserVideo);
            hub->m_UserVideoMap.erase("me");
        }
        // me is about to leave its scope, so the shared pointer goes back to what it was before.
        hub->m_pMyVideoCtrl = saved;
    }
    CKoRTCHelper::Release();
    unsetenv("KORTC_DEVICE_TABLE");
}

// ---- the title bar's network level pictures -------------------------------------

TEST(RoomPicturesTest, EveryNetworkLevelHasAPictureOfItsOwn)
{
    // Must come before the first picture is loaded: a QImage built from a path that is not
    // registered is null.
    InitRoomControlsResources();
    QList<QImage> seen;
    for (int level = 1; level <= 5; ++level) {
        SCOPED_TRACE(level);
        const QImage picture(WindowTitleWidget::NetLevelIcon(level));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(36, 30)) << "twice the 18 x 15 the button draws";
        // Compared with each earlier level by its pixels, so two files with the same content under
        // different names would fail.
        for (const QImage& other : seen)
            EXPECT_NE(picture, other);
        seen << picture;
    }
    // Just outside the range on both sides, 0 and 6 share the loading picture. Here the path is
    // compared and nothing is loaded.
    for (int level : {0, 6})
        EXPECT_EQ(WindowTitleWidget::NetLevelIcon(level), QStringLiteral(":/Image/signal/NetLevel_Loading.png"));
}

// ---- captions through the client's worker and the local cloud -----------------

// Switching captions on asks the server with the boxes' languages ("030401",
// "1to0"); its answer opens the captions through the worker.
TEST(RoomCaptionCloudTest, TheSwitchOpensCaptionsThroughTheServer)
{
    km::test::TempHome home;
    ClientFixture client;
    TipHook::Clear();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, "912000391", "Captions");
    ASSERT_TRUE(meeting.ok());
    QString number = QStringLiteral("912000391"), name = QStringLiteral("Speaker");
    meeting.Controller()->JoinMeeting(name, number, false, true, nullptr);
    // The room's widget marks the end of the join. The caption request belongs to a meeting, so
    // the switch is not touched before that.
    ASSERT_TRUE(SpinUntil([&] { return meeting.Controller()->GetMeetingRoomWidget() != nullptr; }, 15000));
    // Runs before the switch is clicked, because the worker is what turns the dialog's signals
    // into requests and sets the caption flag.
    ThreadCallSignalSDK worker([](const QString&) { return -1; }, [] { return true; });
    worker.start();
    CGlobal& g = CGlobal::Instance();
    g.m_bOpenSubtitles = false;
    // Without the right the dialog would switch itself back off and ask nothing.
    CKoSignalHelper::GetInstance().m_iRightSubtitle = 1;
    {
        MeetingMoreSettingsSubtitleSettingDlg dlg;
        dlg.show();
        dlg.cbxDisplayLanguage->setCurrentIndex(1);
        // Taken right before the click, so that requests from the join are not mistaken for the
        // caption request.
        const long long since = script.lastSeq();
        dlg.ckxSwitcher->click();
        EXPECT_TRUE(CloudReceivedSignal(script, "030401", since));
        bool languages = false;
        // The languages sit in JSON that is itself a string inside the request. Its inner quotes
        // are therefore escaped in the printed text, and the raw literal searches for the
        // backslashes too.
        for (const Json::Value& r : script.requests("signal:", since))
            languages = languages
                        || r.toStyledString().find(R"(\"source_language\":1,\"target_language\":0)") != std::string::npos;
        EXPECT_TRUE(languages) << "the system entry (English here) spoken, 中文 shown";
        // The flag changes some time after the click, once the answer has come back through the
        // worker, hence the wait. The spoken language is remembered with it: 1, from the system
        // entry.
        EXPECT_TRUE(SpinUntil([&] { return g.m_bOpenSubtitles; }, 5000));
        EXPECT_EQ(g.m_iLocalLanguage, 1);
        // Sent through the hub without the dialog's switch, which shows that the worker acts on
        // the signal itself.
        emit QGlobalData::Instance()->sigSubtitleOpenSubtitle(false);
        EXPECT_TRUE(SpinUntil([&] { return !g.m_bOpenSubtitles; }, 5000));
    }
    // quit() just asks the thread to end; wait() blocks until it has. The worker lives on this
    // stack and must not be destroyed while its thread still runs.
    worker.quit();
    worker.wait();
    CKoSignalHelper::GetInstance().m_iRightSubtitle = 0;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}
