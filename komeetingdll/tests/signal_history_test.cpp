// Past meetings, the attendee lists of a recurring series, the company
// contacts (and the contact records made from them), short links and the
// export of meeting notes, through the local cloud and the adapter stand-in.
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "komeetingdll/contactinfo.h"
#include "komeetingdll/komsgpayload.h"
#include "komeetingdll/sdksignal.h"
#include "signal_webapi_fixture.h"

namespace {

// Records each sigRelateAttendListInfo on the emitting thread, together with
// what the record held while the receiver ran.
class RelateRecorder {
public:
    // Values are copied while the receiver runs because the record behind info is reused by later
    // requests. The pointer is kept to compare addresses, not to read through afterwards.
    struct Hit {
        QString relateId;
        void* info;
        int result;
        size_t entries;
        std::string firstText;
        bool unchanged;
    };
    RelateRecorder()
    {
        // The direct connection runs the lambda inside the emit, on the worker's thread. A queued
        // one would read the record later, when another request may already have rewritten it.
        m_conn = QObject::connect(
            SDKSignal::GetInstance(), &SDKSignal::sigRelateAttendListInfo, SDKSignal::GetInstance(),
            [this](QString id, void* info) {
                const auto* r = static_cast<RelateAttendListInfo*>(info);
                Hit hit{id, info, r->result, r->entries.size(), r->entries.empty() ? "" : r->entries[0].text, true};
                // A receiver may take its time: the record must not change
                // under it (this widens the window a concurrent write needs).
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                hit.unchanged = r->entries.size() == hit.entries;
                // Locked only after the pause. Holding the lock during it would make overlapping
                // emitters wait for each other here and could hide the very overlap the recorder
                // looks for.
                std::lock_guard<std::mutex> g(m_lock);
                m_hits.push_back(hit);
                m_cv.notify_all();
            },
            Qt::DirectConnection);
    }
    // The lambda captures this, while the signal object lives on after the test; a connection left
    // in place would call into a destroyed recorder.
    ~RelateRecorder() { QObject::disconnect(m_conn); }
    // Counts all hits since construction, including those that came before the call, so callers
    // pass a running total. Returns false when the time runs out.
    bool Wait(size_t n, int ms = 15000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_hits.size() >= n; });
    }
    // Returns a copy made under the lock, so the caller can loop over it while worker threads
    // still add hits.
    std::vector<Hit> Hits()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_hits;
    }

private:
    QMetaObject::Connection m_conn;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Hit> m_hits;
};

class HistoryTest : public WebApiSignalTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the login needs the environment it prepares.
        // The id it yields is written into each seeded record, which makes the records belong to
        // the logged-in user.
        WebApiSignalTest::SetUp();
        m_self = LoginUser();
    }
    // Stores one meeting of 30 minutes: a start of 1700000000000 gives an end of 1700001800000,
    // the value a later test looks for in the log. Participants get ids counted up from 500.
    void SeedHistory(int id, int64_t start, int members)
    {
        Json::Value h;
        h["id"] = id;
        h["customer_id"] = static_cast<Json::Int64>(m_self);
        h["theme"] = "复盘";
        h["start_time"] = static_cast<Json::Int64>(start);
        h["end_time"] = static_cast<Json::Int64>(start + 1800000);
        // Set explicitly so that a meeting with no participants carries an empty array and not a
        // missing key.
        h["members"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < members; ++i) {
            Json::Value m;
            m["customer_id"] = 500 + i;
            m["nickname"] = "成员";
            h["members"].append(m);
        }
        ASSERT_TRUE(m_script.put("history", std::to_string(id), h));
    }
    // An occurrence of a recurring series (the cloud finds them by series id).
    void SeedOccurrence(int id, const std::string& series, const std::string& theme)
    {
        // The series id goes into extra_text. Adding the record id to both times gives each
        // occurrence its own start while its length stays one hour, 3600000 ms.
        Json::Value a;
        a["appointment_id"] = id;
        a["customer_id"] = static_cast<Json::Int64>(m_self);
        a["theme"] = theme;
        a["start_time"] = static_cast<Json::Int64>(4102444800000LL + id);
        a["end_time"] = static_cast<Json::Int64>(4102448400000LL + id);
        a["extra_text"] = series;
        a["attendees"] = Json::Value(Json::arrayValue);
        ASSERT_TRUE(m_script.put("appointment", std::to_string(id), a));
    }

    int m_self = 0;
};

