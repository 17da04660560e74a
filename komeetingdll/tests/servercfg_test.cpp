// The server configuration cache in sys_cfg.ini, its protected keys and the
// per-account values beside it.
#include <QFile>

#include <gtest/gtest.h>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "testenv.h"
#include "testhooks.h"
#include "accountfakelib.h"

namespace {

// Lets a test write through one global state and read back either from the file or from a state
// made anew. A value that must be seen at start-up has to be in the file before Start is called.
class ServerCfgTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    QString SysFile() const { return ProgramUserData(QStringLiteral("sys_cfg.ini")); }
    // The spelling of the name is the one on disk and has to stay as it is, or the test would look
    // at another file.
    QString SwitchFile() const { return ProgramUserData(QStringLiteral("sys_swtich_cfg.ini")); }
    // Gives the bytes as stored, without the decoding a getter does, so a test can look for text
    // that must not appear there. Settings are flushed first, since a value still waiting to be
    // written would be missing.
    QByteArray RawSysFile() const
    {
        CGlobal::FlushSettings();
        QFile f(SysFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Flushing comes before the reset so that the new state finds the earlier values in the file.
    // References taken from an earlier Start are dangling afterwards; use the returned one.
    CGlobal& Restart()
    {
        CGlobal::FlushSettings();
        komeeting_test::ResetGlobal();
        return Start();
    }

};

// Sets every item to a value of its own, so that two setters sharing a key or two getters mixed up
// would show. The checks run on a restarted state, which proves that the values came from the file
// and not from memory.
TEST_F(ServerCfgTest, EveryItemRoundTripsThroughTheFile)
{
    CGlobal& g = Start();
    // Larger than 4294967295, so a version cut to 32 bits anywhere on the way would not come back
    // equal.
    g.SetSignalSysCfgLastVersion(9876543210LL);
    g.SetSignalSysCfgMaxMembers(300);
    g.SetSignalSysCfgInvitationUrl("https://invite.example/j/");
    g.SetSignalSysCfgTipAskService("请联系客服");
    g.SetSignalSysCfgMSSpeechRegion(QStringLiteral("eastasia"));
    g.SetSignalSysCfgMSSpeechKey(QStringLiteral("speech-key-1"));
    g.SetSignalSysCfgMSTranslatorUrl(QStringLiteral("https://tr.example"));
    g.SetSignalSysCfgMSTranslatorKey(QStringLiteral("translator-key-2"));
    g.SetSignalSysCfgMSTranslatorRegion(QStringLiteral("westus"));
    g.SetSignalSysCfgPrivateRoomRangeJson(QStringLiteral(R"([{"f":1,"t":2}])"));
    g.SetSignalSysCfgPrivateShareCodeJson(QStringLiteral("xyz"));
    g.SetSignalSysCfgServerReortInterval(30);
    g.SetSignalSysCfgReconnectTimeout(60);
    g.SetSignalSysCfgHeartbeatTime(15);
    g.SetSignalSysCfQosHeartbeatTime(5);
    g.SetSignalSysCfQosReportTimes(3);
    g.SetSignalSysCfgSelectRoomRangeTips(R"({"zh":"范围","en":"range"})");
    g.SetSignalSysCfgUseRandomMeetingID("1");
    g.SetSignalSysCfgPwdLimit("6");
    g.SetSignalSysCfgKoChatAppid("app-9");
    g.SetSignalSysCfgKoChatAppUrl("https://chat.example");
    g.SetSignalSysCfgAudioEnhancementJson(R"([{"type":3}])");
    g.SetEnableMeetingMinutes(1);

    // Taken before the restart, while the two service keys have just been written; the getters
    // further down show that the same keys are still readable through the state.
    const QByteArray raw = RawSysFile();
    EXPECT_FALSE(raw.contains("speech-key-1")) << "service keys are stored protected";
    EXPECT_FALSE(raw.contains("translator-key-2"));

    CGlobal& r = Restart();
    EXPECT_EQ(r.GetSignalSysCfgLastVersion(), 9876543210LL);
    EXPECT_EQ(r.GetSignalSysCfgMaxMembers(), 300);
    EXPECT_EQ(r.GetSignalSysCfgInvitationUrl(), QStringLiteral("https://invite.example/j/"));
    EXPECT_EQ(r.GetSignalSysCfgTipAskService(), QStringLiteral("请联系客服"));
    EXPECT_EQ(r.GetSignalSysCfgMSSpeechRegion(), QStringLiteral("eastasia"));
    EXPECT_EQ(r.GetSignalSysCfgMSSpeechKey(), QStringLiteral("speech-key-1"));
    EXPECT_EQ(r.GetSignalSysCfgMSTranslatorUrl(), QStringLiteral("https://tr.example"));
    EXPECT_EQ(r.GetSignalSysCfgMSTranslatorKey(), QStringLiteral("translator-key-2"));
    EXPECT_EQ(r.GetSignalSysCfgMSTranslatorRegion(), QStringLiteral("westus"));
    EXPECT_EQ(r.GetSignalSysCfgPrivateRoomRangeJson(), QStringLiteral(R"([{"f":1,"t":2}])"));
    EXPECT_EQ(r.GetSignalSysCfgPrivateShareCodeJson(), QStringLiteral("xyz"));
    EXPECT_EQ(r.GetSignlaSysCfgServerReortInterval(), 30);
    EXPECT_EQ(r.GetSignalSysCfgReconnectTimeout(), 60);
    EXPECT_EQ(r.GetSignalSysCfgHeartbeatTime(), 15);
    EXPECT_EQ(r.GetSignalSysCfgQosHeartbeatTime(), 5);
    EXPECT_EQ(r.GetSignalSysCfgQosReportTimes(), 3);
    // The stored JSON holds a text for each language; the argument true picks the "zh" one.
    EXPECT_EQ(r.GetSignalSysCfgSelectRoomRangeTips(true), QStringLiteral("范围"));
    EXPECT_EQ(r.GetSignalSysCfgUseRandomMeetingID(), QStringLiteral("1"));
    EXPECT_EQ(r.GetSignalSysCfgPwdLimit(), QStringLiteral("6"));
    EXPECT_EQ(r.GetSignalSysCfgKoChatAppid(), QStringLiteral("app-9"));
    EXPECT_EQ(r.GetSignalSysCfgKoChatAppUrl(), QStringLiteral("https://chat.example"));
    EXPECT_EQ(r.GetSignalSysCfgAudioEnhancementJson(), R"([{"type":3}])");
    // Set as the number 1 but checked in the file itself, where it is the text "1".
    EXPECT_EQ(ReadIni(SysFile(), QStringLiteral("signal/meetingminutes")).toString(), QStringLiteral("1"));
}

// A value stored without protection must come back as it is and not be lost or garbled by the
// decoding.
TEST_F(ServerCfgTest, PlainKeysOfEarlierBuildsAreReadUnchanged)
{
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("signal/msspeechkey"), QStringLiteral("plainkey"));
    EXPECT_EQ(Start().GetSignalSysCfgMSSpeechKey(), QStringLiteral("plainkey"));
}

// The whole text has to be a number: "12x" gives 0 and not 12, just like an empty text and "abc".
TEST_F(ServerCfgTest, LastVersionParsing)
{
    const char* stored[] = {"", "abc", "12x"};
    for (const char* s : stored) {
        // Resets before writing, so that Start loads the new text and does not go on with the
        // value from the previous round.
        komeeting_test::ResetGlobal();
        WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("signal/lastver2"), QString::fromLatin1(s));
        EXPECT_EQ(Start().GetSignalSysCfgLastVersion(), 0) << s;
    }
    // The state already holds 0 here, read from "12x", yet the setter must still replace the bad
    // text in the file with "0".
    CGlobal::Instance().SetSignalSysCfgLastVersion(0);
    EXPECT_EQ(ReadIni(SysFile(), QStringLiteral("signal/lastver2")).toString(), QStringLiteral("0"));
}

