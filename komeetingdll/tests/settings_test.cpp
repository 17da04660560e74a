// The settings store: conversions, write order, flush at exit, and the local
// settings of sys_swtich_cfg.ini round-tripping through a restart.
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include "komeetingdll/cglobal.h"
#include "testenv.h"
#include "testhooks.h"

namespace {

// Checks how CGlobal loads, converts, orders and persists its settings in one ini file. A test
// puts values into that file with WriteSwitch or through CGlobal's own setters, gets an instance
// from Start(), and then looks at the instance's members or reads the file back. Saves made with
// SaveSetting are queued, so tests that depend on the file call FlushSettings first or check that
// the queue keeps its order. Restart() plays a program restart: it flushes, drops the global state
// and loads again from the same file. The start type is static and has to be set before Start(),
// because loading applies it.
class SettingsTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    QString SwitchFile() const { return ProgramUserData(QStringLiteral("sys_swtich_cfg.ini")); }
    void WriteSwitch(const QString& key, const QVariant& value) const
    {
        WriteProgramIni(QStringLiteral("sys_swtich_cfg.ini"), key, value);
    }
    // Tests go on with the returned reference and leave the one from the earlier Start() alone,
    // since the global state behind it has been reset.
    CGlobal& Restart()
    {
        // Queued writes have to be in the file before the next load. Without the flush, the new
        // instance could read old values.
        CGlobal::FlushSettings();
        komeeting_test::ResetGlobal();
        return Start();
    }
};

// Start() runs with no key seeded, so each value here is what a missing key yields. Tests that
// check a stored value pick one that differs from these.
TEST_F(SettingsTest, EmptyFileLoadsTheKeyDefaults)
{
    CGlobal& g = Start();
    EXPECT_TRUE(g.m_bCameraMirror);
    EXPECT_EQ(g.m_iCameraBeauty, 0);
    EXPECT_EQ(g.m_iStoreMinFreeSpace, 0);
    EXPECT_EQ(g.m_iRemindReceiver, 2);
    EXPECT_TRUE(g.m_bKeepMute);
    EXPECT_TRUE(g.m_bCurKeepMute);
    EXPECT_TRUE(g.m_bOpenVoiceActivate);
    EXPECT_TRUE(g.m_bOpenAutoDownloadUpgrade);
    EXPECT_TRUE(g.m_bFeedBack);
    EXPECT_FALSE(g.m_bMiniOrExit);
    EXPECT_EQ(g.m_iEnterMeetingMode, 2);
    EXPECT_EQ(g.m_iNotMeetingRemind, 1);
    EXPECT_EQ(g.m_iOpenAllShareDesktop, 1);
    EXPECT_TRUE(g.m_bOpenAllowCancelMute);
    EXPECT_FALSE(g.m_bKeepCameraOff);
    // Stays 1 although m_iEnterMeetingMode loads as 2, so loading does not copy one into the
    // other.
    EXPECT_EQ(g.m_iTempEnterMeetingMode, 1) << "not stored: keeps its value before load";
    EXPECT_FALSE(g.m_bOver6Participants);
}

