/*
 * Exercises the account API from the caller's side against a local cloud server that is started
 * for each fixture test. Replies arrive on a callback and on a shared signal, and a Collector
 * records both so that a test can wait for them and inspect them afterwards. LocalCloudScript
 * plays the service's side: it stores the meeting and its board key, injects prepared replies and
 * lists the requests that came in. Tests of the material calls mostly log in as a guest first to
 * get a token. The fixture has the server, the folder override and the HTTPS library ready before
 * a test body runs.
 */
#include <Service/accountapi.h>
#include <Service/serviceevent.h>
#include <Service/userconfig.h>

#include "account/guestbody.h"
#include "account/replyparse.h"

#include <Common/log.h>
#include <Common/path.h>
#include <platform/text.h>
#include <Common/serverconfig.h>
#include <Common/sysinfo.h>
#include <Common/overrides.h>
#include <HttpsCom/httpsrequest.h>
#include <wire/boardsignature.h>
#include <wire/boardsignature.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

constexpr char kMeeting[] = "725001";
// SetUp stores this key with the meeting, and the guest logins pass it in to be accepted. The log
// test searches the written log for it.
constexpr char kBoardKey[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// A copy of one delivery that can be read after the callback has returned, since the record holds
// its own reference.
struct Reply {
    int code = 0;
    unsigned type = 0;
    unsigned key = 0;
    Util::XData::Value record;
};

// Collects callback and signal deliveries, in order.
class Collector {
public:
    // A collector hears signals from the moment it is built, including those of requests made
    // without its callback. Its callback list holds just the replies to requests that were given
    // callback().
    Collector() { ServiceEvent::ServiceApiEvent().connect(this, &Collector::onSignal); }
    // Disconnecting here, before the vectors and the mutex are destroyed, keeps later signals from
    // reaching a dead object.
    ~Collector() { ServiceEvent::ServiceApiEvent().disconnect(this); }

    // The lambda holds a bare this, so the collector has to stay alive until the reply has been
    // delivered. Tests see to that by waiting before the collector goes out of scope.
    AccountApi::Callback callback()
    {
        return [this](int code, unsigned type, unsigned key, IXData* reply) { add(m_callbacks, code, type, key, reply); };
    }
    void onSignal(int code, unsigned type, unsigned key, IXData* reply) { add(m_signals, code, type, key, reply); }

    // Returns a copy made under the lock, so the caller can walk through it while another delivery
    // is being added.
    std::vector<Reply> callbacks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_callbacks;
    }
    std::vector<Reply> signals()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_signals;
    }
    // Waits for the signal as well as the callback. The signal comes second, so a test that waited
    // for the callback alone could end its collector while the signal was still on its way.
    bool waitFor(size_t n)
    {
        return km::test::waitUntil([&] { return callbacks().size() >= n && signals().size() >= n; });
    }
    Reply last()
    {
        EXPECT_TRUE(waitFor(1));
        return callbacks().back();
    }

private:
    void add(std::vector<Reply>& to, int code, unsigned type, unsigned key, IXData* reply)
    {
        Reply r;
        r.code = code;
        r.type = type;
        r.key = key;
        r.record = Util::XData::Value(reply); // keeps its own reference
        // The entry is complete before the lock is taken, so the lock covers nothing but the
        // append.
        std::lock_guard<std::mutex> lock(m_mutex);
        to.push_back(r);
    }
    std::mutex m_mutex;
    std::vector<Reply> m_callbacks;
    std::vector<Reply> m_signals;
};

// Makes one wide character from each byte, which is right for ASCII text but not for multi-byte
// UTF-8.
std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

