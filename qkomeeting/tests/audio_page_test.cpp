// The audio page against the media helper over a recording engine.
#include "audiodevices.h"
#include "ckosignallistener.h"
#include "comboboxlistformainui.h"
#include "mainui_setting_audiowgt.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include "recordingrtc.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <testsupport/temphome.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each test builds a fresh page over an engine that writes down its calls, then drives it through
// clicks, combo box changes, direct method calls or emitted signals. Results are read from the
// widgets, the settings in CGlobal and the engine's call list. CGlobal is a single object shared
// by the whole run, so a test sets the settings it depends on before it acts.
class AudioPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recording = std::make_unique<RecordingRtc>();
        rtc = recording->rtc;
        engine = recording->engine;
        ASSERT_NE(engine, nullptr);
        GiveFourAudioDevices(*recording);
        TipHook::Clear();
        // These values would otherwise carry over from the test that ran before in the same
        // process.
        CGlobal& g = CGlobal::Instance();
        g.SetAudioInput(QStringLiteral("系统默认"));
        g.SetAudioOutput(QStringLiteral("系统默认"));
        g.m_strAINS.clear();
        g.SetSignalSysCfgAudioEnhancementJson("");
        g.SetIsShowAINS(false);
        g.SetIsShowAudioEnhance(false);
        // A failed ASSERT inside the helper returns from the helper alone; this wrapper makes it
        // end SetUp as well.
        ASSERT_NO_FATAL_FAILURE(WriteTestSpeakerFile());
        // Built last, so that the device lists, the settings and the sound file are in place
        // before the page's constructor runs.
        page = std::make_unique<MainUi_Setting_AudioWgt>();
    }
    void TearDown() override
    {
        // The page goes before the engine it talks to. After the second reset, rtc and engine
        // point at nothing usable.
        page.reset();
        recording.reset();
    }
    // Compares the whole recorded text, so it suits calls noted without arguments. A call noted as
    // "EnableAudioAiNs(1)" would not be counted under its bare name; the tests read those through
    // LastCall.
    int Count(const std::string& call) const
    {
        const auto calls = engine->Calls();
        return int(std::count(calls.begin(), calls.end(), call));
    }
    // Emits a volume message straight from the listener, without a real device. The level is
    // packed into an unsigned parameter, so on a 64-bit build -20 travels as 2^64 - 20 and has to
    // be read back as signed.
    void Level(int msg, int value)
    {
        emit CKoSignalListener::GetInstance()->PostMsg(KoMsgPayload::Adopt(msg, uintptr_t(intptr_t(value)), 0));
    }

    // Members are destroyed from the bottom up, so the temporary home and the client outlast the
    // recording and the page.
    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<RecordingRtc> recording;
    // Borrowed from recording, as is engine; SetUp fills both in.
    CKoRTCHelper* rtc = nullptr;
    RecordingEngine* engine = nullptr;
    std::unique_ptr<MainUi_Setting_AudioWgt> page;
};

TEST_F(AudioPageTest, LevelsLightSegmentsFromTheLeft)
{
    page->show();
    // The three clicks start the microphone test, swap to the speaker test and swap back, so the
    // levels below arrive after both bars have been in use.
    page->chkMicrophonePushButton->click();
    page->chkSpeakerPushButton->click();
    page->chkMicrophonePushButton->click();
    ASSERT_TRUE(page->chkMicrophonePushButton->isChecked());
    struct Case {
        int level, lit;
    };
    // The expected counts fit level / 10 + 1, capped at 9, with nothing lit below 10: 79 gives 7 +
    // 1 = 8, 80 and 200 give 9, and 9 gives 0. The pairs 80/79 and 10/9 sit on either side of a
    // step.
    const Case cases[] = {{85, 9}, {200, 9}, {80, 9}, {79, 8}, {15, 2}, {10, 2}, {9, 0}, {0, 0}, {-20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Level(WM_RTC_TEST_MIC_VOLUME, c.level);
        // Bar 1 belongs to the microphone and bar 0 to the speaker.
        EXPECT_EQ(page->LitSegments(1), c.lit);
        EXPECT_EQ(page->LitSegments(0), 0) << "the other bar stays dark";
    }
    // Ends the microphone test and starts the speaker's, which bar 0 needs to take levels.
    page->chkSpeakerPushButton->click();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Level(WM_RTC_TEST_SPEAKER_VOLUME, c.level);
        EXPECT_EQ(page->LitSegments(0), c.lit);
    }
    // Hidden, the page takes no levels.
    page->hide();
    // The last case, -20, left the bar dark, so a level of 85 that got through would show as 9 lit
    // segments.
    Level(WM_RTC_TEST_SPEAKER_VOLUME, 85);
    EXPECT_EQ(page->LitSegments(0), 0);
}