TEST_F(HistoryTest, HistoryPagePosts2178ExactlyOnceAlsoOnFailure)
{
    SeedHistory(31, 1700000000000LL, 2);
    SeedHistory(32, 1700100000000LL, 0);
    LogCapture log;
    // Taken after login and seeding, so the later request lookup sees just what this test's call
    // sends.
    long long since = m_script.lastSeq();
    EXPECT_FALSE(h->GetHistoryInfoApi("0", 0)) << "false: the web API answered 0";
    auto msgs = MsgsOf(WM_SIGNAL_HISTORY_INFO);
    ASSERT_EQ(msgs.size(), 1u);
    // The listener frees what it receives. If the message pointed at the controller's own page,
    // that page would be freed twice.
    EXPECT_NE(msgs[0].wParam, reinterpret_cast<uintptr_t>(&h->GetHistoryInfo())) << "the message has its own page";
    // Meeting 32 starts later than 31, so it comes first although it has no participants.
    EXPECT_EQ(msgs[0].page, (std::vector<int64_t>{32, 31}));
    EXPECT_EQ(msgs[0].lParam, 0u);
    ASSERT_EQ(h->GetHistoryInfo().count, 2);
    EXPECT_EQ(h->GetHistoryInfo().items[0].id, 32) << "newest first";
    EXPECT_EQ(h->GetHistoryInfo().items[1].num_members, 2);
    const Json::Value body = m_script.requests("/meeting/getHistory", since).at(0)["body"];
    EXPECT_EQ(body["customer_id"].asInt64(), m_self);
    EXPECT_EQ(body["start"].asString(), "0");
    EXPECT_EQ(body["type"].asInt(), 0);
    EXPECT_TRUE(log.Contains("[SIG]CKoSignalHelper::GetHistoryInfoApi, history num: 2"));

    // A refusal still posts the message, now with the error code in lParam. The listener keeps
    // earlier messages, so this one is at index 1.
    ASSERT_TRUE(m_script.injectCode("/meeting/getHistory", 10208));
    EXPECT_TRUE(h->GetHistoryInfoApi("0", 0)) << "true: the web API refused";
    msgs = MsgsOf(WM_SIGNAL_HISTORY_INFO);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1].lParam, 10208u);
    EXPECT_EQ(h->GetHistoryInfo().count, 0) << "the old page was released before the request";
    EXPECT_EQ(h->GetHistoryInfo().items, nullptr);
}

TEST_F(HistoryTest, HistoryCompletionReportsOnlySuccess)
{
    LogCapture log;
    // The completion is called directly with a failure, which is logged but posts nothing;
    // reporting a failed request is left to the call that made it.
    CKoSignalHelper::OnGetHistoryInfoCallback(10, 1000);
    EXPECT_EQ(Count(WM_SIGNAL_HISTORY_INFO), 0u);
    EXPECT_TRUE(log.Contains("[SIG]OnGetHistoryInfoCallback iRet: 1000"));

    SeedHistory(40, 1700000000000LL, 3);
    ASSERT_FALSE(h->GetHistoryInfoApi("0", 0));
    // The completion receives two numbers and no page, so what it posts comes from the page the
    // request above loaded. That request posted its own message first, hence two in all.
    CKoSignalHelper::OnGetHistoryInfoCallback(10, 0);
    const auto msgs = MsgsOf(WM_SIGNAL_HISTORY_INFO);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1].page, std::vector<int64_t>{40});
    EXPECT_EQ(msgs[1].lParam, 0u);
    EXPECT_TRUE(log.Contains("[SIG]id=40, num_members = 3, start_time = 1700000000000, end_time = 1700001800000"));
}