// Each text is stored as a string and read back through the typed getters. A present but odd value
// follows the conversion rules; the caller's default is for a missing key.
TEST_F(SettingsTest, ReadConversions)
{
    CGlobal& g = Start();
    QString f = SwitchFile();
    struct BoolCase {
        const char* text;
        bool value;
    };
    // Empty text, "0" and "false" read as false, with case and surrounding blanks ignored. Other
    // text, even "abc", reads as true.
    const BoolCase bools[] = {{"", false},    {"0", false},  {"false", false}, {" false ", false},
                              {"FALSE", false}, {"abc", true}, {"true", true},   {"1", true}};
    for (const BoolCase& c : bools) {
        WriteSwitch(QStringLiteral("Test/b"), QString::fromLatin1(c.text));
        // The default passed in is the opposite of the expected value, so a getter that fell back
        // to its default would fail here.
        EXPECT_EQ(g.GetSettingBool(f, QStringLiteral("Test/b"), !c.value), c.value) << '"' << c.text << '"';
    }
    struct IntCase {
        const char* text;
        int value;
    };
    // Text that is not a number gives 0 and not the default 99. That includes the empty string and
    // "true".
    const IntCase ints[] = {{"abc", 0}, {"12", 12}, {"-3", -3}, {"true", 0}, {"", 0}};
    for (const IntCase& c : ints) {
        WriteSwitch(QStringLiteral("Test/i"), QString::fromLatin1(c.text));
        EXPECT_EQ(g.GetSettingInt(f, QStringLiteral("Test/i"), 99), c.value) << '"' << c.text << '"';
    }
    // With the key absent, each typed getter hands back the caller's default. GetConfigIni takes
    // none and gives an empty string.
    EXPECT_EQ(g.GetSettingInt(f, QStringLiteral("Test/missing"), 99), 99);
    EXPECT_TRUE(g.GetSettingBool(f, QStringLiteral("Test/missing"), true));
    EXPECT_EQ(g.GetSettingStr(f, QStringLiteral("Test/missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(g.GetConfigIni(f, QStringLiteral("Test/missing")), "");
}

// The loop posts 0 to 299 under one key. The last one made has to win, so any smaller number in
// the file means that a write was lost or overtaken.
TEST_F(SettingsTest, WritesOfOneKeyLandInTheOrderTheyWereMade)
{
    CGlobal& g = Start();
    QString f = SwitchFile();
    for (int i = 0; i < 300; ++i)
        g.SaveSetting(f, QStringLiteral("Order/value"), i);
    EXPECT_EQ(ReadIni(f, QStringLiteral("Order/value")).toInt(), 299);
}

// SetConfigIni writes at once while up to 50 queued saves of the same key may still be waiting. If
// it did not wait for them, a late "async" would overwrite "sync".
TEST_F(SettingsTest, SynchronousWriteLandsAfterPendingWrites)
{
    CGlobal& g = Start();
    QString f = SwitchFile();
    for (int i = 0; i < 50; ++i)
        g.SaveSetting(f, QStringLiteral("Order/mixed"), QStringLiteral("async"));
    g.SetConfigIni(f, QStringLiteral("Order/mixed"), QStringLiteral("sync"));
    // The value is read both through a separate QSettings and through GetConfigIni, and the two
    // have to agree.
    QSettings ini(f, QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Order/mixed")).toString(), QStringLiteral("sync"));
    EXPECT_EQ(g.GetConfigIni(f, QStringLiteral("Order/mixed")), "sync");
}

// This needs a real process, because the flush under test happens while the process ends. The
// child posts its values and returns from main without flushing.
TEST_F(SettingsTest, PendingWritesAreFlushedAtProcessExit)
{
    km::test::TempDir dir;
    const std::string file = dir.file("exit.ini");
    km::test::ChildProcess child(km::test::binDir() + "/komeetingdll_settings_child", {file, "400"});
    ASSERT_TRUE(child.started());
    // The child exits with 2 when arguments are missing, so 0 shows that it got as far as posting.
    // Waiting here also ensures that the file is read after the child has ended.
    ASSERT_EQ(child.wait(30000), 0);
    QSettings ini(QString::fromStdString(file), QSettings::IniFormat);
    // A count of 400 makes the child post 0 to 399, so 399 is the final write.
    EXPECT_EQ(ini.value(QStringLiteral("Exit/value")).toInt(), 399);
}

// The values differ from the defaults wherever the empty-file test pins one, such as mode 5
// against 2, so a setting that was not stored shows up after the restart. Setters with no
// SaveLocal call after them, such as SetMiniOrExit, have to store the value themselves.
TEST_F(SettingsTest, LocalSettingsRoundTripThroughARestart)
{
    CGlobal& g = Start();
    g.SetMiniOrExit(true);
    g.SetFeedBackEnable(false);
    g.SetPicInPicHide(true);
    g.SetEnable1080(true);
    g.SetAudioRealInputID(QStringLiteral("mic-7"));
    g.SetAudioRealOutputID(QStringLiteral("spk-3"));
    // Assigning a member changes memory alone; the SaveLocal call that follows is what stores it.
    g.m_bOpenVoiceActivate = false;
    g.SaveLocalGeneralVoiceActivate();
    g.m_bEchoCancel = false;
    g.SaveLocalGeneralEchoCancel();
    g.SetEnterMeetingMode(5);
    g.SetOpenMeetingTips(false);
    g.SetRemindReceiver(1);
    g.SetNotMeetingRemind(0);
    g.SetOpenAllowCancelMute(false);
    g.SetOpenAllShareDesktop(0);
    g.SaveLocalMeetingConfig();
    g.SetAudioInput(QStringLiteral("Mic A"));
    g.SaveLocalAudioInput();
    g.SetAudioOutput(QStringLiteral("Speaker B"));
    g.SaveLocalAudioOutput();
    g.m_iAudioAlgorithm = 4;
    g.SaveLocalAudioConfig();
    g.m_qstrSelectCameraID = QStringLiteral("cam-1");
    g.m_qstrVCDShareDevID = QStringLiteral("vcd-2");
    g.SetCameraMirror(false);
    g.SetCameraBeauty(35);
    g.SaveLocalVideoConfig();
    g.SetStoreDirectory(QStringLiteral("/data/store"));
    g.SetStoreDelHistory(1);
    g.SetStoreMinFreeSpace(2048);
    g.SaveLocalStoreConfig();
    // The current choice is set before the kept one, because the keep setters store the current
    // choice, as the mute test shows.
    g.SetCurKeepCameraOff(true);
    g.SetKeepCameraOff(true);

    CGlobal& r = Restart();
    EXPECT_TRUE(r.m_bMiniOrExit);
    EXPECT_FALSE(r.m_bFeedBack);
    EXPECT_TRUE(r.m_bPicInPicHide);
    EXPECT_TRUE(r.m_bEnable1080);
    EXPECT_FALSE(r.m_bOpenVoiceActivate);
    EXPECT_FALSE(r.m_bEchoCancel);
    EXPECT_EQ(r.GetAudioRealInputID(), QStringLiteral("mic-7"));
    EXPECT_EQ(r.GetAudioRealOutputID(), QStringLiteral("spk-3"));
    EXPECT_EQ(r.GetEnterMeetingMode(), 5);
    EXPECT_FALSE(r.IsOpenMeetingTips());
    EXPECT_EQ(r.GetRemindReceiver(), 1);
    EXPECT_EQ(r.GetNotMeetingRemind(), 0);
    EXPECT_FALSE(r.IsOpenAllowCancelMute());
    EXPECT_EQ(r.GetOpenAllShareDesktop(), 0);
    EXPECT_EQ(r.GetAudioInput(), QStringLiteral("Mic A"));
    EXPECT_EQ(r.GetAudioOutput(), QStringLiteral("Speaker B"));
    EXPECT_EQ(r.m_iAudioAlgorithm, 4);
    EXPECT_EQ(r.m_qstrSelectCameraID, QStringLiteral("cam-1"));
    EXPECT_EQ(r.m_qstrVCDShareDevID, QStringLiteral("vcd-2"));
    EXPECT_FALSE(r.GetCameraMirror());
    EXPECT_EQ(r.GetCameraBeauty(), 35);
    EXPECT_EQ(r.GetStoreDirectory(), QStringLiteral("/data/store"));
    EXPECT_TRUE(r.GetStoreDelHistory());
    EXPECT_EQ(r.GetStoreMinFreeSpace(), 2048);
    EXPECT_TRUE(r.IsKeepCameraOff());
    EXPECT_TRUE(r.IsCurKeepCameraOff());
}

// SetKeepMute(true) stores the current choice, here false, and not its own argument. The order
// matters: the current choice must be set first, and the restart then loads false.
TEST_F(SettingsTest, KeepMuteWritesTheCurrentChoice)
{
    CGlobal& g = Start();
    g.SetCurKeepMute(false);
    g.SetKeepMute(true);
    EXPECT_EQ(ReadIni(SwitchFile(), QStringLiteral("Switch/Mic")).toString(), QStringLiteral("false"));
    EXPECT_FALSE(Restart().IsKeepMute());
}

TEST_F(SettingsTest, StartTypeForcesVoiceActivation)
{
    // A missing key loads as true, so false has to be stored first for the forced value to be
    // visible.
    WriteSwitch(QStringLiteral("SysGeneral/VoiceActivate"), false);
    EXPECT_FALSE(Start().IsOpenVoiceActivate());
    komeeting_test::ResetGlobal();
    // Set between the reset and Start(), so that the next load sees it. The stored false is then
    // overridden.
    CGlobal::m_startType = 1;
    CGlobal& g = Start();
    EXPECT_TRUE(g.IsOpenVoiceActivate());
}

// With start type 1 the stored true is ignored on load, and the setter has no effect either.
TEST_F(SettingsTest, ChatAppMeetingHasNoDualScreen)
{
    WriteSwitch(QStringLiteral("SysGeneral/DoubleScreenMode"), true);
    EXPECT_TRUE(Start().m_bDoubleScreenMode);
    komeeting_test::ResetGlobal();
    // The chat app's user data folder is a copy of the program's.
    CGlobal::m_startType = 1;
    CGlobal& g = Start();
    EXPECT_FALSE(g.m_bDoubleScreenMode);
    g.SetDoubleScreenMode(true);
    EXPECT_FALSE(g.m_bDoubleScreenMode);
}

// Values above 2 become 2, so 7 gives 2, while lower values pass unchanged, even -1. Code that
// reads the value has to cope with negatives.
TEST_F(SettingsTest, RemindReceiverIsClampedAboveOnly)
{
    CGlobal& g = Start();
    const int cases[][2] = {{7, 2}, {3, 2}, {2, 2}, {1, 1}, {-1, -1}};
    for (const auto& c : cases) {
        g.SetRemindReceiver(c[0]);
        EXPECT_EQ(g.GetRemindReceiver(), c[1]) << c[0];
    }
}

TEST_F(SettingsTest, StartMeetingSwitchesAndPassword)
{
    CGlobal& g = Start();
    EXPECT_TRUE(g.GetStartMicSet()) << "missing reads as on";
    // These start switches use another rule than GetSettingBool: "abc" counts as off here, but as
    // true there.
    WriteSwitch(QStringLiteral("StartMeeting/IsOpenMic"), QStringLiteral("abc"));
    EXPECT_FALSE(g.GetStartMicSet());
    g.SaveStartCamSet(false);
    CGlobal::FlushSettings();
    EXPECT_FALSE(g.GetStartCamSet());
    // This switch is stored as "0", whereas the mute choice is stored as the text "false".
    EXPECT_EQ(ReadIni(SwitchFile(), QStringLiteral("StartMeeting/IsOpenCam")).toString(), QStringLiteral("0"));

    g.SaveLocalStartPwd(QStringLiteral("secret-123"));
    CGlobal::FlushSettings();
    // The raw bytes are searched, so the password would be found under any key.
    QFile raw(SwitchFile());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("secret-123")) << "the password is not stored in the clear";
    EXPECT_EQ(g.GetLocalStartPwd(), QStringLiteral("secret-123"));

    // A value that was not written in the protected form has to come back unchanged, or existing
    // files would lose their password.
    WriteSwitch(QStringLiteral("StartMeeting/password"), QStringLiteral("plain-old"));
    EXPECT_EQ(g.GetLocalStartPwd(), QStringLiteral("plain-old")) << "earlier builds stored it in the clear";
}

// The first load fixes the restore camera as Cam One. A later load updates the selected camera to
// Cam Two but leaves the restore value, and the reset writes Cam One back to the file.
TEST_F(SettingsTest, RestoreCameraIsFixedByTheFirstLoad)
{
    WriteSwitch(QStringLiteral("Video/SelectCamera"), QStringLiteral("Cam One"));
    CGlobal& g = Start();
    EXPECT_EQ(g.m_qstrRestoreCamera, QStringLiteral("Cam One"));
    WriteSwitch(QStringLiteral("Video/SelectCamera"), QStringLiteral("Cam Two"));
    g.LoadLocalVideoSelectCamera();
    EXPECT_EQ(g.m_qstrSelectCamera, QStringLiteral("Cam Two"));
    EXPECT_EQ(g.m_qstrRestoreCamera, QStringLiteral("Cam One"));
    g.ResetLocalVideoSelectCamera();
    EXPECT_EQ(ReadIni(SwitchFile(), QStringLiteral("Video/SelectCamera")).toString(), QStringLiteral("Cam One"));
}

TEST_F(SettingsTest, NonNumericNumbersLoadAsZero)
{
    WriteSwitch(QStringLiteral("Store/MinFreeSpace"), QStringLiteral("abc"));
    // Digits after a letter are not picked out: "x1" gives 0, not 1.
    WriteSwitch(QStringLiteral("Video/CameraBeauty"), QStringLiteral("x1"));
    CGlobal& g = Start();
    EXPECT_EQ(g.GetStoreMinFreeSpace(), 0);
    EXPECT_EQ(g.GetCameraBeauty(), 0);
}

TEST_F(SettingsTest, AssistantUrlAndServiceIdentity)
{
    CGlobal& g = Start();
    g.SaveLocalAssistantUrl(QStringLiteral("wss://assist.example/ws"));
    CGlobal::FlushSettings();
    EXPECT_EQ(g.LoadLocalAssistantUrl(), QStringLiteral("wss://assist.example/ws"));
    WriteSwitch(QStringLiteral("SysGeneral/AudioServiceID"), QStringLiteral("svc-1"));
    WriteSwitch(QStringLiteral("SysGeneral/AudioServiceKey"), QStringLiteral("legacy-plain"));
    EXPECT_EQ(g.LoadCfgAudioServiceID(), QStringLiteral("svc-1"));
    EXPECT_EQ(g.LoadCfgAudioServiceKey(), QStringLiteral("legacy-plain"));
    // Loading the key also leaves it in this member as a std::string. A key stored as plain text
    // comes through unchanged in both places.
    EXPECT_EQ(g.m_strAudioServiceKey, "legacy-plain");
}

} // namespace
