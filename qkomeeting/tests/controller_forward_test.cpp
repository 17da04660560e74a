// Meeting-information changes reach the room window at once when it is
// ready, else once more after the wait of their kind; the join broadcast
// is retried up to five times.
#include "controllerfixture.h"

#include "ckosignallistener.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/komsgpayload.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <map>
#include <mutex>

namespace {

// Adds an anonymous session to the common fixture, plus helpers that post a message, open a
// recording room and build a filled record.
class ControllerForwardTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
    }
    // Hands the record over with the message: the caller must not delete or reuse it afterwards,
    // so each post needs a new one. Events are processed twice, so that work queued during the
    // first round is also done before the test looks.
    void Post(int msg, stMsgContent* r, uintptr_t lParam = 0)
    {
        CKoSignalListener::GetInstance()->Listener()->PostMsg(msg, reinterpret_cast<uintptr_t>(r), lParam);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    RecordingRoom* OpenRoom(bool ready)
    {
        auto* joined = new stMsgContent;
        // Joining schedules work of its own. Cutting the list back to its former size removes just
        // that and keeps a deferred try that was already waiting.
        const size_t before = scheduled.size();
        mc->OnJoinedMeeting(reinterpret_cast<uint64_t>(joined));
        // The handler was called directly and not through a posted message, so the record still
        // belongs to this function.
        delete joined;
        scheduled.resize(before); // the ready mark is set by hand here
        auto* room = dynamic_cast<RecordingRoom*>(mc->GetMeetingRoomWidget());
        room->ready = ready;
        return room;
    }
    // The acting customer is 11 and the target 22, so the recorded text shows which of them a
    // handler used: "nickname:11>22" needs both, "host:22" only the target.
    static stMsgContent* Record(const std::string& param)
    {
        auto* r = new stMsgContent;
        r->event_param = param;
        r->acting = CCustomerInfo{11, "dev-11", 2};
        r->target = CCustomerInfo{22, "dev-22", 2};
        r->new_nickname = "Nina";
        r->nickname_changed = 1;
        r->new_theme = "Budget";
        return r;
    }
};

} // namespace

TEST_F(ControllerForwardTest, ReadyRoomGetsEachChangeAtOnce)
{
    struct Case {
        int msg;
        // Matters for the host change only, where 1 takes the host role back and 0 gives it away.
        uintptr_t lParam;
        std::string forwarded;
    };
    const Case cases[] = {
        {WM_SIGNAL_NICKNAME_CHANGED, 0, "nickname:11>22=Nina/1"},
        {WM_SIGNAL_ASSIGN_HOST, 1, "host:22/retrieve"},
        {WM_SIGNAL_ASSIGN_HOST, 0, "host:22/give"},
        {WM_SIGNAL_MEETING_PRIVILEGE_010102, 0, "theme:Budget"},
        {WM_SIGNAL_DISCUSS_013600, 0, "auth:{\"g\":1}"},
        {WM_SIGNAL_DISCUSS_013610, 0, "info:{\"g\":1}"},
        {WM_SIGNAL_DISCUSS_013620, 0, "members:{\"g\":1}"},
        {WM_SIGNAL_DISCUSS_013630, 0, "apply:{\"g\":1}"},
        {WM_SIGNAL_START_DISCUSSION, 0, "joininfo:{\"g\":1}"},
    };
    RecordingRoom* room = OpenRoom(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        room->forwarded.clear();
        Post(c.msg, Record("{\"g\":1}"), c.lParam);
        EXPECT_EQ(room->forwarded, std::vector<std::string>{c.forwarded});
        // A ready room must leave no deferred try behind, or the change would be applied twice.
        EXPECT_TRUE(scheduled.empty());
    }
}

