// Recording uploads through the real HTTPS library, the COS worker and SDK and
// the local cloud: queue order and limit, failure reports, cancel and exit.

#include "upload/recordupload.h"

#include <Service/recorduploadapi.h>
#include <Service/serviceevent.h>

#include <wire/cloudhttp.h>
#include <platform/text.h>
#include "cloudtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using servicetest::Pump;

// The three values that identify one upload. Equality compares all of them, so a test that expects
// an Item also proves that no part was mixed up with another waiting item.
struct Item {
    std::wstring room;
    int64_t replay = 0;
    std::wstring path;
    bool operator==(const Item& o) const { return room == o.room && replay == o.replay && path == o.path; }
};

// One announced outcome: success is 1 or 0, and text is empty on success and holds the failure
// message otherwise.
struct Result {
    Item item;
    int success = 0;
    std::wstring text;
};

// Everything the three signals announce, in order.
class Signals {
public:
    // The object connects itself as the receiver of signals that live as long as the process, so
    // it must stay at one address until the destructor has disconnected it.
    Signals()
    {
        ServiceEvent::RecordUploadStart().connect(this, &Signals::OnStart);
        ServiceEvent::RecordUploadProgress().connect(this, &Signals::OnProgress);
        ServiceEvent::RecordUploadResult().connect(this, &Signals::OnResult);
    }
    // Disconnects by the same pointer that was connected. Without this a signal raised in a later
    // test would call into a destroyed object.
    ~Signals()
    {
        ServiceEvent::RecordUploadStart().disconnect(this);
        ServiceEvent::RecordUploadProgress().disconnect(this);
        ServiceEvent::RecordUploadResult().disconnect(this);
    }
    void OnStart(const CString& room, int64_t replay, const CString& path)
    {
        starts.push_back({room.GetString(), replay, path.GetString()});
    }
    // Keeps the percentage alone, so an entry cannot be traced back to its item. Tests that read
    // it have one file in transfer at that moment.
    void OnProgress(const CString&, int64_t, const CString&, float percent) { progress.push_back(percent); }
    void OnResult(const CString& room, int64_t replay, const CString& path, int success, const CString& text)
    {
        results.push_back({{room.GetString(), replay, path.GetString()}, success, text.GetString()});
    }

    std::vector<Item> starts;
    std::vector<float> progress;
    std::vector<Result> results;
};

class RecordUploadTest : public servicetest::CloudTest {
protected:
    // The token given here is the one the first test sends as its Token header to read a stored
    // recording back.
    void SetUp() override { StartCloud("record-token", "100051", false, true); }
    // Drops the upload manager while the cloud is still up, then lets the base class take the
    // cloud down. m_signals is still connected during both steps, because members are destroyed
    // after TearDown.
    void TearDown() override
    {
        RecordUploadApi::DoExit();
        CloudTest::TearDown();
    }
    // Runs the task's messages until n results have arrived since the fixture was built, not n new
    // ones, so callers in a loop pass the earlier count plus one. More than n also satisfies it;
    // tests that need an exact number pump once more and expect a timeout.
    bool Announced(size_t n, int limitMs = 20000)
    {
        return Pump([&] { return m_signals.results.size() >= n; }, limitMs);
    }
    // Path of a file in the test folder that no test creates. It gives an upload that fails
    // without any transfer.
    std::wstring Missing(const std::string& name) const { return Folder() + L"/" + platform::Utf8ToWide(name); }
    // Get(false) does not create a manager and gives null after DoExit, so call this only once an
    // Upload has brought one into being.
    static RecordUploadApi::CRecordUploadMgr& Mgr() { return *RecordUploadApi::CRecordUploadMgr::Get(false); }

    Signals m_signals;
};