TEST_F(AudioPageTest, OnlyOneTestRunsAndTheTipsTellWhatWasHeard)
{
    page->show();
    // Showing the page may already have reached the engine; the counts below start from zero and
    // then add up to the end of the test.
    engine->ClearCalls();
    page->chkMicrophonePushButton->click();
    EXPECT_EQ(Count("StartMicDeviceTest"), 1);
    EXPECT_EQ(page->chkMicrophonePushButton->text(), QStringLiteral("停止测试"));
    // The device box is locked while its own test runs and is released when that test stops.
    EXPECT_FALSE(page->comboBox_mic->isEnabled());
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("请对着麦克风说话")));
    Level(WM_RTC_TEST_MIC_VOLUME, 1); // exactly 1 is no input
    EXPECT_FALSE(TipTexts().contains(QStringLiteral("已检测到声音输入")));

    // The speaker test stops the microphone's first, which heard nothing.
    page->chkSpeakerPushButton->click();
    EXPECT_FALSE(page->chkMicrophonePushButton->isChecked());
    EXPECT_EQ(page->chkMicrophonePushButton->text(), QStringLiteral("检测麦克风"));
    EXPECT_EQ(Count("StopMicDeviceTest"), 1);
    // The verdict is given when the test stops: the level of 1 did not count as sound, so the run
    // ends with the tip that nothing was heard.
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("未检测到声音输入")));
    EXPECT_TRUE(page->comboBox_mic->isEnabled());
    EXPECT_FALSE(page->comboBox_speaker->isEnabled());
    // LastCall returns the name with its arguments, so this also checks which file is played.
    EXPECT_EQ(engine->LastCall("StartSpeakerDeviceTest"),
              "StartSpeakerDeviceTest(" + CGlobal::Instance().GetTestSpeakerAudioFile().toStdString() + ")");

    // Tips pile up until cleared. Without this, the "nothing heard" tip of the first run would
    // fail the last check of the second one.
    TipHook::Clear();
    page->chkMicrophonePushButton->click();
    EXPECT_FALSE(page->chkSpeakerPushButton->isChecked());
    EXPECT_EQ(Count("StopSpeakerDeviceTest"), 1);
    Level(WM_RTC_TEST_MIC_VOLUME, 30);
    Level(WM_RTC_TEST_MIC_VOLUME, 40);
    // Both 30 and 40 count as sound, yet the tip comes once per run and not once per level.
    EXPECT_EQ(TipTexts().count(QStringLiteral("已检测到声音输入")), 1);
    page->chkMicrophonePushButton->click();
    // A run that has heard something ends without the opposite tip.
    EXPECT_FALSE(TipTexts().contains(QStringLiteral("未检测到声音输入")));

    // Hiding ends a running test without tips.
    page->chkSpeakerPushButton->click();
    // Cleared after the start of the speaker test, so that tips from starting it are not taken for
    // tips from hiding the page.
    TipHook::Clear();
    page->hide();
    EXPECT_FALSE(page->chkSpeakerPushButton->isChecked());
    // One stop from the swap back to the microphone, and one from hiding.
    EXPECT_EQ(Count("StopSpeakerDeviceTest"), 2);
    EXPECT_TRUE(TipTexts().isEmpty());
}