// A client queues 2178 and reads it later: the next request must not free
// what the queued message shows (the sanitizer build reports a read of
// freed memory otherwise).
TEST_F(HistoryTest, QueuedHistoryPageOutlivesTheNextRequest)
{
    // Unlike the fixture's listener, this one stores the raw pointer and frees nothing, so the
    // test owns both payloads until it releases them at the end.
    struct Queue final : IKoMsgListener {
        std::vector<std::pair<int, uintptr_t>> held;
        void PostMsg(int msg, uintptr_t wParam, uintptr_t) override { held.push_back({msg, wParam}); }
        void ToastMsg(QString, int, int) override {}
    } queue;
    SeedHistory(51, 1700000000000LL, 2);
    h->SetListener(&queue);
    ASSERT_FALSE(h->GetHistoryInfoApi("0", 0));
    SeedHistory(52, 1700100000000LL, 1);
    ASSERT_FALSE(h->GetHistoryInfoApi("0", 0)); // releases the controller's first page
    // The queue is a local object, so the fixture's listener is put back before anything else can
    // post to it.
    h->SetListener(&m_listener);

    ASSERT_EQ(queue.held.size(), 2u);
    const auto* first = reinterpret_cast<const MeetingHistoryInfo*>(queue.held[0].second);
    // Still one meeting, although the controller's page holds two by now. Reading a participant as
    // well checks that the copy is deep: a shared participant array would have been freed along
    // with the controller's first page.
    ASSERT_EQ(first->count, 1);
    EXPECT_EQ(first->items[0].id, 51);
    ASSERT_EQ(first->items[0].num_members, 2);
    EXPECT_NE(first->items[0].members[1].customer_id, 0);
    const auto* second = reinterpret_cast<const MeetingHistoryInfo*>(queue.held[1].second);
    EXPECT_EQ(second->count, 2);
    for (const auto& [msg, wParam] : queue.held)
        EXPECT_TRUE(FreeMsgPayload(msg, wParam, 0));
}

TEST_F(HistoryTest, RelateListWorkerEmitsTheMemberInEveryCase)
{
    SeedOccurrence(61, "series-1", "第一次");
    SeedOccurrence(62, "series-1", "第二次");
    SeedOccurrence(63, "series-2", "别的");
    RelateRecorder rec;
    long long since = m_script.lastSeq();
    // The answer is fetched by a worker and arrives as a signal, so the test waits on the recorder
    // before it looks at anything.
    h->GetRelateAttendListInfo("series-1", 3, 1);
    ASSERT_TRUE(rec.Wait(1));
    auto hits = rec.Hits();
    EXPECT_EQ(hits[0].relateId, QStringLiteral("series-1"));
    // The signal passes the controller's own member, not a copy, so a receiver must take what it
    // needs before it returns.
    EXPECT_EQ(hits[0].info, h->m_pRelateAttendListInfo);
    EXPECT_EQ(hits[0].result, 0);
    // Occurrences 61 and 62 match; 63 belongs to another series and must not be counted.
    EXPECT_EQ(hits[0].entries, 2u);
    const auto request = m_script.waitForRequest("/meeting/relateAttendList", since);
    ASSERT_TRUE(request.has_value());
    const Json::Value body = (*request)["body"];
    EXPECT_EQ(body["relate_id"].asString(), "series-1");
    EXPECT_EQ(body["page"].asInt64(), 3);
    EXPECT_EQ(body["flag"].asInt(), 1);

    const struct Case {
        const char* name;
        // A "code" makes the service answer with that error, which is passed on as it is; "fail"
        // breaks the transport and is reported as 1000.
        Json::Value injection;
        int result;
    } cases[] = {
        {"service error",
         [] { Json::Value v; v["path"] = "/meeting/relateAttendList"; v["code"] = 10004; return v; }(), 10004},
        {"transport", [] { Json::Value v; v["path"] = "/meeting/relateAttendList"; v["fail"] = true; return v; }(),
         1000},
    };
    // One hit is already recorded, so the two failing cases wait for totals of 2 and 3. The first
    // answer left two entries in the member, which gives the check for zero entries something to
    // catch.
    size_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_script.inject(c.injection));
        h->GetRelateAttendListInfo("series-1", 1, 0);
        ASSERT_TRUE(rec.Wait(++n));
        const auto hit = rec.Hits().back();
        EXPECT_EQ(hit.result, c.result);
        EXPECT_EQ(hit.entries, 0u) << "a failed answer leaves no entries of the last one";
        EXPECT_EQ(hit.info, h->m_pRelateAttendListInfo);
    }
}