// A key is the room, the replay number and the path joined by \x01. Splitting cuts at the first
// two separators, so a path may contain \x01 itself, while an empty room or a missing second
// separator is refused.
TEST(RecordUploadKey, KeysSplitBackAndOrderAsText)
{
    using RecordUploadApi::SplitKey;
    EXPECT_EQ(RecordUploadApi::MakeKey(L"r", -5, L"/a/b.mp4"), std::wstring(L"r\x01-5\x01/a/b.mp4"));
    // Where a hex digit follows \x01 the literal is written in two pieces, because a hex escape
    // swallows every hex digit after it. The number is read as far as it goes: "12ab" gives 12 and
    // an empty field gives 0. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it
    // shows that the number stays an integer.
    struct Case {
        std::wstring key;
        bool ok;
        std::wstring room;
        int64_t replay;
        std::wstring path;
    } cases[] = {
        {RecordUploadApi::MakeKey(L"room", 9007199254740993LL, L"/x\x01y"), true, L"room", 9007199254740993LL,
         L"/x\x01y"},
        {L"room\x01" L"12ab\x01p", true, L"room", 12, L"p"},
        {L"room\x01\x01", true, L"room", 0, L""},
        {L"\x01" L"1\x01p", false, L"keep", 7, L"keep"},
        {L"room\x01" L"1", false, L"keep", 7, L"keep"},
        {L"room", false, L"keep", 7, L"keep"},
    };
    for (const Case& c : cases) {
        // The outputs start with recognisable values, so a refused key can be seen to leave all
        // three untouched.
        std::wstring room = L"keep", path = L"keep";
        int64_t replay = 7;
        EXPECT_EQ(SplitKey(c.key, room, replay, path), c.ok) << platform::WideToUtf8(c.key);
        EXPECT_EQ(room, c.room);
        EXPECT_EQ(replay, c.replay);
        EXPECT_EQ(path, c.path);
    }
    const RecordUploadApi::KeyLess less;
    // The keys first differ after the separator, where '1' is below '9'. Replay 12 therefore sorts
    // before replay 9, and waiting uploads start in that order.
    EXPECT_TRUE(less(RecordUploadApi::MakeKey(L"r", 12, L"p"), RecordUploadApi::MakeKey(L"r", 9, L"p")));
    EXPECT_TRUE(less(L"B", L"a"));             // no case folding
    // The first character begins with unit 0xD83D in UTF-16, which is below 0xFFFD. Comparing
    // whole code points would give the opposite order.
    EXPECT_TRUE(less(L"\U0001F600", L"\uFFFD")); // UTF-16 units: a surrogate sorts below U+E000
    EXPECT_EQ(RecordUploadApi::GetMp4Duration(L"/any.mp4"), 0);
}

// A stored recording is reported to the board service under its room, whatever
// the room text holds: it stays one path segment.
TEST_F(RecordUploadTest, AnUploadStoresTheFileReportsItAndAnnouncesSuccess)
{
    // Each text would change the request path if it were inserted unescaped: '/' and ".." add or
    // remove segments, '#' ends the path and '?' starts a query.
    const std::wstring rooms[] = {L"a/../b", L"..", L"房间 #1?"};
    int64_t replay = 41;
    for (const std::wstring& room : rooms) {
        std::string content;
        const std::wstring file = MakeFile("rec" + std::to_string(replay) + ".mp4", 300 * 1024, &content);
        // Results and progress pile up over the loop, so the counts are taken before the upload
        // and compared with afterwards.
        const size_t before = m_signals.results.size();
        const size_t progressBefore = m_signals.progress.size();
        RecordUploadApi::Upload(room.c_str(), replay, file.c_str());
        ASSERT_TRUE(Announced(before + 1));
        const Result& r = m_signals.results.back();
        EXPECT_EQ(r.item, (Item{room, replay, file}));
        EXPECT_EQ(r.success, 1);
        EXPECT_EQ(r.text, L"");
        EXPECT_EQ(m_signals.starts.back(), (Item{room, replay, file}));
        ASSERT_GT(m_signals.progress.size(), progressBefore);
        EXPECT_FLOAT_EQ(m_signals.progress.back(), 100.0f);

        // The report named the stored object, with duration 0.
        const auto sent = m_script->requests("/v1/conference/room/");
        // The same path is asked for the bucket before the transfer and receives the report after
        // it. The last request is therefore the report, which the "key" member confirms.
        ASSERT_FALSE(sent.empty());
        const Json::Value report = sent.back()["body"];
        ASSERT_TRUE(report.isMember("key"));
        EXPECT_EQ(report["duration"].asInt(), 0);
        const std::string key = report["key"].asString();
        // The cloud's record is looked up by the reported key, which ties the report to the stored
        // object. Its version is the replay number as text.
        const auto record = m_script->get("recording", key);
        ASSERT_TRUE(record);
        EXPECT_EQ((*record)["room"].asString(), platform::WideToUtf8(room));
        EXPECT_EQ((*record)["version"].asString(), std::to_string(replay));
        EXPECT_TRUE((*record)["reported"].asBool());
        std::string stored;
        // Unsigned and without a session the recording is not served; its owner's session reads it.
        EXPECT_EQ(localcloud::GetBytes("/files/" + key, stored), 403);
        ASSERT_EQ(localcloud::GetBytes("/files/" + key, stored, 30000, {{"Token", "record-token"}}), 200);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 300 KB.
        EXPECT_TRUE(stored == content);
        ++replay;
    }
}