// A rule applies when both the device type and the version code match. Type 3 with 3040105 in its
// list turns the report on; type 8 with the same version does not.
TEST_F(ServerCfgTest, LogReportRules)
{
    CGlobal& g = Start(); // device type 3, version code 3040105
    const QString matching = QStringLiteral(R"([{"type":3,"versioncode":["3040100","3040105"]}])");
    const QString otherType = QStringLiteral(R"([{"type":8,"versioncode":["3040105"]}])");
    g.SetSignalSysCfgAutoLogReportJson(matching);
    EXPECT_TRUE(g.IsExitMeetingAutoLogReport());
    EXPECT_EQ(g.GetSignalSysCfgAutoLogReportJson(), matching);

    // Neither the flag, the text in memory nor the text in the file may change, so a broken answer
    // from the server leaves the last good rule in force.
    g.SetSignalSysCfgAutoLogReportJson(QStringLiteral("{not json"));
    EXPECT_TRUE(g.IsExitMeetingAutoLogReport()) << "a text that does not parse changes nothing";
    EXPECT_EQ(g.GetSignalSysCfgAutoLogReportJson(), matching);
    EXPECT_EQ(ReadIni(SysFile(), QStringLiteral("signal/autoreportlog")).toString(), matching);

    // True says that the text was parsed, not that a rule matched; the flag, now off, tells the
    // latter.
    EXPECT_TRUE(g.ParseSignalSysCfgAutoLogReport(otherType));
    EXPECT_FALSE(g.IsExitMeetingAutoLogReport());
}