// A refresh looks for the stored device in a fixed order: the default's name first, then id and
// name together, then the id alone, and at last entry 0. Entries 1 and 2 share "id-a", so the name
// "Device B" decides for 2, while the unknown "Device X" falls to 1.
TEST_F(AudioPageTest, RefreshMatchesTheStoredDevice)
{
    struct Case {
        const char* id;
        const char* name;
        int chosen;
    };
    const Case cases[] = {
        {"id-a", "Device B", 2}, // id and name both match
        {"id-a", "Device X", 1}, // the first with the id
        {"id-c", "Device C", 3},
        {"gone", "Device X", 0},
        {"id-c", "系统默认", 0}, // a stored default always takes entry 0
    };
    CGlobal& g = CGlobal::Instance();
    for (bool mic : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (mic ? "mic " : "speaker ") << c.id << " " << c.name);
            (mic ? g.SetAudioRealInputID(QLatin1String(c.id)) : g.SetAudioRealOutputID(QLatin1String(c.id)));
            // The names hold Chinese text and are read as UTF-8; the ids are plain ASCII.
            mic ? g.SetAudioInput(QString::fromUtf8(c.name)) : g.SetAudioOutput(QString::fromUtf8(c.name));
            mic ? page->RefreshMicDevicesInfo() : page->RefreshSpeakerDevicesInfo();
            ComboBoxListForMainUi* box = mic ? page->comboBox_mic : page->comboBox_speaker;
            // Still four after repeated refreshes, so the box is refilled and not added to.
            EXPECT_EQ(box->count(), 4);
            EXPECT_EQ(box->currentIndex(), c.chosen);
            const RTCDeviceRecord& d = (mic ? rtc->m_vecMicDevices : rtc->m_vecSpeakerDevices)[size_t(c.chosen)];
            // The refresh writes the chosen entry back to the settings: "Device X" with "id-a"
            // becomes "Device A", and the id "gone" becomes "def". That is why each case stores
            // its name and id again before refreshing.
            EXPECT_EQ((mic ? g.GetAudioInput() : g.GetAudioOutput()).toStdString(), d.strName);
            EXPECT_EQ((mic ? g.GetAudioRealInputID() : g.GetAudioRealOutputID()).toStdString(), d.strId);
        }
    }
    // QSettings reads the file, so pending changes must be written out first. The last microphone
    // case ended on the default, and the speaker cases leave that key alone.
    CGlobal::FlushSettings();
    QSettings ini(g.LoadLocalConfigFilePath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Audio/Input")).toString(), QStringLiteral("系统默认"));
}

TEST_F(AudioPageTest, AChangedDefaultStopsARunningTest)
{
    CGlobal& g = CGlobal::Instance();
    page->show();
    struct Case {
        const char* storedId;
        bool stops;
    };
    // Stored "系统默认" with the default's id: still entry 0, the test goes on;
    // the id now on a later entry or on none: the test stops.
    const Case cases[] = {{"def", false}, {"id-c", true}, {"gone", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedId);
        TipHook::Clear();
        // Set again for each case, because a refresh replaces the stored id with that of the entry
        // it chose.
        g.SetAudioInput(QStringLiteral("系统默认"));
        g.SetAudioRealInputID(QLatin1String(c.storedId));
        // After the "def" case the test is still running, and another click would stop it instead
        // of starting it.
        if (!page->chkMicrophonePushButton->isChecked())
            page->chkMicrophonePushButton->click();
        // The page refreshes in answer to this signal; the test does not call the refresh itself.
        emit QGlobalData::Instance()->sigHadRefreshMicDevices();
        EXPECT_EQ(page->chkMicrophonePushButton->isChecked(), !c.stops);
        EXPECT_EQ(TipTexts().contains(QStringLiteral("默认设备已改变，检测已停止")), c.stops);
        // Entry 0 is shown in all three cases, so the box gives no hint of the change. What tells
        // them apart is the id that was stored before the refresh.
        EXPECT_EQ(page->comboBox_mic->currentIndex(), 0);
    }
}

