// The server system configuration: fetch through the web API (local cloud),
// hand-over to CGlobal and its cache file, adapter delivery and the cache
// reload after a failed fetch.
#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>

#include <KoMeetingApi/KoMeetingApi.h>
#include <localcloud/localcloudscript.h>

#include <cstring>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/handlesdksignal.h"
#include "komeetingdll/sdksignal.h"
#include "komeetingdll/sharemanager.h"
#include "signal_fixture.h"
#include "testhooks.h"

namespace {

// Follows the server configuration from its source into h->m_sysConfig and on into CGlobal and its
// ini file. StartCloud() and FailFetches() decide how the local cloud answers GetSysConfig2(),
// whose first argument asks for an asynchronous fetch and whose second for the full configuration
// instead of an incremental one. A successful fetch fills the record at once, but its store into
// CGlobal has to be awaited with WaitForSysConfigStore() before the cache is read.
// HandleGetSysConfig() is the other way in, for a record delivered by the adapter. A failed fetch
// falls back on the values CGlobal has cached.
class SysConfigTest : public SignalTest {
protected:
    void SetUp() override
    {
        SignalTest::SetUp();
        // Record and flag are blanked, so a value or a success seen later was produced by the test
        // itself.
        std::memset(&h->m_sysConfig, 0, sizeof(h->m_sysConfig));
        h->m_bSysConfigReceived = false;
    }
    void TearDown() override
    {
        // A store started by the test may still be running. Waiting for it before the flush gets
        // its writes to disk and keeps them from landing in the next test.
        komeeting_test::WaitForSysConfigStore();
        CGlobal::FlushSettings();
        m_script.reset();
        // The asynchronous test registers h as the handler; it is taken out again before the base
        // fixture is torn down.
        HandleSDKSignal::GetInstance()->SetHandlers(nullptr);
        SignalTest::TearDown();
    }
    // Stores the configuration the local cloud answers with.
    void StartCloud(const Json::Value& config)
    {
        // A failed ASSERT in a helper leaves the helper but not the calling test, which then goes
        // on without a configuration in place.
        ASSERT_TRUE(m_script.ok());
        ASSERT_TRUE(m_script.put("config", "sys", config));
    }
    // Every configuration fetch fails at the transport.
    void FailFetches()
    {
        Json::Value injection;
        injection["path"] = "/meeting/getSysConfiguration";
        injection["fail"] = true;
        // A count of -1 keeps the failure in force for later fetches too; a test that wants a good
        // answer afterwards has to call m_script.reset() first.
        injection["times"] = -1;
        ASSERT_TRUE(m_script.inject(injection));
    }
    QString SysCfgValue(const char* key)
    {
        // The file is read through a QSettings object of its own, so pending writes must be
        // flushed first. A key that is absent reads as an empty string.
        CGlobal::FlushSettings();
        QSettings ini(CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/sys_cfg.ini"),
                      QSettings::IniFormat);
        return ini.value(QString::fromLatin1(key)).toString();
    }