// Five upload at once; the rest wait and start smallest key first, so "12"
// goes before "9". Items whose file is gone fail without reaching the storage.
TEST_F(RecordUploadTest, FiveUploadAtOnceAndWaitingItemsStartInKeyOrder)
{
    // These five take all the upload places. No message is pumped before the counts below are
    // checked, so none of them has ended yet and the later items must wait.
    for (int i = 1; i <= 5; ++i)
        RecordUploadApi::Upload(L"busy", i, Missing("gone.mp4").c_str());
    RecordUploadApi::Upload(L"room", 9, Missing("gone.mp4").c_str());
    RecordUploadApi::Upload(L"room", 12, Missing("gone.mp4").c_str());
    // A key that is already known is ignored, whether it waits or uploads. Nine calls therefore
    // leave five uploading and two waiting.
    RecordUploadApi::Upload(L"room", 12, Missing("gone.mp4").c_str()); // already waiting
    RecordUploadApi::Upload(L"busy", 3, Missing("gone.mp4").c_str());  // already uploading
    EXPECT_EQ(Mgr().Uploading(), 5u);
    EXPECT_EQ(Mgr().Waiting(), 2u);
    // The start signal is raised inside Upload itself, since nothing has been pumped up to here.
    ASSERT_EQ(m_signals.starts.size(), 5u);

    ASSERT_TRUE(Announced(7));
    // Waits for an eighth result that must not come; one would mean that a duplicate had been
    // queued after all.
    EXPECT_FALSE(Pump([&] { return m_signals.results.size() > 7; }, 100));
    ASSERT_EQ(m_signals.starts.size(), 7u);
    // Indexes 0 to 4 belong to the "busy" items. The two waiting ones follow in key order,
    // although 9 was added first.
    EXPECT_EQ(m_signals.starts[5], (Item{L"room", 12, Missing("gone.mp4")}));
    EXPECT_EQ(m_signals.starts[6], (Item{L"room", 9, Missing("gone.mp4")}));
    for (const Result& r : m_signals.results) {
        EXPECT_EQ(r.success, 0);
        EXPECT_EQ(r.text, L"本地文件损毁，无法上传");
    }
    EXPECT_TRUE(m_script->requests("/v1/oss/").empty());
    EXPECT_EQ(Mgr().Uploading(), 0u);
}

// Every case uploads under the same room and replay number. Each must have ended before the next
// begins, or an equal key would be dropped as a duplicate and its result never come.
TEST_F(RecordUploadTest, EveryFailureEndsInAResultWithItsText)
{
    const std::wstring file = MakeFile("fail.mp4", 64 * 1024);
    struct Case {
        const char* name;
        Json::Value injection;
        std::wstring path;
        int success;
        std::wstring text; // empty: the storage's own message, not empty
    };
    // Builds a scripted reply for one path, with a single member that says how it differs from a
    // normal answer.
    auto inject = [](const std::string& path, const char* member, Json::Value value) {
        Json::Value j;
        j["path"] = path;
        j[member] = value;
        return j;
    };
    // Replaces the reply's body by the given text, which need not be JSON.
    auto raw = [&](const std::string& path, const std::string& text) {
        Json::Value data;
        data["raw"] = text;
        return inject(path, "data", data);
    };
    // The path holds the room "fail" and replay 1, so it matches the Upload call in the loop and
    // must change along with it.
    const std::string room = "/v1/conference/room/fail/1/replay/upload";
    const Case cases[] = {
        {"code 1", inject(room, "code", 1), file, 0, L"网络异常，获取bucket失败!"},
        {"not JSON", raw(room, "<html>busy</html>"), file, 0, L"网络异常，获取bucket失败!"},
        {"transport", inject(room, "fail", true), file, 0, L"网络异常，获取bucket失败!"},
        // No "code" counts as success: the missing file is what stops it.
        {"no code", raw(room, "{\"bucket\":\"local\"}"), Missing("none.mp4"), 0, L"本地文件损毁，无法上传"},
        {"part refused", inject("/v1/oss/put", "fail", true), file, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_script->inject(c.injection));
        const size_t before = m_signals.results.size();
        RecordUploadApi::Upload(L"fail", 1, c.path.c_str());
        ASSERT_TRUE(Announced(before + 1));
        const Result& r = m_signals.results.back();
        EXPECT_EQ(r.success, c.success);
        if (c.text.empty())
            EXPECT_FALSE(r.text.empty());
        else
            EXPECT_EQ(r.text, c.text);
    }
}