TEST_F(AudioPageTest, NoiseSuppressionRules)
{
    const QString v = CGlobal::Instance().GetKoMeetingVerCode();
    // Builds one rule keyed by the running version: with version code 5, type 3 and AINS 1 it
    // gives {"type":3,"5":{"AINS":1}}. The three texts go in with one arg call, so a percent sign
    // inside one of them is not taken for a placeholder.
    auto rule = [&](const QString& type, const QString& member) {
        return QStringLiteral("{%1\"%2\":%3}").arg(type, v, member);
    };
    struct Case {
        const char* name;
        QString json;
        // The two are independent: result is what ParseAINS returns, shown is whether the noise
        // suppression row is offered afterwards.
        bool result, shown;
    };
    // Rules are read in order, and a malformed entry ends the parse without undoing what came
    // before. A match followed by {"x":1} therefore returns false with the row shown, while the
    // same entry placed first keeps the match from being reached.
    const Case cases[] = {
        {"match", "[" + rule("\"type\":3,", "{\"AINS\":1}") + "]", true, true},
        {"AINS 0", "[" + rule("\"type\":3,", "{\"AINS\":0}") + "]", true, false},
        {"other type", "[" + rule("\"type\":8,", "{\"AINS\":1}") + "]", true, false},
        {"other version", QStringLiteral("[{\"type\":3,\"1\":{\"AINS\":1}}]"), true, false},
        {"no AINS", "[" + rule("\"type\":3,", "{}") + "]", true, false},
        {"no type after a match", "[" + rule("\"type\":3,", "{\"AINS\":1}") + ",{\"x\":1}]", false, true},
        {"no type before a match", "[{\"x\":1}," + rule("\"type\":3,", "{\"AINS\":1}") + "]", false, false},
        {"not an object", "[7," + rule("\"type\":3,", "{\"AINS\":1}") + "]", false, false},
        {"not an array", QStringLiteral("{\"type\":3}"), false, false},
        {"not JSON", QStringLiteral("[{"), false, false},
    };
    CGlobal& g = CGlobal::Instance();
    // The user's setting stays on throughout the table, so an EnableAudioAiNs(0) below comes from
    // the row being hidden.
    g.m_bOpenAINS = true;
    page->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the opposite of the expected value, so the parse has to write the flag even
        // where it fails.
        g.SetIsShowAINS(!c.shown);
        g.m_strAINS = c.json;
        engine->ClearCalls();
        // The signal makes the page parse the rules. The flag is checked before the direct call to
        // ParseAINS, which is there for its return value.
        emit g.sigUpdateSysAudioConfig();
        EXPECT_EQ(CGlobal::IsShowAINS(), c.shown);
        EXPECT_EQ(page->ParseAINS(), c.result);
        EXPECT_EQ(page->label_ai->isVisible(), c.shown);
        EXPECT_EQ(engine->LastCall("EnableAudioAiNs"), c.shown ? "EnableAudioAiNs(1)" : "EnableAudioAiNs(0)");
    }
    // Empty rules change nothing.
    g.SetIsShowAINS(true);
    g.m_strAINS.clear();
    EXPECT_FALSE(page->ParseAINS());
    EXPECT_TRUE(CGlobal::IsShowAINS());

    // The user's choice is stored and goes to the engine.
    page->UpdateAINSItem();
    // Entry 0 means off: it clears m_bOpenAINS and sends 0.
    page->comboBox_ai->setCurrentIndex(0);
    EXPECT_FALSE(g.m_bOpenAINS);
    EXPECT_EQ(engine->LastCall("EnableAudioAiNs"), "EnableAudioAiNs(0)");
    CGlobal::FlushSettings();
    QSettings ini(g.LoadLocalConfigFilePath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("system/OpenAINS")).toString(), QStringLiteral("0"));
}