    localcloud::LocalCloudScript m_script;
};

// Builds a complete answer with recognisable values, so that a field that is lost or mixed up
// shows in the checks. The two keys are Base64 text, as the getters of h expect. There is no
// assistant_url in it; the test for that field adds it.
Json::Value FullConfig()
{
    Json::Value c;
    c["last_version"] = 42;
    c["reconnect_timeout"] = 30;
    c["service_report_interval"] = 7;
    c["max_members"] = 300;
    c["app_heartbeat_time"] = 9;
    c["invitation_url"] = "https://invite.example.invalid/j";
    c["tips_ask_service"] = "ask us";
    c["feedback_issues"] = "卡顿;无声";
    c["pwd_limit"] = "6";
    c["ms_speech_region"] = "eastasia";
    c["ms_speech_key"] = "c3ObPEKtZQDuF4VwoU=="; // "speech-secret"
    c["ms_translator_url"] = "https://translate.example.invalid";
    c["ms_translator_key"] = "dHAmxpLov6AlewR8"; // "trans-secret"
    c["ms_translator_region"] = "westeurope";
    c["select_roomrange_tips"] = R"({"zh":"选择","en":"pick"})";
    c["mac_upgrade"] = "1";
    c["use_random_meeting_id"] = "1";
    c["kochat_app_id"] = "chat-1";
    return c;
}

// A key exists in three forms here: h returns it decoded, CGlobal returns it as received, and the
// ini file holds it protected. The test checks all three for the speech key and then makes sure
// that neither readable form of either key reached the log.
TEST_F(SysConfigTest, FreshFetchFillsRecordAndCacheWithoutLoggingKeys)
{
    StartCloud(FullConfig());
    // The cloud hands each signed-in caller a speech pass of its own; this
    // fetch is answered with the configuration's key as it stands.
    Json::Value speechKey;
    speechKey["path"] = "/meeting/getSysConfiguration";
    // The injected data names just this field; the other values checked below still come from the
    // configuration given to StartCloud().
    speechKey["data"]["ms_speech_key"] = FullConfig()["ms_speech_key"];
    ASSERT_TRUE(m_script.inject(speechKey));
    // A QSignalSpy records nothing emitted before it was built, so it has to exist before the
    // fetch.
    QSignalSpy feedback(&CGlobal::Instance(), &CGlobal::notifySetFeedBackConfig);
    LogCapture log;

    ASSERT_TRUE(h->GetSysConfig2(false, true));
    EXPECT_TRUE(h->IsGetSysConfigSuccess());
    EXPECT_EQ(h->m_sysConfig.last_version, 42);
    EXPECT_EQ(h->m_sysConfig.max_members, 300);
    EXPECT_EQ(h->m_sysConfig.reconnect_timeout, 30);
    EXPECT_EQ(h->GetSysConfigTip(), "ask us");
    EXPECT_EQ(h->GetMacUpgradeType(), "1");
    EXPECT_EQ(h->GetSysConfigInvitationUrl(), "https://invite.example.invalid/j");
    // Decoded from the Base64 text in the record, while CGlobal is expected to return the
    // undecoded text further down.
    EXPECT_EQ(h->GetSpeechKey(), "speech-secret");
    EXPECT_EQ(h->GetTranslaterKey(), "trans-secret");
    EXPECT_EQ(h->GetSpeechRegion(), "eastasia");
    EXPECT_EQ(h->GetTranslaterUrl(), "https://translate.example.invalid");
    EXPECT_EQ(h->GetTranslateRegion(), "westeurope");
    ASSERT_EQ(feedback.count(), 1);
    EXPECT_EQ(feedback.at(0).at(0).toString(), QStringLiteral("feedback_issues"));
    EXPECT_EQ(feedback.at(0).at(1).toString(), QString::fromUtf8("卡顿;无声"));

    // The record in h is ready when GetSysConfig2() returns, but the cache and the file are not
    // certain to be until this wait is over.
    komeeting_test::WaitForSysConfigStore();
    CGlobal& g = CGlobal::Instance();
    EXPECT_EQ(g.GetSignalSysCfgLastVersion(), 42);
    EXPECT_EQ(g.GetSignalSysCfgMaxMembers(), 300);
    EXPECT_EQ(g.GetSignalSysCfgHeartbeatTime(), 9);
    EXPECT_EQ(g.GetSignalSysCfgPwdLimit(), QStringLiteral("6"));
    EXPECT_EQ(g.GetSignalSysCfgKoChatAppid(), QStringLiteral("chat-1"));
    EXPECT_EQ(g.LoadMacUpgradeRule(), QStringLiteral("1"));
    EXPECT_EQ(SysCfgValue("signal/lastver2"), QStringLiteral("42"));
    EXPECT_EQ(SysCfgValue("signal/mstranlatorurl"), QStringLiteral("https://translate.example.invalid"));
    // The keys are kept protected on disk and served in their received form.
    const QString storedKey = SysCfgValue("signal/msspeechkey");
    // Checked first because an empty value would also pass the contains() test below without
    // proving any protection.
    EXPECT_FALSE(storedKey.isEmpty());
    EXPECT_FALSE(storedKey.contains(QStringLiteral("c3ObPEKtZQDuF4VwoU==")));
    EXPECT_EQ(g.GetSignalSysCfgMSSpeechKey(), QStringLiteral("c3ObPEKtZQDuF4VwoU=="));

    for (const char* secret : {"speech-secret", "trans-secret", "c3ObPEKtZQDuF4VwoU==", "dHAmxpLov6AlewR8"})
        EXPECT_FALSE(log.Contains(secret)) << secret;
}

// The request body tells the server which version the client holds. A full fetch sends 0 whatever
// is cached, and an incremental one sends the cached version, here 41.
TEST_F(SysConfigTest, FullFetchAsksForEverythingWhileIncrementalNamesTheCachedVersion)
{
    Json::Value c = FullConfig();
    StartCloud(c);
    CGlobal::Instance().SetSignalSysCfgLastVersion(41);
    const struct {
        bool full;
        int64_t asked;
    } cases[] = {{true, 0}, {false, 41}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        // Taken before the fetch, so that waitForRequest() does not return the request of the case
        // before.
        const long long since = m_script.lastSeq();
        ASSERT_TRUE(h->GetSysConfig2(false, c.full));
        const auto req = m_script.waitForRequest("/meeting/getSysConfiguration", since);
        ASSERT_TRUE(req.has_value());
        EXPECT_EQ((*req)["body"]["last_version"].asInt64(), c.asked) << req->toStyledString();
        // The answer carries version 42, and its store replaces the cached 41. Only after that
        // store has ended can 41 be put back for good; otherwise a late store could make the
        // incremental case ask with 42.
        komeeting_test::WaitForSysConfigStore();
        CGlobal::Instance().SetSignalSysCfgLastVersion(41);
    }
}

// With nothing cached, numbers fall back to 0 and texts to empty, except for mac_upgrade, whose
// default is "2". The feedback text is asked for separately, through one notifyGetFeedBackConfig.
TEST_F(SysConfigTest, FailedFetchWithoutCacheLeavesDefaultsAndNotReceived)
{
    FailFetches();
    QSignalSpy asked(&CGlobal::Instance(), &CGlobal::notifyGetFeedBackConfig);
    EXPECT_FALSE(h->GetSysConfig2(false, false));
    EXPECT_FALSE(h->IsGetSysConfigSuccess());
    EXPECT_EQ(h->m_sysConfig.max_members, 0);
    EXPECT_EQ(h->m_sysConfig.reconnect_timeout, 0);
    EXPECT_EQ(h->m_sysConfig.heartbeat_time, 0);
    EXPECT_STREQ(h->m_sysConfig.invitation_url, "");
    EXPECT_STREQ(h->m_sysConfig.select_roomrange_tips, "");
    EXPECT_STREQ(h->m_sysConfig.mac_upgrade, "2");
    EXPECT_EQ(h->GetSpeechKey(), "");
    EXPECT_EQ(asked.count(), 1);
}

// Cached values make the record usable again, but the fetch still counts as failed: both the
// return value and IsGetSysConfigSuccess() stay false.
TEST_F(SysConfigTest, FailedFetchReloadsCachedValues)
{
    CGlobal& g = CGlobal::Instance();
    g.SetSignalSysCfgSelectRoomRangeTips(R"({"zh":"甲","en":"b"})");
    g.SetSignalSysCfgMaxMembers(55);
    g.SetSignalSysCfgInvitationUrl("https://cached.example.invalid");
    g.SetSignalSysCfgReconnectTimeout(12);
    g.SetSignalSysCfgPwdLimit("8");
    // The feedback text is handed to h through SetFeedConfig(), not through one of the
    // SetSignalSysCfg setters used above.
    h->SetFeedConfig("old text");
    FailFetches();
    EXPECT_FALSE(h->GetSysConfig2(false, false));
    EXPECT_FALSE(h->IsGetSysConfigSuccess());
    // The cache holds the JSON text with both languages, whereas the record gets one resolved
    // text: from {"zh":"甲","en":"b"} it takes "甲".
    EXPECT_STREQ(h->m_sysConfig.select_roomrange_tips, "甲");
    EXPECT_EQ(h->m_sysConfig.max_members, 55);
    EXPECT_EQ(h->m_sysConfig.reconnect_timeout, 12);
    EXPECT_STREQ(h->m_sysConfig.pwd_limit, "8");
    EXPECT_EQ(h->GetSysConfigInvitationUrl(), "https://cached.example.invalid");
    EXPECT_STREQ(h->m_sysConfig.feedback_issues, "old text");
}

TEST_F(SysConfigTest, AsynchronousFetchEndsWithFinishOnSuccessAndRefusal)
{
    // The result of an asynchronous fetch reaches h through this registration, which the
    // synchronous tests do without.
    HandleSDKSignal::GetInstance()->SetHandlers(h);
    QSignalSpy finished(SDKSignal::GetInstance(), &SDKSignal::sigSignalGetSysCfgFinish);

    // A failed fetch still releases the waiting client.
    FailFetches();
    // True means that the fetch was started, not that it succeeded; the outcome is known after the
    // finish signal.
    EXPECT_TRUE(h->GetSysConfig2(true, false));
    // The signal may already have arrived, and wait() would then sit out its ten seconds for
    // another one, so the count is looked at first.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    EXPECT_FALSE(h->IsGetSysConfigSuccess());

    // Lifts the lasting failure; without it the second fetch would fail as well.
    m_script.reset();
    StartCloud(FullConfig());
    ASSERT_TRUE(h->GetSysConfig2(true, true));
    // The spy counts on from the first fetch, so the second finish brings it to 2.
    ASSERT_TRUE(finished.count() == 2 || finished.wait(10000));
    EXPECT_TRUE(h->IsGetSysConfigSuccess());
    EXPECT_EQ(h->GetSysConfigTip(), "ask us");
}

MTGSysConfig AdapterRecord(int64_t version)
{
    MTGSysConfig r;
    // Zeroing the whole record leaves the fields not set below as 0 or empty text.
    std::memset(&r, 0, sizeof(r));
    r.last_version = version;
    r.max_members = 9;
    std::strcpy(r.invitation_url, "https://adapter.example.invalid");
    std::strcpy(r.tips_ask_service, "adapter tip");
    std::strcpy(r.ms_speech_key, "YWRhcHRlcg=="); // "adapter"
    return r;
}

// The cache wins when both versions are equal and not 0. With 7 and 7 the cached max_members of
// 100 stays although the record says 9; with 7 and 8, or 0 and 0, the 9 is taken and stored.
// Version 0 therefore never counts as a match.
TEST_F(SysConfigTest, AdapterDeliveryTable)
{
    struct Case {
        const char* name;
        int64_t cached;
        int64_t delivered;
        bool cacheWins;
    };
    const Case cases[] = {
        {"same non-zero version: cache wins", 7, 7, true},
        {"newer version: record stored", 7, 8, false},
        {"both zero: record stored", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGlobal& g = CGlobal::Instance();
        // Set anew for each case, because a case that stores its record overwrites these values.
        g.SetSignalSysCfgLastVersion(c.cached);
        g.SetSignalSysCfgMaxMembers(100);
        g.SetSignalSysCfgInvitationUrl("https://cached.example.invalid");
        g.SetSignalSysCfgMSSpeechKey(QStringLiteral("Y2FjaGVk")); // "cached"
        g.SetSignalSysCfgTipAskService("cached tip");

        MTGSysConfig r = AdapterRecord(c.delivered);
        // The record lives on the stack, so HandleGetSysConfig() must not free it, unlike
        // HandleGetUserInfo(), which is given a heap copy.
        h->HandleGetSysConfig(static_cast<void*>(&r));
        EXPECT_TRUE(h->IsGetSysConfigSuccess());
        // The tip is the exception to the version rule: it is taken from the delivered record even
        // when the cache wins.
        EXPECT_EQ(g.GetSignalSysCfgTipAskService(), QStringLiteral("adapter tip"));
        if (c.cacheWins) {
            EXPECT_EQ(h->m_sysConfig.max_members, 100);
            EXPECT_STREQ(h->m_sysConfig.invitation_url, "https://cached.example.invalid");
            EXPECT_STREQ(h->m_sysConfig.tips_ask_service, "adapter tip");
            EXPECT_EQ(h->GetSpeechKey(), "cached");
            EXPECT_EQ(g.GetSignalSysCfgMaxMembers(), 100);
            EXPECT_EQ(g.GetSignalSysCfgInvitationUrl(), QStringLiteral("https://cached.example.invalid"));
        } else {
            EXPECT_EQ(h->m_sysConfig.max_members, 9);
            EXPECT_EQ(h->GetSpeechKey(), "adapter");
            EXPECT_EQ(g.GetSignalSysCfgLastVersion(), c.delivered);
            EXPECT_EQ(g.GetSignalSysCfgMaxMembers(), 9);
            EXPECT_EQ(g.GetSignalSysCfgInvitationUrl(), QStringLiteral("https://adapter.example.invalid"));
        }
    }
}

// SetUp() cleared the received flag, so false here shows that an empty delivery does not count as
// a configuration.
TEST_F(SysConfigTest, NullAdapterRecordToastsAndChangesNothing)
{
    h->HandleGetSysConfig(static_cast<void*>(nullptr));
    EXPECT_FALSE(h->IsGetSysConfigSuccess());
    const auto toasts = m_listener.Toasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, "OnGetSysConfig信令返回信息为空!");
    EXPECT_EQ(toasts[0].timeout, 3000);
}

TEST_F(SysConfigTest, UndecodableKeyGivesEmptyText)
{
    // Asterisks and spaces are outside the Base64 alphabet, so decoding fails and the getter must
    // give empty text instead of the raw field.
    std::strcpy(h->m_sysConfig.ms_translator_key, "***not base64***");
    EXPECT_EQ(h->GetTranslaterKey(), "");
}

// The two functions differ in letter case: IsBoardSDKTor() accepts "Tor" and "TOR", while
// IsBoadSDKTor() wants exactly "tor". Both take an empty type as a match.
TEST_F(SysConfigTest, BoardServiceTestsTable)
{
    const struct {
        const char* type;
        bool boardSdkTor, boadSdkTor;
    } cases[] = {{"tor", true, true}, {"Tor", true, false}, {"TOR", true, false}, {"", true, true}, {"agora", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        h->m_cur_meeting_info.board_sdk = c.type;
        EXPECT_EQ(h->IsBoardSDKTor(), c.boardSdkTor);
        EXPECT_EQ(h->IsBoadSDKTor(), c.boadSdkTor);
    }
}

// Version 2 gives true in either letter case, whatever is shared. For the other versions in the
// table a screen share, one's own or another's, gives true as long as no other participant shares
// a board: "v1" with a screen alone is true, with board and screen it is false.
TEST_F(SysConfigTest, TorImTable)
{
    const struct {
        const char* version;
        bool otherBoard, otherScreen;
        ShareManager::ShareStatus own;
        bool expected;
    } cases[] = {
        {"v2", false, false, ShareManager::NoShare, true},
        {"V2", true, true, ShareManager::NoShare, true},
        {"v1", false, false, ShareManager::NoShare, false},
        {"v1", false, true, ShareManager::NoShare, true},
        {"", false, false, ShareManager::ShareScreen, true},
        {"v1", true, true, ShareManager::ShareScreen, false},
    };
    CGlobal& g = CGlobal::Instance();
    ShareManager& share = ShareManager::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.otherBoard ? " board" : "") + (c.otherScreen ? " screen" : ""));
        h->m_cur_meeting_info.board_version = c.version;
        g.SetOtherShareBoard(c.otherBoard);
        g.SetOtherShareScreen(c.otherScreen);
        share.SetShareStatus(c.own);
        EXPECT_EQ(h->IsTorIM(), c.expected);
    }
    // CGlobal and ShareManager outlive the test, so their share flags are put back. A failed
    // EXPECT does not end the test, so the loop still gets here.
    g.SetOtherShareBoard(false);
    g.SetOtherShareScreen(false);
    share.SetShareStatus(ShareManager::NoShare);
}