TEST_F(ControllerForwardTest, NotReadyRoomGetsOneDeferredTry)
{
    struct Case {
        int msg;
        int waitMs;
    };
    const Case cases[] = {
        {WM_SIGNAL_NICKNAME_CHANGED, 2000}, {WM_SIGNAL_ASSIGN_HOST, 1000},    {WM_SIGNAL_MEETING_PRIVILEGE_010102, 1000},
        {WM_SIGNAL_DISCUSS_013600, 300},    {WM_SIGNAL_DISCUSS_013610, 1000}, {WM_SIGNAL_DISCUSS_013620, 1000},
        {WM_SIGNAL_DISCUSS_013630, 1000},   {WM_SIGNAL_START_DISCUSSION, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        EXPECT_EQ(MeetingController::ForwardWaitMs(c.msg), c.waitMs);

        // No room at first, one in time: applied even though not yet ready.
        scheduled.clear();
        Post(c.msg, Record("{}"));
        ASSERT_EQ(scheduled.size(), 1u);
        EXPECT_EQ(scheduled[0].first, c.waitMs);
        // The room opens before the wait is over and stays not ready. The deferred try looks for a
        // room again and no longer asks whether it is ready.
        RecordingRoom* room = OpenRoom(false);
        RunScheduled(c.waitMs);
        EXPECT_EQ(room->forwarded.size(), 1u);
        emit QGlobalData::Instance()->sigExitMeetingRoom(0);
        // Objects marked for deferred deletion are not removed by merely returning here, so the
        // old room is flushed out by hand before the next post expects none.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // No room then either: dropped (the holder frees the record).
        Post(c.msg, Record("{}"));
        ASSERT_EQ(scheduled.size(), 1u);
        RunScheduled(c.waitMs);
        // The deferred try does not schedule another one, so a change without a room is given up
        // after a single wait.
        EXPECT_TRUE(scheduled.empty());
    }
}

TEST_F(ControllerForwardTest, JoinBroadcastRetriesUntilTheRoomHasTheMeeting)
{
    // For this message the parameter is the global meeting id, which is compared with the current
    // one before delivery.
    auto* r = Record("global-A");
    r->joined.customer = CCustomerInfo{33, "dev-33", 2};
    Post(WM_SIGNAL_USER_JOINED, r);
    // No room: retried 600 ms apart, at most five times, then dropped.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_EQ(scheduled.size(), 1u) << attempt;
        EXPECT_EQ(scheduled[0].first, 600);
        RunScheduled(600);
    }
    EXPECT_TRUE(scheduled.empty());

    // A room of another meeting: retried until the room joins that one.
    RecordingRoom* room = OpenRoom(false);
    CGlobal::Instance().m_strACurGlobalMeetingID = "global-B";
    r = Record("global-A");
    r->joined.customer = CCustomerInfo{34, "dev-34", 2};
    Post(WM_SIGNAL_USER_JOINED, r);
    EXPECT_TRUE(room->forwarded.empty());
    // The room exists but its id is global-B, so this attempt only schedules the next. Once the id
    // becomes global-A, the following run delivers customer 34, even though the room was never
    // marked ready.
    RunScheduled(600);
    EXPECT_TRUE(room->forwarded.empty());
    CGlobal::Instance().m_strACurGlobalMeetingID = "global-A";
    RunScheduled(600);
    EXPECT_EQ(room->forwarded, std::vector<std::string>{"joined:34"});
    EXPECT_TRUE(scheduled.empty());

    // An empty current id delivers at once, ready or not.
    CGlobal::Instance().m_strACurGlobalMeetingID.clear();
    room->forwarded.clear();
    r = Record("global-C");
    r->joined.customer = CCustomerInfo{35, "dev-35", 2};
    Post(WM_SIGNAL_USER_JOINED, r);
    EXPECT_EQ(room->forwarded, std::vector<std::string>{"joined:35"});
}

TEST_F(ControllerForwardTest, SpeechRecognitionFollowsTheMeeting)
{
    // The speech messages carry no record, so a null one is posted.
    Post(WM_SIGNAL_MEETING_PRIVILEGE_011001, nullptr);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 2000);
    RunScheduled(2000); // no room: nothing

    RecordingRoom* room = OpenRoom(false);
    Post(WM_SIGNAL_MEETING_PRIVILEGE_011001, nullptr);
    RunScheduled(2000);
    EXPECT_EQ(room->forwarded, std::vector<std::string>{"speech:-1"});

    // Switched off: stopped only while the local captions are off.
    room->forwarded.clear();
    CGlobal::Instance().m_bOpenSubtitles = true;
    Post(WM_SIGNAL_MEETING_PRIVILEGE_011000, nullptr);
    // While the local captions are on they still need the recognition, so the message to switch it
    // off has no effect.
    EXPECT_TRUE(room->forwarded.empty());
    CGlobal::Instance().m_bOpenSubtitles = false;
    // The stop reaches the room at once, without the 2000 ms wait of the start.
    Post(WM_SIGNAL_MEETING_PRIVILEGE_011000, nullptr);
    EXPECT_EQ(room->forwarded, std::vector<std::string>{"speech:stop"});
}