// Starts twelve requests, four series three times over, without waiting between them. All answers
// go through the one member, so without turns a receiver could be told of one series and see the
// entries of another.
TEST_F(HistoryTest, OverlappingRelateRequestsTakeTurnsOnTheMember)
{
    // Each series has its own number of occurrences; a receiver must see the
    // record of the answer it was told about.
    const std::map<std::string, size_t> series{{"s-a", 1}, {"s-b", 2}, {"s-c", 3}, {"s-d", 4}};
    // Ids run on across the series, 100 to 109 for ten occurrences, because the id is the storage
    // key and a repeated one would replace an earlier record. The theme equals the series name, so
    // the first entry's text tells whose answer it is.
    int id = 100;
    for (const auto& [name, count] : series)
        for (size_t i = 0; i < count; ++i)
            SeedOccurrence(id++, name, name);
    RelateRecorder rec;
    const int rounds = 3;
    for (int r = 0; r < rounds; ++r)
        for (const auto& [name, count] : series)
            h->GetRelateAttendListInfo(name, 1, 0);
    ASSERT_TRUE(rec.Wait(series.size() * rounds));
    // Answers may arrive in any order, so each hit is checked against its own series and not
    // against its position.
    for (const auto& hit : rec.Hits()) {
        SCOPED_TRACE(hit.relateId.toStdString());
        EXPECT_EQ(hit.result, 0);
        EXPECT_EQ(hit.entries, series.at(hit.relateId.toStdString()));
        EXPECT_EQ(hit.firstText, hit.relateId.toStdString());
        EXPECT_TRUE(hit.unchanged);
    }
}

TEST_F(HistoryTest, ContactsWithoutACompanyAskForNothing)
{
    const long long since = m_script.lastSeq();
    // Starts zeroed, so the null check at the end shows that the refused call filled nothing in.
    MeetingContactsInfo info{};
    EXPECT_EQ(h->NewMeetingApi_GetContactsInfo(&info), 1000) << "no company yet";
    EXPECT_TRUE(m_script.requests("/meeting/getContacts", since).empty()) << "and no request";
    EXPECT_EQ(info.members, nullptr);
}

TEST_F(HistoryTest, ShortLinkGoesThroughTheAdapterAndAnswersWith2152)
{
    LogCapture log;
    // This is the adapter's immediate answer to the request. The link itself comes separately
    // through OnGetShortUrl, which the test calls by hand further down.
    m_adapter.boolResult = true;
    EXPECT_TRUE(h->GetShortURL("https://meet.example.invalid/j/812345678", 1));
    ASSERT_EQ(m_adapter.shortUrls.size(), 1u);
    EXPECT_EQ(m_adapter.shortUrls[0].first, "https://meet.example.invalid/j/812345678");
    EXPECT_EQ(m_adapter.shortUrls[0].second, 1);
    EXPECT_TRUE(log.Contains("[SIG]GetShortURLL url: https://meet.example.invalid/j/812345678"));
    // The long link of an invitation carries the password: never in the log.
    EXPECT_TRUE(h->GetShortURL("https://meet.example.invalid/j?no=812345678&pwd=4711&Password=99&name=Lee", 1));
    // Masking replaces the value up to the next "&": pwd=4711 turns into pwd=***, while the
    // meeting number and the name stay readable.
    EXPECT_FALSE(log.Contains("4711"));
    EXPECT_FALSE(log.Contains("=99"));
    EXPECT_TRUE(log.Contains("no=812345678&pwd=***&Password=***&name=Lee"));
    m_adapter.boolResult = false;
    EXPECT_FALSE(h->GetShortURL("https://meet.example.invalid/j/1", 1)) << "the adapter's refusal";

    MTGShortUrl answer{};
    std::strcpy(answer.short_url, "https://s.example.invalid/Ab3");
    h->OnGetShortUrl(&answer);
    EXPECT_EQ(h->m_strShortUrl, "https://s.example.invalid/Ab3");
    EXPECT_EQ(Count(WM_GET_SHORT_URL), 1u);
    h->OnGetShortUrl(nullptr);
    EXPECT_EQ(h->m_strShortUrl, "") << "a null answer reports an empty link";
    ASSERT_EQ(Count(WM_GET_SHORT_URL), 2u);
    EXPECT_EQ(MsgsOf(WM_GET_SHORT_URL)[1].wParam, 0u);
    EXPECT_TRUE(m_listener.Toasts().empty()) << "a null answer is no error";

    h->m_pSignal = nullptr;
    EXPECT_FALSE(h->GetShortURL("https://meet.example.invalid/j/2", 1));
    // The three are the two accepted requests and the refused one; a refusal by the adapter means
    // the request did reach it.
    EXPECT_EQ(m_adapter.shortUrls.size(), 3u) << "nothing more reaches an adapter that is gone";
    EXPECT_EQ(Count(WM_GET_SHORT_URL), 2u) << "no adapter: no message";
}