// The two setters treat an empty text in opposite ways: for the room range it means no news and
// "[]" stays, for the share codes it clears the stored value. Note that "[]" is itself not empty.
TEST_F(ServerCfgTest, EmptyRoomRangeIsIgnoredButEmptyShareCodesAreStored)
{
    CGlobal& g = Start();
    g.SetSignalSysCfgPrivateRoomRangeJson(QStringLiteral("[]"));
    g.SetSignalSysCfgPrivateRoomRangeJson(QString());
    EXPECT_EQ(g.GetSignalSysCfgPrivateRoomRangeJson(), QStringLiteral("[]"));
    EXPECT_EQ(ReadIni(SysFile(), QStringLiteral("signal/privateroomrange")).toString(), QStringLiteral("[]"));
    g.SetSignalSysCfgPrivateShareCodeJson(QStringLiteral("abc"));
    g.SetSignalSysCfgPrivateShareCodeJson(QString());
    EXPECT_TRUE(g.GetSignalSysCfgPrivateShareCodeJson().isEmpty());
    EXPECT_TRUE(ReadIni(SysFile(), QStringLiteral("signal/PrivateShareCode")).toString().isEmpty());
}

// The customer number is part of the key, so a flag set for one customer does not apply to
// another.
TEST_F(ServerCfgTest, AccountSecurityFlagsAreKeptPerCustomer)
{
    CGlobal& g = Start();
    g.SetForbidScreenShot(true, QStringLiteral("123456"));
    EXPECT_EQ(ReadIni(SysFile(), QStringLiteral("signal/ForbidScreenShot_123456")).toString(), QStringLiteral("1"));
    // Loading also replaces the flag in memory: it was true for 123456, and after loading 999,
    // which has nothing stored, the plain getter says false.
    EXPECT_FALSE(g.LoadForbidScreenShot(QStringLiteral("999")));
    EXPECT_FALSE(g.GetForbidScreenShot());
    EXPECT_TRUE(g.LoadForbidScreenShot(QStringLiteral("123456")));

    g.SetShareWatermark(true, QStringLiteral("7"));
    g.SetJoinCloseCamera(true, QStringLiteral("7"));
    CGlobal::FlushSettings();
    EXPECT_TRUE(g.LoadShareWatermark(QStringLiteral("7")));
    EXPECT_TRUE(g.LoadJoinCloseCamera(QStringLiteral("7")));
    EXPECT_TRUE(g.GetJoinCloseCamera());
    // The flag loaded for customer 7 is still on; only the start type makes the getter say false.
    // Being static, the type outlives this test and has to be put back to 0.
    CGlobal::m_startType = 1;
    EXPECT_FALSE(g.GetJoinCloseCamera()) << "never for the chat app";
    CGlobal::m_startType = 0;
}