// The elapsed time is the current time minus the creation time: 61000 - 1000 = 60000. The tip
// needs both a length above 0 and a public number; the private room stores its 45 but shows
// nothing.
TEST_F(ControllerForwardTest, MeetingTimeAndFreeLength)
{
    struct Case {
        const char* name;
        std::string json;
        std::string meetingId;
        int64_t elapsed;
        int64_t length; // stored afterwards
        bool limitTip;
    };
    const Case cases[] = {
        {"public meeting with a free length", R"({"meeting_create_time":1000,"current_time":61000,)"
                                             R"("free_meeting_length":30})",
         "123456789", 60000, 30, true},
        {"no free length", R"({"meeting_create_time":1000,"current_time":1000,"free_meeting_length":0})",
         "123456789", 0, 0, false},
        {"private room", R"({"meeting_create_time":0,"current_time":5000,"free_meeting_length":45})", "912345678",
         5000, 45, false},
        {"length missing keeps the stored one", R"({"meeting_create_time":0,"current_time":7000})", "123456789",
         7000, 45, false},
        {"not an object", "[1,2]", "123456789", 0, 45, false},
    };
    QGlobalData* ui = QGlobalData::Instance();
    // The rows build on each other: the 45 stored by the private room is what the last two rows
    // expect to find unchanged. Their order must stay.
    ui->m_i64FreeMeetingLength = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signal->SetCurrentMeetingId(c.meetingId);
        QSignalSpy tip(ui, &QGlobalData::sigShowMeetingTimeLimit);
        Post(WM_SIGNAL_SYNC_MEETING_TIME, Record(c.json));
        EXPECT_EQ(ui->m_i64FreeMeetingElapsed, c.elapsed);
        EXPECT_GE(ui->m_i64FreeMeetingTick, 0);
        EXPECT_EQ(ui->m_i64FreeMeetingLength, c.length);
        EXPECT_EQ(tip.count(), c.limitTip ? 1 : 0);
    }
    // Not JSON: nothing stored.
    ui->m_i64FreeMeetingTick = -1;
    // Text that cannot be parsed leaves the -1 in place, whereas the array in the table, which is
    // valid JSON, still sets a tick of 0 or more.
    Post(WM_SIGNAL_SYNC_MEETING_TIME, Record("{broken"));
    EXPECT_EQ(ui->m_i64FreeMeetingTick, -1);
}

namespace {
// Guards the counts, so that a record may also be freed on a thread other than the test's.
std::mutex g_freedLock;
// By the record's tag: an address may be reused once freed.
std::map<std::string, int> g_freed;
// The tag is read before the record is deleted, and the lock is released before the deletion runs.
void CountingEventRecordDelete(void* p)
{
    auto* record = static_cast<stMsgContent*>(p);
    {
        std::lock_guard<std::mutex> lock(g_freedLock);
        ++g_freed[record->request_id];
    }
    delete record;
}
void PlainEventRecordDelete(void* p)
{
    delete static_cast<stMsgContent*>(p);
}
int FreedCount(const std::string& tag)
{
    std::lock_guard<std::mutex> lock(g_freedLock);
    // Looks the tag up without the index operator, which would add an entry for a tag never freed.
    auto it = g_freed.find(tag);
    return it == g_freed.end() ? 0 : it->second;
}
// Returns the record it was given, so that tagging fits into the call that posts it.
stMsgContent* Tagged(stMsgContent* r, const char* tag)
{
    r->request_id = tag;
    return r;
}
} // namespace

// A record is freed once, after its last holder: at once when the message is
// handled or dropped, after the deferred try when one is pending.
TEST_F(ControllerForwardTest, RecordsAreFreedOnceAfterTheLastHolder)
{
    // The deleter is registered per payload kind, so from here on every event record freed goes
    // through the counter.
    RegisterMsgRecordDeleter(KoMsgPayloadKind::EventRecord, &CountingEventRecordDelete);

    Post(WM_PRIVILEGE_APPLY, Tagged(Record("{}"), "ignored")); // not the controller's: dropped
    EXPECT_EQ(FreedCount("ignored"), 1);

    Post(WM_SIGNAL_DISCUSS_013610, Tagged(Record("{}"), "deferred")); // no room: kept for the deferred try
    // Still 0, as the pending try holds the record; it is freed only after that try has run.
    EXPECT_EQ(FreedCount("deferred"), 0);
    RecordingRoom* room = OpenRoom(false);
    RunScheduled(1000);
    EXPECT_EQ(room->forwarded.size(), 1u);
    EXPECT_EQ(FreedCount("deferred"), 1);

    room->ready = true;
    Post(WM_SIGNAL_NICKNAME_CHANGED, Tagged(Record("{}"), "direct"));
    EXPECT_EQ(FreedCount("direct"), 1);

    // The join broadcast's participant is copied: the record goes at once.
    CGlobal::Instance().m_strACurGlobalMeetingID = "g-other";
    Post(WM_SIGNAL_USER_JOINED, Tagged(Record("g-x"), "broadcast"));
    EXPECT_EQ(FreedCount("broadcast"), 1);
    // Runs all five retries, none of which finds the matching meeting. The count must stay at 1,
    // since they work on the copied participant and not on the record.
    for (int attempt = 0; attempt < 5; ++attempt)
        RunScheduled(600);
    EXPECT_EQ(FreedCount("broadcast"), 1);

    // Puts a deleter without counting back in place, so that records of later tests are still
    // freed but no longer counted.
    RegisterMsgRecordDeleter(KoMsgPayloadKind::EventRecord, &PlainEventRecordDelete);
}