class AccountApiTest : public ::testing::Test {
protected:
    // The library is started last, when the server runs, the meeting is stored and the folder
    // override is in place, so no request can meet a half-prepared setup.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(m_script->ok());
        Json::Value meeting;
        meeting["meeting_id"] = kMeeting;
        // The board key of an attendee of its own (no account has id 1).
        localcloud::AddBoardKey(meeting, 1, kBoardKey);
        ASSERT_TRUE(m_script->put("meeting", kMeeting, meeting));
        Util::Path::OverrideModuleFolder(W(m_dir.path()));
        ServerConfig::DropTable();
        Util::HttpsRequest::DoInit();
    }
    // The account API is shut down first, while the server and the folder override still exist.
    // Then the override and the table are reset so that they do not carry over into the next test.
    void TearDown() override
    {
        AccountApi::DoExit();
        Util::Path::OverrideModuleFolder(L"");
        ServerConfig::DropTable();
    }

    // A guest login's token for the material calls.
    std::wstring LoginToken()
    {
        // The collector is local to this function. last() waits for both the callback and the
        // signal, so neither is still due when it is destroyed.
        Collector c;
        AccountApi::GuestLogin(L"dev-guid", L"board-725001", W(kBoardKey).c_str(), 0, 0, false, c.callback());
        const Reply r = c.last();
        EXPECT_EQ(r.code, 0);
        return AccountApi::GuestLoginResponse(r.record).GetToken().GetString();
    }

    // Members are destroyed in reverse order: the script, the server, then the temporary folders,
    // which therefore outlast both.
    km::test::TempHome m_home;
    km::test::TempDir m_dir;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
};