class NotesTest : public HistoryTest {
protected:
    size_t SavedToasts()
    {
        size_t n = 0;
        for (const auto& t : m_listener.Toasts())
            n += t.text == "会议纪要保存成功";
        return n;
    }
    km::test::TempDir m_dir;
};

TEST_F(NotesTest, SavedNotesShowExactlyOneToast)
{
    Json::Value notes;
    notes["content"] = "一、议题\n二、结论\n";
    ASSERT_TRUE(m_script.put("notes", "h-31", notes));
    const std::string path = m_dir.path() + "/纪要.txt";
    EXPECT_FALSE(h->DownloadMeetingNotes("h-31", path)) << "false: accepted";
    // The call returns before the notes are saved, so the toast is awaited. The file is read right
    // afterwards, which requires it to be complete by the time the toast appears.
    ASSERT_TRUE(SpinUntil([&] { return SavedToasts() == 1; }));
    const auto toasts = m_listener.Toasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].timeout, 3000);
    EXPECT_EQ(km::test::readFile(path), "一、议题\n二、结论\n");
}

TEST_F(NotesTest, FailedDownloadGoesThroughTheStatusErrorPath)
{
    LogCapture log;
    const std::string path = m_dir.path() + "/missing.txt";
    // Unknown notes are still accepted at first; the failure comes later and is seen here through
    // the log. Only an empty identifier is refused on the spot.
    EXPECT_FALSE(h->DownloadMeetingNotes("no-such-notes", path));
    ASSERT_TRUE(SpinUntil([&] { return log.Contains("[SIG]szMsg:"); }));
    EXPECT_TRUE(log.Contains("[SIG]szMsg: DownloadMeetingNotes failed. type=11 result=10004"));
    EXPECT_TRUE(log.Contains("OnStatus type: 101 ,val: 10004 ,funId: 0"));
    EXPECT_EQ(SavedToasts(), 0u);
    EXPECT_FALSE(std::ifstream(path).good()) << "no file is left";

    // Refused at once (no identifier): true and nothing else.
    EXPECT_TRUE(h->DownloadMeetingNotes("", path));
}

TEST_F(HistoryTest, AdapterHistoryAnswersAreNotUsed)
{
    // Compared with a count taken beforehand, so messages posted during set-up don't matter. The
    // page and the notes come from the web API, and these adapter callbacks must not report them a
    // second time.
    const size_t before = m_listener.Msgs().size();
    h->OnDownloadMeetingNotes(true);
    MTGHistoryInfo history{};
    h->OnGetMeetingHistoryInfo(&history);
    MTGContactsInfo contacts{};
    h->OnGetContactsInfo(&contacts);
    EXPECT_EQ(m_listener.Msgs().size(), before);
    EXPECT_TRUE(m_listener.Toasts().empty());
}