// At start no customer is known yet, so the keys carry no suffix. The first one is also spelled
// differently from the key with a customer number, and both spellings must be kept. The value "2"
// counts as on, "0" as off.
TEST_F(ServerCfgTest, StartUpFlagsUseTheUnsuffixedKeys)
{
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("signal/ForbidSceenShot"), QStringLiteral("1"));
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("signal/JoinCloseCamera"), QStringLiteral("2"));
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("signal/ShareWatermark"), QStringLiteral("0"));
    CGlobal& g = Start();
    EXPECT_TRUE(g.GetForbidScreenShot());
    EXPECT_TRUE(g.GetJoinCloseCamera());
    EXPECT_FALSE(g.GetShareWatermark());
}

// The second setter must not write back or drop the first one's key, so both are read after the
// two calls.
TEST_F(ServerCfgTest, SettersTouchOnlyTheirOwnKey)
{
    CGlobal& g = Start();
    g.SetSignalSysCfgKoChatAppid("app-1");
    g.SetSignalSysCfgPwdLimit("8");
    EXPECT_EQ(ReadIni(SysFile(), QStringLiteral("signal/KoChatAppID")).toString(), QStringLiteral("app-1"));
    EXPECT_EQ(ReadIni(SysFile(), QStringLiteral("signal/PwdLimit")).toString(), QStringLiteral("8"));
}

// Without a saved range the cloud type decides: 2 gives 1, and 1 gives 0. The type is asked for at
// each load, as the change takes effect without a restart. Once 3 is saved it wins, although the
// type is still 1. The key's last part means "not logged in".
TEST_F(ServerCfgTest, MeetingRangeDefaultFollowsTheCloudType)
{
    CGlobal& g = Start();
    FakeAccountLibrary fake;
    fake.Install();
    fake.userCloudType = 2;
    EXPECT_EQ(g.LoadLocalMeetingRange(), 1);
    fake.userCloudType = 1;
    EXPECT_EQ(g.LoadLocalMeetingRange(), 0);
    g.SaveLocalMeetingRange(3);
    EXPECT_EQ(g.LoadLocalMeetingRange(), 3);
    EXPECT_EQ(ReadIni(SysFile(), QStringLiteral("MeetingRang/未登录")).toInt(), 3);
}

// Each field is taken on its own: the second text has an id but no key, so the id becomes sid-2
// while skey-1 stays. Text that is not JSON changes neither.
TEST_F(ServerCfgTest, TranslationServiceIdentity)
{
    CGlobal& g = Start();
    g.SaveCfgTranslationServiceInfo(R"({"serviceId":"sid-1","serviceKey":"skey-1"})");
    CGlobal::FlushSettings();
    EXPECT_EQ(g.LoadCfgAudioServiceID(), QStringLiteral("sid-1"));
    EXPECT_EQ(g.LoadCfgAudioServiceKey(), QStringLiteral("skey-1"));
    // Read from the file itself, as the getter would return the key in plain form and could not
    // show that it is stored protected.
    QFile raw(SwitchFile());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("skey-1"));

    g.SaveCfgTranslationServiceInfo(R"({"serviceId":"sid-2"})");
    g.SaveCfgTranslationServiceInfo("not json");
    CGlobal::FlushSettings();
    EXPECT_EQ(g.LoadCfgAudioServiceID(), QStringLiteral("sid-2"));
    EXPECT_EQ(g.LoadCfgAudioServiceKey(), QStringLiteral("skey-1"));
}

// Both values are first read with nothing saved, which pins their defaults: "2" for the rule and
// false for the switch.
TEST_F(ServerCfgTest, UpgradeRuleAndOrganisationSwitch)
{
    CGlobal& g = Start();
    EXPECT_EQ(g.LoadMacUpgradeRule(), QStringLiteral("2"));
    g.SaveMacUpgradeRule(QStringLiteral("0"));
    CGlobal::FlushSettings();
    EXPECT_EQ(g.LoadMacUpgradeRule(), QStringLiteral("0"));
    EXPECT_FALSE(g.LoadAllowOtherOrganizationJoin());
    g.SetIsAllowOtherOrganizationJoin(true);
    g.SaveAllowOtherOrganizationJoin();
    // Setting changes memory and saving writes it out. Turning the switch off again after the save
    // means that the true read below can come only from the file.
    g.SetIsAllowOtherOrganizationJoin(false);
    CGlobal::FlushSettings();
    EXPECT_TRUE(g.LoadAllowOtherOrganizationJoin());
}

} // namespace