// Covers the four combinations of a base with or without a final slash and a path with or without
// a leading one.
TEST(AccountApiUrl, ExactlyOneSlashJoinsBaseAndPath)
{
    const struct {
        const wchar_t* base;
        const wchar_t* path;
        const wchar_t* url;
    } cases[] = {
        {L"https://h.example", L"/v1/account/guest", L"https://h.example/v1/account/guest"},
        {L"https://h.example/", L"/v1/account/guest", L"https://h.example/v1/account/guest"},
        {L"https://h.example/", L"v1/a", L"https://h.example/v1/a"},
        {L"https://h.example", L"v1/a", L"https://h.example/v1/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccountApi::JoinUrl(c.base, c.path), c.url);
}

// Values lose their blanks, so "g u id" is sent as "guid" and "31 0 01" as "31001". The two
// version values come from the settings written just below. The body is compared as raw text
// because a comparison of parsed values would hide key order and spacing.
TEST_F(AccountApiTest, GuestBodyIsCompactInKeyOrderWithoutBlanksInValues)
{
    Aux::UserConfig::SetVelmoraVer(L"3.1 beta");
    Aux::UserConfig::SetVelmoraVerNm(L"31 0 01");
    const std::time_t before = std::time(nullptr);
    const std::wstring body = AccountApi::GuestBody(L"g u id", L"board-725001");
    const std::time_t after = std::time(nullptr);
    Json::Value parsed;
    ASSERT_TRUE(AccountApi::ParseReplyText(body.c_str(), parsed));
    // The system version depends on the machine, so the expected text takes it from the system
    // call and strips blanks, tabs and newlines itself.
    std::wstring device = Util::Tools::GetSystemVer().GetString();
    device.erase(std::remove_if(device.begin(), device.end(), [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n'; }),
                 device.end());
    // timeStamp is local time in seconds; allow any zone offset around now.
    const long long stamp = parsed["timeStamp"].asInt64();
    // The widest zone offset is UTC+14, which is 14 * 3600 = 50400 seconds; the other 5 leave room
    // for a slow run.
    EXPECT_LE(std::llabs(stamp - static_cast<long long>(before)), 14 * 3600 + 5);
    (void)after;
    // The stamp read from the body is put back in here, since its exact second cannot be known
    // beforehand. The range check above is what tests it.
    const std::wstring expected = L"{\"deviceExt\":\"" + device + L"\",\"guid\":\"guid\",\"serviceID\":\"board-725001\","
                                  L"\"timeStamp\":" + std::to_wstring(stamp) +
                                  L",\"versionCode\":\"3.1beta\",\"versionName\":\"31001\"}";
    EXPECT_EQ(body, expected);
}

TEST_F(AccountApiTest, GuestLoginThroughTheBoardService)
{
    Collector c;
    const unsigned key =
        AccountApi::GuestLogin(L"dev-guid", L"board-725001", W(kBoardKey).c_str(), 0, 0, false, c.callback());
    // A refused request returns 0 and an unsigned login returns kNoResult, so any other value is
    // the key of a request that was sent. The callback must repeat that key.
    ASSERT_NE(key, 0u);
    ASSERT_NE(key, AccountApi::kNoResult);
    ASSERT_TRUE(c.waitFor(1));
    const Reply r = c.callbacks()[0];
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.type, AccountApi::kGuestLogin);
    EXPECT_EQ(r.key, key);
    AccountApi::GuestLoginResponse login(r.record);
    EXPECT_FALSE(login.GetToken().IsEmpty());
    EXPECT_EQ(login.GetData().GetToken(), login.GetToken());
    EXPECT_FALSE(login.GetUserId().IsEmpty());
    EXPECT_EQ(std::wstring(login.GetCString(L"request_guid", CString(), 0, nullptr).GetString()), L"dev-guid");
    EXPECT_EQ(login.GetUINT32(L"request_type", 0, 0, nullptr), 2u);
    // The signal follows the callback with the same values.
    const Reply s = c.signals()[0];
    EXPECT_EQ(s.code, r.code);
    EXPECT_EQ(s.key, r.key);
    // This compares pointers: callback and signal hand out the same record object, not two equal
    // ones.
    EXPECT_EQ(static_cast<IXData*>(s.record), static_cast<IXData*>(r.record));
    // The same device logs in as the same guest; a base URL that ends in a
    // slash still gives one slash before the path.
    ASSERT_EQ(ServerConfig::UpdateServerConfig(ServerConfig::ServerConfigCurrent, L"https://wbapi.komeeting.com/",
                                               nullptr, nullptr, nullptr),
              1);
    // Makes sure that the stored URL keeps its final slash. If it were trimmed, the login below
    // would no longer test the joining.
    ASSERT_EQ(std::wstring(ServerConfig::Helper::GetHttpUrl().GetString()), L"https://wbapi.komeeting.com/");
    Collector again;
    AccountApi::GuestLogin(L"dev-guid", L"board-725001", W(kBoardKey).c_str(), 0, 0, false, again.callback());
    const Reply second = again.last();
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(AccountApi::GuestLoginResponse(second.record).GetUserId(), login.GetUserId());
    EXPECT_EQ(m_script->requests("/v1/account/guest").size(), 2u);
    // Joining the two slashes blindly would have asked for "//v1/account/guest".
    EXPECT_TRUE(m_script->requests("//").empty());
}

TEST_F(AccountApiTest, WrongKeyIsRefusedAndNoSignatureSendsNothing)
{
    Collector c;
    // A wrong key is still used to sign and send the request, so the refusal comes back as an
    // ordinary reply with code 40001.
    AccountApi::GuestLogin(L"dev-guid", L"board-725001", L"not-the-key", 0, 0, false, c.callback());
    EXPECT_EQ(c.last().code, 40001);
    // Marks the place in the request list, so that the wrong-key login above is not counted in the
    // last check.
    const long long since = m_script->lastSeq();
    Collector none;
    // Without a key the call stops before sending: it returns kNoResult, and neither a callback
    // nor a signal follows.
    EXPECT_EQ(AccountApi::GuestLogin(L"dev-guid", L"board-725001", L"", 0, 0, false, none.callback()),
              AccountApi::kNoResult);
    EXPECT_TRUE(none.callbacks().empty());
    EXPECT_TRUE(none.signals().empty());
    EXPECT_TRUE(m_script->requests("/v1/", since).empty());
}

TEST_F(AccountApiTest, RefusedRequestCallsBackBeforeTheCallReturns)
{
    Util::HttpsRequest::DoExit(); // the library takes no request now
    Collector c;
    bool returned = false;
    bool calledBeforeReturn = false;
    // The lambda may change these locals by reference because it runs inside the call. It is given
    // kRequestNotIssued as the key, while the call itself returns 0.
    const unsigned key = AccountApi::GetMaterialDetail(L"t", 42, [&](int code, unsigned type, unsigned k, IXData*) {
        calledBeforeReturn = !returned;
        EXPECT_EQ(code, -1);
        EXPECT_EQ(type, AccountApi::kGetMaterialDetail);
        EXPECT_EQ(k, AccountApi::kRequestNotIssued);
    });
    returned = true;
    // The library is started again before the checks, so a failing ASSERT cannot leave it shut
    // down for TearDown.
    Util::HttpsRequest::DoInit();
    EXPECT_TRUE(calledBeforeReturn);
    EXPECT_EQ(key, 0u);
    // This collector's callback was not passed to the request; it hears the signal through its
    // connection alone. No wait is needed because the signal too is sent before the call returns.
    ASSERT_EQ(c.signals().size(), 1u);
    EXPECT_EQ(c.signals()[0].key, AccountApi::kRequestNotIssued);
    EXPECT_EQ(c.signals()[0].record.GetUINT64(L"request_material_id", 0, 0, nullptr), 42u);
}

// An object gives its "code" member, or 0 if it has none. Text that is not JSON and a non-empty
// array give -1, while an empty array counts as success, just like an empty object.
TEST_F(AccountApiTest, ReplyCodeTable)
{
    const std::wstring token = LoginToken();
    struct Case {
        const char* what;
        Json::Value raw;
        int code;
    };
    const Case cases[] = {
        {"code zero", "{\"code\":0,\"convert_flag\":3}", 0},
        {"empty object", "{}", 0},
        {"service code", "{\"code\":40400}", 40400},
        {"plain text", "ok", -1},
        {"ends with a brace but is no JSON", "x}", -1},
        {"non-empty array", "[1,2]", -1},
        {"empty array", "[]", 0},
        {"wide values kept", "{\"big\":5000000000,\"neg\":-3000000000}", 0},
        {"server request_type replaced", "{\"request_type\":99,\"request_material_id\":1}", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value inj;
        inj["path"] = "/v1/account/material/detail";
        // The reply is given as raw text, so that bodies which are not JSON can be served too. It
        // has to be injected before the request is made.
        inj["data"]["raw"] = c.raw;
        ASSERT_TRUE(m_script->inject(inj));
        Collector col;
        AccountApi::GetMaterialDetail(token.c_str(), 77, col.callback());
        const Reply r = col.last();
        EXPECT_EQ(r.code, c.code);
        // The request's own members win over the reply's: in the last case the server sends
        // request_type 99 and request_material_id 1, but the record must show kGetMaterialDetail
        // and 77.
        EXPECT_EQ(r.record.GetUINT32(L"request_type", 0, 0, nullptr), AccountApi::kGetMaterialDetail);
        EXPECT_EQ(r.record.GetUINT64(L"request_material_id", 0, 0, nullptr), 77u);
        EXPECT_EQ(std::wstring(r.record.GetCString(L"request_token", CString(), 0, nullptr).GetString()), token);
        if (std::string(c.what) == "wide values kept") {
            // Both numbers lie outside the 32-bit range (5000000000 > 4294967295 and -3000000000 <
            // -2147483648), so a narrower type on the way would change them.
            EXPECT_EQ(r.record.GetINT64(L"big", 0, 0, nullptr), 5000000000LL);
            EXPECT_EQ(r.record.GetINT64(L"neg", 0, 0, nullptr), -3000000000LL);
        }
    }
    // A transport failure: code -1, only the request members.
    Json::Value fail;
    fail["path"] = "/v1/account/material/detail";
    fail["fail"] = true;
    ASSERT_TRUE(m_script->inject(fail));
    Collector col;
    AccountApi::GetMaterialDetail(token.c_str(), 5, col.callback());
    const Reply r = col.last();
    EXPECT_EQ(r.code, -1);
    // The three are request_type, request_material_id and request_token, as checked one by one in
    // the loop above.
    EXPECT_EQ(r.record.GetMemberCount(), 3u);
}

// These logins pass 1 and true where the other tests pass 0 and false. The reply is then kept back
// until ContinueSignal delivers it, and isResponseEmpty tells whether one is being kept.
TEST_F(AccountApiTest, HeldGuestLoginIsDeliveredByEachContinueSignal)
{
    // A held failure without response text leaves nothing to continue.
    ASSERT_TRUE(AccountApi::isResponseEmpty());
    Util::HttpsRequest::DoExit();
    Collector refused;
    AccountApi::GuestLogin(L"dev-guid", L"board-725001", W(kBoardKey).c_str(), 1, 0, true, refused.callback());
    Util::HttpsRequest::DoInit();
    // An ordinary refused request calls back at once. A held one stays silent and keeps nothing,
    // so ContinueSignal has nothing to deliver and returns kNoResult.
    EXPECT_TRUE(refused.callbacks().empty());
    EXPECT_TRUE(AccountApi::isResponseEmpty());
    EXPECT_EQ(AccountApi::ContinueSignal(), AccountApi::kNoResult);

    Collector c;
    const unsigned key =
        AccountApi::GuestLogin(L"held-guid", L"board-725001", W(kBoardKey).c_str(), 1, 0, true, c.callback());
    // No callback announces a held reply, so the test polls isResponseEmpty to learn that it has
    // arrived.
    ASSERT_TRUE(km::test::waitUntil([] { return !AccountApi::isResponseEmpty(); }));
    EXPECT_TRUE(c.callbacks().empty()) << "held, not delivered";
    EXPECT_EQ(AccountApi::ContinueSignal(), 0u);
    // The second call delivers the same reply again, because continuing does not use it up. The
    // counts are checked without waiting, so both deliveries must happen inside ContinueSignal.
    EXPECT_EQ(AccountApi::ContinueSignal(), 0u);
    ASSERT_EQ(c.callbacks().size(), 2u);
    ASSERT_EQ(c.signals().size(), 2u);
    for (const auto& r : c.callbacks()) {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.key, key);
        EXPECT_EQ(std::wstring(r.record.GetCString(L"request_guid", CString(), 0, nullptr).GetString()), L"held-guid");
        EXPECT_FALSE(AccountApi::GuestLoginResponse(r.record).GetToken().IsEmpty());
    }
}

// Each step feeds the next: the login gives the token, GetCosFile the file id, AddMaterial the
// material id, and that id is then queried and deleted.
TEST_F(AccountApiTest, MaterialRoundTripFollowsTheConversion)
{
    const std::wstring token = LoginToken();
    AccountApi::GetCosFileRequest cos;
    cos.SetName(L"课件");
    cos.SetExt(L"pdf");
    cos.SetSize(L"1024");
    cos.SetType(L"2");
    Collector c1;
    AccountApi::GetCosFile(token.c_str(), cos, c1.callback());
    const Reply credentials = c1.last();
    ASSERT_EQ(credentials.code, 0);
    AccountApi::GetCosFileResponse cosReply(credentials.record);
    EXPECT_NE(cosReply.GetFileId(), 0u);
    const std::wstring url = cosReply.GetFileUrl().GetString();
    // rfind with position 0 tests for a prefix. The port is left out of the comparison.
    EXPECT_EQ(url.rfind(L"http://127.0.0.1:", 0), 0u) << "URLs point at the local cloud";

    AccountApi::AddMaterialRequest add;
    add.SetCategory(1);
    add.SetFileId(cosReply.GetFileId());
    add.SetTitle(L"课件");
    add.SetType(2);
    add.SetRoomCode(L"");
    Collector c2;
    AccountApi::AddMaterial(token.c_str(), add, c2.callback());
    const Reply added = c2.last();
    ASSERT_EQ(added.code, 0);
    const uint64_t material = AccountApi::AddMaterialResponse(added.record).GetMaterialId();
    ASSERT_NE(material, 0u);
    Util::XData::Value requestData;
    ASSERT_TRUE(added.record.GetValue(L"request_data", requestData, 0));
    EXPECT_EQ(std::wstring(requestData.GetCString(L"title", CString(), 0, nullptr).GetString()), L"课件");
    // The room code was set to an empty string, and an empty one is left out of the request data
    // instead of being sent blank.
    EXPECT_FALSE(requestData.IsMember(L"room_code"));
    auto seen = m_script->requests("/v1/account/material/add");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["body"]["file_id"].asUInt64(), cosReply.GetFileId());

    // Each query moves the simulated conversion on by one step, so three queries in a row must
    // report 1, 2 and 3.
    std::vector<uint32_t> flags;
    for (int i = 0; i < 3; ++i) {
        Collector c;
        AccountApi::GetMaterialDetail(token.c_str(), material, c.callback());
        const Reply r = c.last();
        ASSERT_EQ(r.code, 0);
        AccountApi::GetMaterialDetailResponse detail(r.record);
        EXPECT_EQ(detail.GetRequestMaterialId(), material);
        // Each answer signs the link afresh, so its expiry may move on by a second.
        const std::wstring link = detail.GetFileUrl().GetString();
        // Only the part before the question mark is compared, because the signature and expiry
        // after it can differ between answers.
        EXPECT_EQ(link.substr(0, link.find(L'?')), url.substr(0, url.find(L'?')));
        EXPECT_NE(link.find(L"&sig="), std::wstring::npos) << "a stored file's link is signed";
        flags.push_back(detail.GetConvertFlag());
    }
    EXPECT_EQ(flags, (std::vector<uint32_t>{1, 2, 3}));

    // Makes the conversion fail on the server's side, which the next query reports as flag 4.
    ASSERT_TRUE(m_script->conversion(material, "fail"));
    Collector c3;
    AccountApi::GetMaterialDetail(token.c_str(), material, c3.callback());
    EXPECT_EQ(AccountApi::GetMaterialDetailResponse(c3.last().record).GetConvertFlag(), 4u);

    Collector c4;
    AccountApi::DeleteMaterial(token.c_str(), material, c4.callback());
    EXPECT_EQ(c4.last().code, 0);
    auto del = m_script->requests("/v1/account/material/del");
    ASSERT_EQ(del.size(), 1u);
    // The call takes a single id, but the request body carries it as an array, here with one
    // element.
    ASSERT_TRUE(del[0]["body"]["material_id"].isArray());
    EXPECT_EQ(del[0]["body"]["material_id"][0].asUInt64(), material);

    Collector c5;
    // An unknown token is answered by the service with code 40100, delivered like any other reply.
    AccountApi::GetMaterialDetail(L"not-a-token", material, c5.callback());
    EXPECT_EQ(c5.last().code, 40100);
}

TEST_F(AccountApiTest, SecretsNeverReachTheLog)
{
    ASSERT_EQ(Util::Log::Init(), 1);
    // Debug level lets the detailed lines through, so the search below covers them as well.
    Util::Log::SetLevel(Util::Log::LOG_LEVEL_DEBUG);
    ASSERT_EQ(Util::Log::Change(L"service", 0), 1); // opens the log files
    const std::wstring token = LoginToken();
    AccountApi::GetCosFileRequest cos;
    cos.SetName(L"n");
    cos.SetExt(L"png");
    Collector c;
    AccountApi::GetCosFile(token.c_str(), cos, c.callback());
    const std::wstring secretKey = AccountApi::GetCosFileResponse(c.last().record).GetTmpSecretKey().GetString();
    // An empty key would make the search below meaningless, since an empty string is found in any
    // text.
    ASSERT_FALSE(secretKey.empty());
    // The log is flushed and closed before its files are read, so that lines still in a buffer are
    // not missed.
    Util::Log::Flush();
    Util::Log::UnInit();

    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path() + "/Log")) {
        if (!entry.is_regular_file())
            continue;
        const std::string bytes = km::test::readFile(entry.path().string());
        std::u16string utf16;
        // Joins byte pairs into UTF-16 units, low byte first: 0x41 0x00 becomes 0x0041, the letter
        // A. The loop condition skips an odd byte at the end.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            utf16.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        text += platform::Utf16ToUtf8(utf16);
    }
    // This must hold before the searches for secrets count for anything, because an empty log
    // would pass them all.
    ASSERT_NE(text.find("Algo_md5_Signatue start"), std::string::npos) << "the log was written";
    EXPECT_NE(text.find("Algo_md5_Signatue end: result=\"*************\""), std::string::npos);
    EXPECT_EQ(text.find(kBoardKey), std::string::npos);
    // Narrowing character by character is enough as long as the token is plain ASCII.
    EXPECT_EQ(text.find(std::string(token.begin(), token.end())), std::string::npos);
    EXPECT_EQ(text.find(std::string(secretKey.begin(), secretKey.end())), std::string::npos);
    EXPECT_NE(text.find("GetCosFile: code=0"), std::string::npos);
}

} // namespace