// The board service refusing the report is a failure, though the file is stored.
TEST_F(RecordUploadTest, ARefusedReportIsAFailure)
{
    // The file is large so that the transfer is still running when the first progress arrives,
    // which leaves time to script the answer to the report.
    const std::wstring file = MakeFile("big.mp4", 8 * 1024 * 1024);
    RecordUploadApi::Upload(L"refuse", 2, file.c_str());
    // The bucket request and the report use the same path. Progress shows that the bucket answer
    // has been used, so the refusal injected next meets the report; injected earlier, it would
    // fail the bucket request and give another text.
    ASSERT_TRUE(Pump([&] { return !m_signals.progress.empty(); }));
    ASSERT_TRUE(m_script->injectCode("/v1/conference/room/refuse/2/replay/upload", 40000));
    ASSERT_TRUE(Announced(1));
    EXPECT_EQ(m_signals.results[0].success, 0);
    EXPECT_EQ(m_signals.results[0].text, L"上传文件成功,通知服务器失败");
}

// A cancel announces nothing and hands its place to the next waiting item.
TEST_F(RecordUploadTest, CancelEndsAnItemSilentlyAndStartsTheNextWaitingOne)
{
    // Items 1 to 5 take the upload places, so 6 and 7 have to wait.
    for (int i = 1; i <= 5; ++i)
        RecordUploadApi::Upload(L"c", i, Missing("gone.mp4").c_str());
    RecordUploadApi::Upload(L"c", 6, Missing("gone.mp4").c_str());
    RecordUploadApi::Upload(L"c", 7, Missing("gone.mp4").c_str());
    RecordUploadApi::Cancel(L"c", 7, Missing("gone.mp4").c_str()); // waiting: just removed
    EXPECT_EQ(Mgr().Waiting(), 1u);
    RecordUploadApi::Cancel(L"c", 2, Missing("gone.mp4").c_str()); // uploading
    // The freed place is filled inside Cancel, without a message being pumped. Item 6 is the one
    // to start, because 7 has already left the queue.
    ASSERT_EQ(m_signals.starts.size(), 6u);
    EXPECT_EQ(m_signals.starts.back(), (Item{L"c", 6, Missing("gone.mp4")}));
    EXPECT_EQ(Mgr().Uploading(), 5u);
    RecordUploadApi::Cancel(L"c", 99, Missing("gone.mp4").c_str()); // unknown: nothing happens

    // Items 1, 3, 4, 5 and 6 report; 2 and 7 were cancelled.
    ASSERT_TRUE(Announced(5));
    EXPECT_FALSE(Pump([&] { return m_signals.results.size() > 5; }, 100));
    for (const Result& r : m_signals.results) {
        EXPECT_NE(r.item.replay, 2);
        EXPECT_NE(r.item.replay, 7);
    }

    // A transfer under way stops without a result, its object never stored.
    const std::wstring large = MakeFile("large.mp4", 24 * 1024 * 1024);
    RecordUploadApi::Upload(L"c", 8, large.c_str());
    // Waits for progress so that the cancel meets a running transfer and not one still being
    // prepared.
    ASSERT_TRUE(Pump([&] { return !m_signals.progress.empty(); }));
    RecordUploadApi::Cancel(L"c", 8, large.c_str());
    // The place is free as soon as Cancel returns, before the transfer's end could be handled by a
    // pumped message.
    EXPECT_EQ(Mgr().Uploading(), 0u);
    EXPECT_FALSE(Pump([&] { return m_signals.results.size() > 5; }, 200));
}

// Exit forgets every item unannounced; the next call starts afresh.
TEST_F(RecordUploadTest, ExitDropsEverythingAndANewManagerWorks)
{
    // Five of these upload and two wait, so the exit meets both kinds.
    for (int i = 1; i <= 7; ++i)
        RecordUploadApi::Upload(L"x", i, Missing("gone.mp4").c_str());
    RecordUploadApi::DoExit();
    EXPECT_EQ(RecordUploadApi::CRecordUploadMgr::Get(false), nullptr);
    // Gives results of the dropped uploads time to arrive; none may be announced.
    EXPECT_FALSE(Pump([&] { return !m_signals.results.empty(); }, 200));

    const std::wstring file = MakeFile("after.mp4", 1000);
    // Reuses the key of an item dropped by the exit. Had it survived, this call would be ignored
    // as a duplicate and the wait below would run out.
    RecordUploadApi::Upload(L"x", 1, file.c_str());
    ASSERT_TRUE(Announced(1));
    EXPECT_EQ(m_signals.results[0].success, 1);
    EXPECT_EQ(Mgr().Uploading(), 0u);
    EXPECT_EQ(Mgr().Waiting(), 0u);
}

} // namespace