TEST_F(AudioPageTest, EnhancementRules)
{
    const QString v = CGlobal::Instance().GetKoMeetingVerCode();
    // An entry applies when its type is 3 and its version list holds the running version; the
    // second text fails on the version.
    const QString mine = QStringLiteral("{\"type\":3,\"versioncode\":[\"%1\"]}").arg(v);
    const QString other = QStringLiteral("{\"type\":3,\"versioncode\":[\"1\"]}");
    auto rules = [](int def, const QString& hide, const QString& special) {
        // The first arg fills %1 with the number, the second fills %2 and %3 together.
        return QStringLiteral("{\"default\":%1,\"hideList\":[%2],\"special\":[%3]}").arg(def).arg(hide, special);
    };
    struct Case {
        const char* name;
        QString json;
        bool userSet;
        int userValue;
        bool result, shown;
        int value; // the enhancement after the parse (-1: not touched)
    };
    // A matching special entry flips the default: one turns 1 into 0, two turn it into 0 and back
    // to 1. In the carried-over case the first entry has a type and no version, the second a
    // version and no type, and the pair still hides the row. A missing part or bad JSON returns
    // false but leaves the row shown, unlike the noise suppression rules.
    const Case cases[] = {
        {"default on", rules(1, other, other), false, 0, true, true, 1},
        {"default off", rules(0, {}, {}), false, 0, true, true, 0},
        {"special toggles", rules(1, {}, mine), false, 0, true, true, 0},
        {"double special toggles back", rules(1, {}, mine + "," + mine), false, 0, true, true, 1},
        {"hidden", rules(1, mine, {}), false, 0, true, false, -1},
        {"hideList type carried over", rules(1, "{\"type\":3},{\"versioncode\":[\"" + v + "\"]}", {}), false, 0, true, false, -1},
        {"other device type", rules(1, "{\"type\":8,\"versioncode\":[\"" + v + "\"]}", {}), false, 0, true, true, 1},
        {"the user's choice wins", rules(1, {}, mine), true, 1, true, true, 1},
        {"no special", QStringLiteral("{\"default\":1,\"hideList\":[]}"), false, 0, false, true, -1},
        {"no default", QStringLiteral("{\"hideList\":[],\"special\":[]}"), false, 0, false, true, -1},
        {"not JSON", QStringLiteral("{"), false, 0, false, true, -1},
    };
    CGlobal& g = CGlobal::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.SetSignalSysCfgAudioEnhancementJson(c.json.toUtf8().constData());
        g.m_bAudioEnhanceStored = c.userSet;
        // -999 is neither 0 nor 1, so the value check passes only if the parse wrote the setting.
        g.m_iOpenAudioEnhance = c.userSet ? c.userValue : -999;
        g.SetIsShowAudioEnhance(false);
        engine->ClearCalls();
        EXPECT_EQ(page->ParseAudioEnhance(), c.result);
        EXPECT_EQ(CGlobal::IsShowAudioEnhance(), c.shown);
        if (c.value >= 0) {
            EXPECT_EQ(g.m_iOpenAudioEnhance, c.value);
            EXPECT_EQ(engine->LastCall("EnableSysAudioEnhance"), c.value ? "EnableSysAudioEnhance(1)" : "EnableSysAudioEnhance(0)");
        } else {
            // LastCall gives an empty text when no such call was noted since ClearCalls: hidden
            // rows and failed parses send nothing.
            EXPECT_EQ(engine->LastCall("EnableSysAudioEnhance"), "");
        }
    }
    // Once the user chose, later rules no longer change the setting.
    g.m_bAudioEnhanceStored = false;
    // With default 1 the box starts on entry 1, so choosing entry 0 below is a real change.
    g.SetSignalSysCfgAudioEnhancementJson(rules(1, {}, {}).toUtf8().constData());
    ASSERT_TRUE(page->ParseAudioEnhance());
    page->show();
    ASSERT_TRUE(page->comboBox_ae->isVisible());
    EXPECT_EQ(page->comboBox_ae->currentIndex(), 1);
    page->comboBox_ae->setCurrentIndex(0);
    EXPECT_TRUE(g.m_bAudioEnhanceStored);
    // The same rules again: their default of 1 no longer applies, because choosing in the box set
    // m_bAudioEnhanceStored.
    g.SetSignalSysCfgAudioEnhancementJson(rules(1, {}, {}).toUtf8().constData());
    EXPECT_TRUE(page->ParseAudioEnhance());
    EXPECT_EQ(g.m_iOpenAudioEnhance, 0);
}

TEST_F(AudioPageTest, SpeakModeIsStoredAndSent)
{
    CGlobal& g = CGlobal::Instance();
    g.m_bAudioEnablePersonal = true;
    page->show();
    // The box runs opposite to the flag: entry 0 is true and sends 1, entry 1 is false and sends
    // 0.
    EXPECT_EQ(page->comboBox_speakMode->currentIndex(), 0);
    engine->ClearCalls();
    page->comboBox_speakMode->setCurrentIndex(1);
    EXPECT_FALSE(g.m_bAudioEnablePersonal);
    EXPECT_EQ(engine->LastCall("SetAudioOption"), "SetAudioOption(4,,0)");
    CGlobal::FlushSettings();
    {
        QSettings ini(g.LoadLocalConfigFilePath(), QSettings::IniFormat);
        EXPECT_EQ(ini.value(QStringLiteral("system/AudioEnablePersonal")).toInt(), 0);
    }
    page->comboBox_speakMode->setCurrentIndex(0);
    EXPECT_EQ(engine->LastCall("SetAudioOption"), "SetAudioOption(4,,1)");
    // Rows stack under the input level, 34 px apart, whatever is hidden.
    EXPECT_FALSE(page->label_ai->isVisible());
    // One step of 34 px below the input level's bottom edge: a label at y 200 with height 20 puts
    // this row at 254. The hidden noise suppression row leaves no gap above it.
    EXPECT_EQ(page->label_speakMode->y(), page->label_inputLevel->y() + page->label_inputLevel->height() + 34);
    EXPECT_EQ(page->comboBox_speakMode->y(), page->label_speakMode->y() - 6);
}

} // namespace