TEST_F(SysConfigTest, MeetingTextsAndRefreshInterval)
{
    // 59000 is the fallback while the meeting information has not set an interval; a set value
    // such as 30000 is returned unchanged.
    EXPECT_EQ(h->GetShareCodeRefreshInterval(), 59000);
    h->m_cur_meeting_info.share_code_refresh_interval = 30000;
    EXPECT_EQ(h->GetShareCodeRefreshInterval(), 30000);
    std::strcpy(h->m_requestMeetingInfo.service_id, "svc");
    // Fills the field to its last byte, leaving no terminator for the getter to stop at.
    std::memset(h->m_requestMeetingInfo.rtc_area_code, 'x', sizeof(h->m_requestMeetingInfo.rtc_area_code));
    EXPECT_EQ(h->GetServiceId(), "svc");
    // A field without its NUL is read only to its width.
    EXPECT_EQ(h->GetRtcAreaCode(), std::string(sizeof(h->m_requestMeetingInfo.rtc_area_code), 'x'));
    // Leaves no unterminated text behind in the record that h keeps.
    std::memset(&h->m_requestMeetingInfo, 0, sizeof(h->m_requestMeetingInfo));
}

TEST_F(SysConfigTest, AssistantUrlFromTheFetchedConfiguration)
{
    Json::Value c = FullConfig();
    // FullConfig() lacks this field, so the address expected below can come from nowhere but this
    // fetch.
    c["assistant_url"] = "https://assist.example.invalid/a";
    StartCloud(c);
    ASSERT_TRUE(h->GetSysConfig2(false, true));
    EXPECT_EQ(h->GetAssiatantUrl(), QStringLiteral("https://assist.example.invalid/a"));
}

} // namespace