// ---- company contacts -------------------------------------------------------------

class ContactsTest : public WebApiSignalTest {};

TEST_F(ContactsTest, CompanyContactsBecomeContactRecordsInOrder)
{
    m_script.createAccount("13900000011", "secret1", "同事甲", 55, "示例公司");
    m_script.createAccount("13900000022", "secret1", "同事乙", 55, "示例公司");
    m_script.createAccount("13900000033", "secret1", "外人", 56, "别家");
    const int self = LoginUser("13812345678", "老王", 55);
    // Without a company id the call returns 1000 and sends no request.
    h->m_iCompanyId = 55;
    const long long since = m_script.lastSeq();
    MeetingContactsInfo info{};
    ASSERT_EQ(h->NewMeetingApi_GetContactsInfo(&info), 0);
    const Json::Value body = m_script.requests("/meeting/getContacts", since).at(0)["body"];
    EXPECT_EQ(body["customer_id"].asInt64(), self);
    EXPECT_EQ(body["last_version"].asInt64(), 0);
    // Three accounts share company 55, but the user's own is not listed, and the outsider in 56 is
    // left out as well.
    ASSERT_EQ(info.num_members, 2);

    // Begins with one blank record, so contact i must land at index i + 1; a function that
    // overwrote the list would fail.
    std::vector<ContactInfo> list{ContactInfo()};
    EXPECT_EQ(AppendContactsFromContactList(info, list), 2u);
    ASSERT_EQ(list.size(), 3u) << "appended after what the list held";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[size_t(i) + 1].GetCustomerID(), int(info.members[i].customer_id));
        EXPECT_EQ(list[size_t(i) + 1].GetCustomerNickname(), info.members[i].nickname);
        EXPECT_EQ(list[size_t(i) + 1].GetType(), 0);
        EXPECT_EQ(list[size_t(i) + 1].GetIdentity(), 0);
    }
    std::set<std::string> names{list[1].GetCustomerNickname(), list[2].GetCustomerNickname()};
    EXPECT_EQ(names, (std::set<std::string>{"同事甲", "同事乙"}));
    // The phone text is the last four digits of the account's number, so the one ending in
    // 00000011 gives "0011".
    for (size_t i = 1; i < 3; ++i)
        EXPECT_EQ(list[i].GetMobile(), list[i].GetCustomerNickname() == "同事甲" ? "0011" : "0022")
            << "the entry's phone text";
    // Released last because the loop above still reads info.members.
    MeetingApi_ReleaseContactsInfo(&info);
}

TEST(ContactRecords, ContactListFillTakesTheLow32BitsAndAnEmptyListAddsNothing)
{
    MeetingContact members[2]{};
    // 2^32 + 7 is 4294967303; its low 32 bits are 7, the customer id the contact record must show.
    members[0].customer_id = (int64_t(1) << 32) + 7;
    std::strcpy(members[0].nickname, "甲");
    std::strcpy(members[0].second_text, "1234");
    members[1].customer_id = 8;
    MeetingContactsInfo info{};
    info.num_members = 2;
    // Points at a local array, so this info must never be handed to
    // MeetingApi_ReleaseContactsInfo.
    info.members = members;
    std::vector<ContactInfo> list;
    ASSERT_EQ(AppendContactsFromContactList(info, list), 2u);
    EXPECT_EQ(list[0].GetCustomerID(), 7);
    EXPECT_EQ(list[0].GetCustomerNickname(), "甲");
    EXPECT_EQ(list[0].GetMobile(), "1234");
    EXPECT_EQ(list[1].GetCustomerID(), 8);
    EXPECT_TRUE(list[1].GetCustomerNickname().empty());

    info.num_members = 0;
    EXPECT_EQ(AppendContactsFromContactList(info, list), 0u);
    // A count of 3 with no array behind it must add nothing: the pointer is checked as well as the
    // count.
    info.num_members = 3;
    info.members = nullptr;
    EXPECT_EQ(AppendContactsFromContactList(info, list), 0u);
    EXPECT_EQ(list.size(), 2u);
}

} // namespace
