/*
 * Exercises the message side of the pool: a thread that uses it becomes a task with an id, an
 * inbox, sinks and an exit flag. PostMsg puts a message in an inbox, and DispatchInternal or
 * RunBaseLoop takes what is there and calls the sinks on the receiver's own thread. Tests that
 * need exact passes work on a fresh thread and dispatch by hand, while those about wake-ups,
 * timers and load use a thread running a loop. Sinks write to the test's locals, so those have to
 * outlive the sinks.
 */
#include "pooltestutil.h"

#include "Common/blockrelievewnd.h"
#include "Common/tickcount.h"
#include "Common/overrides.h"

#include <platform/msgbus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <set>

using namespace ThreadPoolV4;
using namespace pooltest;
using km::test::waitUntil;

namespace {

// Runs fn on a fresh thread (a fresh task) and waits for it.
template <typename Fn>
void onNewThread(Fn fn)
{
    // The new thread gets a new task with no sinks and an empty inbox. The join ends that task
    // before the call returns, so fn may capture the caller's locals by reference.
    std::thread t(fn);
    t.join();
}

struct PostResult {
    int calls = 0;
    uint64_t poster = 0;
    // Starts as a failure code, so an expected success must have been written by the callback.
    TaskErrorCode rc = TaskErrorNotFound;
};

// The callback keeps a reference to r, so r has to outlive the post. The tests read r right after
// PostMsg returns, which holds them to a callback made during the call.
post_result_fn recordResult(PostResult& r)
{
    return [&r](const uint64_t& poster, const uint16_t&, const task_data_ptr&, const TaskErrorCode& rc) {
        ++r.calls;
        r.poster = poster;
        r.rc = rc;
    };
}

// A task whose loop never times out on its own, so only a post wakes it:
// onOne is its sink for command 1, more registers whatever else it needs.
TaskThread wokenOnlyByPosts(msg_sink_fn onOne, std::function<void()> more = {})
{
    // Ten minutes, far longer than the waits of up to 60 seconds in these tests, so a timeout of
    // the loop cannot hide a lost wake-up.
    constexpr uint32_t kNeverWakesByItself = 600000;
    return TaskThread(
        [onOne = std::move(onOne), more = std::move(more)] {
            // Runs on the new thread, because a sink is registered for the task that makes the
            // call.
            RegMsgSink(1, onOne, nullptr);
            if (more)
                more();
        },
        kNeverWakesByItself);
}

} // namespace

TEST(ThreadPoolPost, ReceiverZeroDeliversNothingButReportsSuccess)
{
    Received got;
    onNewThread([&] {
        // The default sink takes commands without a sink of their own, so command 7 would be
        // recorded if it were delivered.
        RegDefaultMsgSink(recordInto(got), nullptr);
        PostResult r;
        EXPECT_EQ(TaskErrorSuccess, PostMsg(0, 7, std::make_shared<Num>(1), 0, recordResult(r)));
        EXPECT_EQ(1, r.calls);
        EXPECT_EQ(TaskErrorSuccess, r.rc);
        EXPECT_EQ(GetCurrentTaskID(), r.poster);
        // This pass would fetch the message if receiver 0 meant the poster.
        DispatchInternal(nullptr);
    });
    EXPECT_EQ(0u, got.size());
}

// A payload goes as soon as its sink has run, not with the rest of its pass:
// the second message's sink finds the first one's payload gone, whether the
// task posted both to itself or another task posted them to its inbox.
TEST(ThreadPoolPost, APayloadIsReleasedRightAfterItsSink)
{
    for (const bool fromOther : {false, true}) {
        onNewThread([fromOther] {
            std::weak_ptr<task_data_base> first;
            std::vector<int> values;
            bool firstGoneAtSecond = false;
            RegMsgSink(
                5,
                [&](auto&, auto&, const task_data_ptr& p, auto&) {
                    values.push_back(numOf(p));
                    // When the second value is noted, the first message has already been handled
                    // in the same pass. This is the moment at which its payload must be gone.
                    if (values.size() == 2)
                        firstGoneAtSecond = first.expired();
                },
                nullptr);
            const uint64_t me = GetCurrentTaskID();
            const auto postBoth = [&] {
                // The pointer is moved into the post, so the poster keeps no reference and the
                // queued message alone holds the payload.
                auto p1 = std::make_shared<Num>(1);
                first = p1;
                PostMsg(me, 5, std::move(p1));
                PostMsg(me, 5, std::make_shared<Num>(2));
            };
            if (fromOther)
                onNewThread(postBoth);
            else
                postBoth();
            int busy = 0;
            DispatchInternal(&busy);
            EXPECT_EQ((std::vector<int>{1, 2}), values) << "from another task: " << fromOther;
            EXPECT_TRUE(firstGoneAtSecond) << "from another task: " << fromOther;
            EXPECT_TRUE(first.expired());
        });
    }
}

TEST(ThreadPoolPost, SelfMessageComesInALaterPass)
{
    onNewThread([] {
        std::vector<int> seen;
        RegMsgSink(
            1,
            [&](auto&, auto&, const task_data_ptr& p, auto&) {
                seen.push_back(numOf(p));
                // Posted from inside a sink, while a pass is running. The pass does not pick it
                // up, so a task that keeps posting to itself cannot make one pass endless.
                if (numOf(p) == 1)
                    PostMsg(kReceiverSelf, 1, std::make_shared<Num>(2));
            },
            nullptr);
        PostMsg(kReceiverSelf, 1, std::make_shared<Num>(1));
        DispatchInternal(nullptr);
        EXPECT_EQ(std::vector<int>({1}), seen);
        DispatchInternal(nullptr);
        EXPECT_EQ(std::vector<int>({1, 2}), seen);
    });
}

// Posts a task makes to itself and posts other tasks make to it, mixed:
// one pass delivers them in the order they were made, whichever way each
// one travelled. 'S' is a post to itself (by id or as -1), 'O' one from
// another thread, finished before the next post.
TEST(ThreadPoolPost, PostsToItselfAndFromOthersComeInTheOrderTheyWereMade)
{
    for (const char* order : {"SSS", "OOO", "SSOS", "OSS", "SOSO", "OSOS", "SOOS", "SSOOSS"}) {
        SCOPED_TRACE(order);
        onNewThread([order] {
            std::vector<int> seen;
            RegMsgSink(1, [&](auto&, auto&, const task_data_ptr& p, auto&) { seen.push_back(numOf(p)); }, nullptr);
            const uint64_t self = GetCurrentTaskID();
            // Two rounds: the second starts after a pass has emptied the inbox.
            for (int round = 0; round < 2; ++round) {
                std::vector<int> made;
                for (int i = 0; order[i]; ++i) {
                    // The number carries round and position: the third post of the second round is
                    // 1 * 100 + 2 = 102.
                    const int n = round * 100 + i;
                    // Posts to itself at odd positions use the -1 form and those at even positions
                    // the id, so both forms are mixed in one batch. A post by another task is
                    // joined before the next one, which gives the expected list a definite order.
                    if (order[i] == 'S')
                        PostMsg(i % 2 ? kReceiverSelf : self, 1, std::make_shared<Num>(n));
                    else
                        onNewThread([&] { PostMsg(self, 1, std::make_shared<Num>(n)); });
                    made.push_back(n);
                }
                seen.clear();
                int busy = 0;
                DispatchInternal(&busy);
                EXPECT_EQ(1, busy);
                EXPECT_EQ(made, seen) << "round " << round;
                // A second pass finds nothing, so no message was held back for later.
                DispatchInternal(&busy);
                EXPECT_EQ(0, busy) << "one pass took everything";
            }
        });
    }
}

// A task loop that never wakes by itself runs a chain of posts to itself,
// and keeps taking outside messages meanwhile: a post to itself needs no
// wake-up, and the loop does not sleep while one waits.
TEST(ThreadPoolLoop, AChainOfPostsToItselfRunsWithoutWakeUps)
{
    constexpr int kChain = 20000;
    std::atomic<int> links{0};
    std::atomic<int> outside{0};
    TaskThread task = wokenOnlyByPosts(
        [&](auto&, auto&, const task_data_ptr& p, auto&) {
            // A message with number n posts n - 1 until 1 is reached, so starting at 20000 gives
            // exactly 20000 links.
            ++links;
            if (numOf(p) > 1)
                PostMsg(kReceiverSelf, 1, std::make_shared<Num>(numOf(p) - 1));
        },
        [&] { RegMsgSink(2, [&](auto&, auto&, auto&, auto&) { ++outside; }, nullptr); });
    PostMsg(task.id(), 1, std::make_shared<Num>(kChain));
    // These come from another thread while the chain runs. They must get through although the loop
    // has a post to itself waiting nearly all the time.
    for (int i = 0; i < 100; ++i)
        PostMsg(task.id(), 2, nullptr);
    EXPECT_TRUE(waitUntil([&] { return links.load() == kChain && outside.load() == 100; }, std::chrono::seconds(60)))
        << links.load() << " links, " << outside.load() << " outside";
}

TEST(ThreadPoolPost, BroadcastReachesEveryOtherTaskWithTheSamePayload)
{
    Received got;
    auto setup = [&] { RegMsgSink(3, recordInto(got), nullptr); };
    TaskThread a(setup), b(setup), c(setup);
    Received mine;
    RegMsgSink(3, recordInto(mine), nullptr);
    auto payload = std::make_shared<Num>(42);
    EXPECT_EQ(TaskErrorSuccess, PostMsg(kReceiverAllButSelf, 3, payload));
    ASSERT_TRUE(waitUntil([&] { return got.size() >= 3; }));
    // The test thread runs no loop, so a copy sent to it would stay unseen without this pass.
    DispatchInternal(nullptr);
    std::set<uint64_t> tasks;
    for (const auto& i : got.snapshot()) {
        tasks.insert(i.task);
        // Comparing addresses shows that the receivers share one payload object and do not get
        // copies.
        EXPECT_EQ(payload.get(), i.payload);
        EXPECT_EQ(GetCurrentTaskID(), i.sender);
    }
    EXPECT_EQ((std::set<uint64_t>{a.id(), b.id(), c.id()}), tasks);
    EXPECT_EQ(0u, mine.size()) << "the poster is not a receiver of -2";
    // The test thread's task lives on after this test, while the sink refers to the local mine, so
    // it is unregistered here.
    UnregMsgSink(3);
}

TEST(ThreadPoolPost, ClassBroadcastFromAnUnmanagedTaskReachesNobody)
{
    Received got;
    // A default sink records whatever command arrives, so nothing can slip past unseen.
    TaskThread a([&] { RegDefaultMsgSink(recordInto(got), nullptr); });
    PostResult r;
    EXPECT_EQ(TaskErrorSuccess, PostMsg(kReceiverMyClass, 9, nullptr, 0, recordResult(r)));
    EXPECT_EQ(TaskErrorSuccess, r.rc);
    // A later message to the same task arrives alone.
    PostMsg(a.id(), 10, nullptr);
    ASSERT_TRUE(waitUntil([&] { return got.size() >= 1; }));
    a.stop();
    // Messages from one sender keep their order, so a delivered command 9 would be in the list
    // ahead of 10.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(10, got.snapshot()[0].cmd);
}

// A post to an id not handed out yet makes no inbox: such an inbox would
// stay for good and collect every broadcast. The post is dropped, as one to
// an ended task; the task that later gets the id starts with an empty inbox.
TEST(ThreadPoolPost, MessageToAnIdNotYetHandedOutIsDropped)
{
    // Makes sure that the test thread has its own id before the probe. Otherwise it could take the
    // id counted on below at its first post.
    ASSERT_NE(0u, GetCurrentTaskID());
    uint64_t probe = 0;
    onNewThread([&] { probe = GetCurrentTaskID(); });
    // Ids are handed out one after another, so the next new task gets the probe's id plus one.
    const uint64_t future = probe + 1;
    PostResult r;
    EXPECT_EQ(TaskErrorSuccess, PostMsg(future, 5, std::make_shared<Num>(77), 0, recordResult(r)));
    EXPECT_EQ(1, r.calls);
    // A broadcast reaches the inboxes that exist, so it would add a second message if the first
    // post had made one.
    EXPECT_EQ(TaskErrorSuccess, PostMsg(kReceiverAllButSelf, 5, std::make_shared<Num>(78)));
    uint64_t found = 0;
    // An unnamed task can be looked up by its decimal id, so this search tells whether the pool
    // has an entry for it.
    EXPECT_EQ(TaskErrorNotFound, GetTaskByName(std::to_wstring(future), found)) << "no entry was made";
    std::vector<int> values;
    uint64_t id = 0;
    onNewThread([&] {
        id = GetCurrentTaskID();
        RegMsgSink(5, [&](auto&, auto&, const task_data_ptr& p, auto&) { values.push_back(numOf(p)); }, nullptr);
        DispatchInternal(nullptr);
    });
    // The empty list below means something only if this task really got the foreseen id.
    EXPECT_EQ(future, id);
    EXPECT_TRUE(values.empty());
}

TEST(ThreadPoolPost, MessagesToAnEndedTaskDoNotPileUp)
{
    uint64_t ended = 0;
    // The thread has been joined by the time this returns, so the id belongs to a task that is
    // over.
    onNewThread([&] { ended = GetCurrentTaskID(); });
    ASSERT_NE(0u, ended);
    const std::wstring name = std::to_wstring(ended);
    uint64_t found = 0;
    ASSERT_EQ(TaskErrorNotFound, GetTaskByName(name, found));

    PostResult r;
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(TaskErrorSuccess, PostMsg(ended, 1, std::make_shared<Num>(i), 0, recordResult(r)));
    // To the poster a dropped message looks like a delivered one: the callback runs and reports
    // success.
    EXPECT_EQ(1000, r.calls);
    EXPECT_EQ(TaskErrorSuccess, r.rc);
    EXPECT_EQ(TaskErrorSuccess, PostMsg(kReceiverAllButSelf, 2, nullptr));
    // No inbox was made for the ended id: nothing holds these messages.
    EXPECT_EQ(TaskErrorNotFound, GetTaskByName(name, found));
}

// A poster that knows a receiver's inbox (it posted there before) posts to
// it without the pool: once the receiver ends, neither what waited in its
// inbox nor later posts are kept alive by that knowledge.
TEST(ThreadPoolPost, AnEndedTasksInboxHoldsNothingForItsPosters)
{
    std::atomic<uint64_t> id{0};
    std::atomic<bool> leave{false};
    std::thread quiet([&] {
        // The id is also the signal that the task exists, since 0 means that the thread has not
        // got this far.
        id = GetCurrentTaskID();
        waitUntil([&] { return leave.load(); }); // never delivers
    });
    ASSERT_TRUE(waitUntil([&] { return id.load() != 0; }));
    auto first = std::make_shared<Num>(1);
    auto queued = std::make_shared<Num>(2);
    const std::weak_ptr<Num> queuedSeen = queued;
    // The first post makes this thread acquainted with the inbox, so the second one can take the
    // direct way that this test is about.
    EXPECT_EQ(TaskErrorSuccess, PostMsg(id.load(), 1, first));
    EXPECT_EQ(TaskErrorSuccess, PostMsg(id.load(), 1, queued));
    // With the test's own reference gone, the message in the inbox is what keeps the payload
    // alive.
    queued.reset();
    EXPECT_FALSE(queuedSeen.expired()) << "waits in the inbox";
    leave = true;
    // The task ends with its thread, so after the join its inbox has to have let go of its
    // messages.
    quiet.join();
    EXPECT_TRUE(queuedSeen.expired()) << "the ended task's inbox still holds its messages";
    auto late = std::make_shared<Num>(3);
    const std::weak_ptr<Num> lateSeen = late;
    // The poster still knows the old inbox from before, which makes this the post that could get
    // stuck there.
    EXPECT_EQ(TaskErrorSuccess, PostMsg(id.load(), 1, late));
    late.reset();
    EXPECT_TRUE(lateSeen.expired()) << "a post to the ended task was kept";
}

TEST(ThreadPoolPost, ByNameFindsAnyCaseAndReportsUnknownNames)
{
    Received got;
    TaskThread a([&] {
        EXPECT_EQ(TaskErrorSuccess, SetCurrentName(L"Renderer"));
        RegDefaultMsgSink(recordInto(got), nullptr);
    });
    PostResult r;
    EXPECT_EQ(TaskErrorSuccess, PostMsg(std::wstring(L"rENDERER"), 4, nullptr));
    // An unknown name fails, unlike an unknown id, for which PostMsg reports success.
    EXPECT_EQ(TaskErrorNotFound, PostMsg(std::wstring(L"nobody"), 4, nullptr, 0, recordResult(r)));
    EXPECT_EQ(0, r.calls) << "no callback when the name is unknown";
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
    uint64_t id = 0;
    EXPECT_EQ(TaskErrorSuccess, GetTaskByName(L"RENDERER", id));
    EXPECT_EQ(a.id(), id) << "posting leaves the name unchanged";
}

// Names match without case by one rule in every process locale: under
// "C" the runtime's own towlower would keep "\u00C4" and "\u00E4" apart.
TEST(ThreadPoolNames, NonAsciiNamesMatchWithoutCaseInTheCLocale)
{
    // Copied into a string, because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string before = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
    std::atomic<bool> named{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        // A name is taken while its task lives, so the holder keeps its thread waiting until both
        // checks are done.
        EXPECT_EQ(TaskErrorSuccess, SetCurrentName(L"\u00C4rger"));
        named = true;
        waitUntil([&] { return release.load(); });
    });
    ASSERT_TRUE(waitUntil([&] { return named.load(); }));
    uint64_t id = 0;
    EXPECT_EQ(TaskErrorSuccess, GetTaskByName(L"\u00E4RGER", id));
    // The rule that finds a name also guards it: a second task cannot take the same name in
    // another case.
    onNewThread([] { EXPECT_EQ(TaskErrorNameUsed, SetCurrentName(L"\u00E4rger")); });
    release = true;
    holder.join();
    setlocale(LC_ALL, before.c_str());
}

TEST(ThreadPoolNames, NamingRules)
{
    std::atomic<bool> named{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        SetCurrentName(L"Board");
        named = true;
        waitUntil([&] { return release.load(); });
    });
    ASSERT_TRUE(waitUntil([&] { return named.load(); }));

    onNewThread([] {
        const std::wstring own = std::to_wstring(GetCurrentTaskID());
        // A decimal name is allowed just for the task whose id it is, so the next number is
        // refused whether or not a task has it yet.
        const std::wstring other = std::to_wstring(GetCurrentTaskID() + 1);
        // The rows run in order on one task. After "Painter" is accepted, the refused "007" must
        // leave it in place, which the lookup after the loop confirms.
        struct Case {
            std::wstring name;
            TaskErrorCode rc;
        } cases[] = {
            {L"board", TaskErrorNameUsed},
            {L"BOARD", TaskErrorNameUsed},
            {other, TaskErrorInvalidName},
            {std::wstring(L"ab\0cd", 5), TaskErrorInvalidName},
            {own, TaskErrorSuccess},
            {L"", TaskErrorSuccess},
            {L"Painter", TaskErrorSuccess},
            {L"007", TaskErrorInvalidName},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.rc, SetCurrentName(c.name)) << std::string(c.name.begin(), c.name.end());
        uint64_t id = 0;
        EXPECT_EQ(TaskErrorSuccess, GetTaskByName(L"painter", id));
        EXPECT_EQ(GetCurrentTaskID(), id);
        // An empty name gives the decimal id back.
        EXPECT_EQ(TaskErrorSuccess, SetCurrentName(L""));
        EXPECT_EQ(TaskErrorSuccess, GetTaskByName(own, id));
    });
    release = true;
    holder.join();
}

TEST(ThreadPoolSinks, ReplacementDefaultAndDrop)
{
    onNewThread([] {
        std::vector<std::string> log;
        RegMsgSink(1, [&](auto&, auto&, auto&, auto&) { log.push_back("first"); }, nullptr);
        RegMsgSink(1, [&](auto&, auto&, auto&, auto&) { log.push_back("second"); }, nullptr);
        // This object is given at registration and reaches the sink as its fourth argument, apart
        // from the message's own payload, which is null here.
        auto data = std::make_shared<Num>(5);
        RegDefaultMsgSink(
            [&](auto&, const uint16_t& cmd, auto&, const task_data_ptr& d) {
                log.push_back("default" + std::to_string(cmd) + ":" + std::to_string(numOf(d)));
            },
            data);
        // Command 1 goes to the sink registered last. Command 2 has none of its own and goes to
        // the default sink, which logs "default2:5".
        PostMsg(kReceiverSelf, 1, nullptr);
        PostMsg(kReceiverSelf, 2, nullptr);
        DispatchInternal(nullptr);
        // With the default sink gone too, the next two messages have no taker and are dropped, so
        // the log stays at two entries.
        UnregDefaultMsgSink();
        PostMsg(kReceiverSelf, 2, nullptr);
        UnregMsgSink(1);
        PostMsg(kReceiverSelf, 1, nullptr);
        DispatchInternal(nullptr);
        EXPECT_EQ((std::vector<std::string>{"second", "default2:5"}), log);
    });
}

TEST(ThreadPoolSinks, SinkChangesAffectTheRestOfTheBatch)
{
    onNewThread([] {
        std::vector<int> seen;
        // The batch is 1(0), 2(0), 1(1), 2(1). The first message records 0, adds the sink for 2
        // and removes its own. 2(0) then gives 100, 1(1) is dropped and 2(1) gives 101, so the
        // sink is looked up for each message and not once per pass.
        RegMsgSink(
            1,
            [&](auto&, auto&, const task_data_ptr& p, auto&) {
                seen.push_back(numOf(p));
                RegMsgSink(
                    2, [&](auto&, auto&, const task_data_ptr& q, auto&) { seen.push_back(100 + numOf(q)); },
                    nullptr);
                UnregMsgSink(1);
            },
            nullptr);
        for (int i = 0; i < 2; ++i) {
            PostMsg(kReceiverSelf, 1, std::make_shared<Num>(i));
            PostMsg(kReceiverSelf, 2, std::make_shared<Num>(i));
        }
        DispatchInternal(nullptr);
        EXPECT_EQ((std::vector<int>{0, 100, 101}), seen);
    });
}

TEST(ThreadPoolLoop, DispatchReportsBusyOnlyWithWork)
{
    onNewThread([] {
        // Starts at -1, so the 0 expected below has to be written by the call.
        int busy = -1;
        EXPECT_EQ(TaskErrorSuccess, DispatchInternal(&busy));
        EXPECT_EQ(0, busy);
        PostMsg(kReceiverSelf, 1, nullptr);
        EXPECT_EQ(TaskErrorSuccess, DispatchInternal(&busy));
        EXPECT_EQ(1, busy) << "a fetched message counts even without a sink";
        EXPECT_EQ(TaskErrorSuccess, DispatchInternal(nullptr));
    });
}

TEST(ThreadPoolLoop, ExitRequestedInASinkEndsTheLoopAfterTheBatch)
{
    onNewThread([] {
        std::vector<int> seen;
        RegMsgSink(
            1,
            [&](auto&, auto&, const task_data_ptr& p, auto&) {
                seen.push_back(numOf(p));
                if (numOf(p) == 1)
                    SetExitLoop(1);
            },
            nullptr);
        for (int i = 0; i < 3; ++i)
            PostMsg(kReceiverSelf, 1, std::make_shared<Num>(i));
        // The three messages are fetched as one batch, so 2 is still delivered after 1 has asked
        // for the exit. The loop then returns without sleeping for its 60 seconds.
        EXPECT_EQ(TaskErrorSuccess, RunBaseLoop({}, {}, 60000));
        EXPECT_EQ((std::vector<int>{0, 1, 2}), seen);
        int value = 0;
        IsExitLoop(value);
        // Ending the loop does not clear the flag, so the caller can still see that an exit was
        // asked for.
        EXPECT_EQ(1, value);
    });
}

TEST(ThreadPoolLoop, SecondCallbackReturningZeroEndsTheLoop)
{
    onNewThread([] {
        int calls = 0;
        // The callback returns 1 twice and 0 on the third call. No message is needed, as the wait
        // of 1 ms keeps the loop turning.
        EXPECT_EQ(TaskErrorSuccess, RunBaseLoop({}, [&] { return ++calls < 3 ? 1 : 0; }, 1));
        EXPECT_EQ(3, calls);
    });
}

TEST(ThreadPoolLoop, OrderPerSenderUnderLoad)
{
    constexpr int kSenders = 4;
    constexpr int kPerSender = 5000;
    std::mutex lock;
    // Kept apart by sender, because the pool's order is checked within one sender's posts and the
    // four streams may mix freely.
    std::map<uint64_t, std::vector<int>> bySender;
    std::atomic<int> total{0};
    TaskThread receiver([&] {
        RegMsgSink(
            1,
            [&](const uint64_t& sender, auto&, const task_data_ptr& p, auto&) {
                std::lock_guard<std::mutex> g(lock);
                bySender[sender].push_back(numOf(p));
                // Raised after the value is stored, so a full total means that the lists are full
                // too.
                ++total;
            },
            nullptr);
    });
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&] {
            for (int i = 0; i < kPerSender; ++i)
                PostMsg(receiver.id(), 1, std::make_shared<Num>(i));
        });
    }
    for (auto& t : senders)
        t.join();
    ASSERT_TRUE(waitUntil([&] { return total.load() == kSenders * kPerSender; }, std::chrono::seconds(60)));
    receiver.stop();
    ASSERT_EQ(static_cast<size_t>(kSenders), bySender.size());
    for (const auto& [sender, values] : bySender) {
        // The count shows that nothing was lost and the sort check that nothing overtook. Either
        // one alone would miss the other fault.
        ASSERT_EQ(static_cast<size_t>(kPerSender), values.size());
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << "sender " << sender;
    }
}

// Two tasks answer each other's message, each waking only by the other's
// post (their loops never time out on their own): a lost wake-up stops the
// exchange for good.
TEST(ThreadPoolLoop, PingPongNeverLosesAWakeUp)
{
    constexpr int kRounds = 20000;
    // ping's sink has to name pong before pong exists, so the id is filled in later.
    std::atomic<uint64_t> pongId{0};
    std::atomic<int> rounds{0};
    TaskThread ping = wokenOnlyByPosts([&](auto&, auto&, auto&, auto&) {
        // The answer to round 20000 is left out, which lets the exchange run dry.
        if (rounds.fetch_add(1) + 1 < kRounds)
            PostMsg(pongId.load(), 1, nullptr);
    });
    TaskThread pong = wokenOnlyByPosts([&](auto&, auto&, auto&, auto&) { PostMsg(ping.id(), 1, nullptr); });
    // Set before the first message goes out. ping posts only in reply, so it cannot read the
    // starting 0, which would reach nobody.
    pongId = pong.id();
    PostMsg(pong.id(), 1, nullptr);
    EXPECT_TRUE(waitUntil([&] { return rounds.load() >= kRounds; }, std::chrono::seconds(60))) << rounds.load();
}

// Bursts posted back to back to a task whose loop never times out on its
// own: however the loop takes a stream, the end of each burst reaches the
// sink with no further post to wake it, and in the order of posting.
TEST(ThreadPoolLoop, EveryBurstArrivesWholeWithoutALaterPost)
{
    constexpr int kBursts = 20;
    constexpr int kPerBurst = 3000;
    std::mutex lock;
    std::vector<int> values;
    std::atomic<int> count{0};
    TaskThread receiver = wokenOnlyByPosts([&](auto&, auto&, const task_data_ptr& p, auto&) {
        std::lock_guard<std::mutex> g(lock);
        values.push_back(numOf(p));
        // Counted after the value is stored and under the same lock, so the wait below cannot end
        // before the list is complete.
        ++count;
    });
    int sent = 0;
    for (int b = 0; b < kBursts; ++b) {
        // The numbers run on from burst to burst, so in the end each value must equal its index,
        // from 0 to 59999.
        for (int i = 0; i < kPerBurst; ++i)
            PostMsg(receiver.id(), 1, std::make_shared<Num>(sent++));
        // The next burst starts after this one has arrived whole. A last message left behind would
        // therefore get no help from a later post and would time out here.
        ASSERT_TRUE(waitUntil([&] { return count.load() == sent; })) << "burst " << b << ": " << count.load()
                                                                         << " of " << sent;
    }
    receiver.stop();
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(static_cast<size_t>(sent), values.size());
    for (int i = 0; i < sent; ++i)
        ASSERT_EQ(i, values[i]);
}

TEST(ThreadPoolLoop, TimersFireUnderSteadyMessageTraffic)
{
    std::atomic<int> ticks{0};
    std::atomic<int> messages{0};
    // Shared between the receiver's thread, which creates and deletes the helper, and the test
    // thread, which watches for it to become null.
    std::atomic<CTaskTimerHelper*> timer{nullptr};
    TaskThread receiver(
        [&] {
            RegMsgSink(1, [&](auto&, auto&, auto&, auto&) { ++messages; }, nullptr);
            // The helper belongs to the receiver's thread and ends there.
            RegMsgSink(2, [&](auto&, auto&, auto&, auto&) { delete timer.exchange(nullptr); }, nullptr);
            auto* t = new CTaskTimerHelper;
            t->SetCallBack([&](const uint64_t&) { ++ticks; });
            t->Start(20, 0, 0);
            // Published after Start, so the pointer stands for a running timer.
            timer = t;
        },
        1000);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (!stop)
            PostMsg(receiver.id(), 1, nullptr);
    });
    // The receiver's wake event is set far more often than every 20 ms:
    // three ticks counted from the moment the traffic reached the receiver.
    // (The timer may tick before the flood thread first runs.)
    const bool flowing = waitUntil([&] { return messages.load() > 0; }, std::chrono::seconds(20));
    const int before = ticks.load();
    const int messagesBefore = messages.load();
    const bool fired = waitUntil([&] { return ticks.load() >= before + 3; }, std::chrono::seconds(20));
    const int handled = messages.load();
    // The flood is stopped and joined before the results are checked, and its last read of
    // receiver is over before the receiver stops.
    stop = true;
    flood.join();
    EXPECT_TRUE(flowing) << "no message reached the receiver";
    EXPECT_TRUE(fired) << "ticks " << ticks.load() - before << " with " << handled << " messages";
    EXPECT_GT(handled, messagesBefore) << "the traffic went on while the timer ticked";
    // The helper has to be deleted by a sink on the receiver's thread, so the test waits for that
    // before it stops the loop.
    PostMsg(receiver.id(), 2, nullptr);
    EXPECT_TRUE(waitUntil([&] { return timer.load() == nullptr; }));
    receiver.stop();
}

// A loop woken by posts far more often than its wait period still runs its
// idle callbacks and its own callback (the GUI pump of a window loop).
TEST(ThreadPoolLoop, IdleAndLoopCallbacksRunUnderSteadyMessageTraffic)
{
    std::atomic<int> idles{0};
    std::atomic<int> loopCalls{0};
    std::atomic<int> messages{0};
    std::atomic<uint64_t> id{0};
    std::atomic<bool> leave{false};
    std::thread loop([&] {
        RegMsgSink(1, [&](auto&, auto&, auto&, auto&) { ++messages; }, nullptr);
        // A local of the loop's thread, so the helper is created, used and destroyed on the thread
        // whose loop calls it.
        CTaskIdleHelper idle;
        idle.SetCallBack([&](const uint64_t&) { ++idles; });
        idle.Start();
        // Published after the sink and the idle helper are ready, since the flood starts as soon
        // as the id is seen.
        id = GetCurrentTaskID();
        RunBaseLoop({}, [&] {
            ++loopCalls;
            return leave.load() ? 0 : 1;
        }, 30);
    });
    ASSERT_TRUE(waitUntil([&] { return id.load() != 0; }));
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (!stop) {
            PostMsg(id.load(), 1, nullptr);
            // One post per millisecond or so against a wait period of 30 ms: the loop seldom gets
            // to sleep its full period, but the receiver is not swamped.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Counted from the first delivered message: the flood has begun.
    ASSERT_TRUE(waitUntil([&] { return messages.load() > 0; }));
    // Both counts may have risen before the traffic began, so the three further calls are counted
    // from here.
    const int idlesBefore = idles.load();
    const int callsBefore = loopCalls.load();
    const bool ran = waitUntil([&] { return idles.load() >= idlesBefore + 3 && loopCalls.load() >= callsBefore + 3; },
                               std::chrono::seconds(20));
    // leave makes the loop's callback return 0 and stop ends the flood. Both threads are joined
    // before the check, so a failure leaves none running.
    leave = true;
    stop = true;
    flood.join();
    loop.join();
    EXPECT_TRUE(ran) << "idles " << idles.load() - idlesBefore << ", loop calls " << loopCalls.load() - callsBefore
                     << " with " << messages.load() << " messages";
}

TEST(ThreadPoolPump, TimerWindowDispatchesOnItsThread)
{
    // Takes the place of the window host: it notes what it was asked for and keeps the tick
    // function for the test to call by hand. It returns itself as a window that is not null, and
    // destroying the window empties onTick.
    struct FakeHost final : BlockRelieveHost {
        void* CreateTimerWindow(const wchar_t* cls, const wchar_t* name, uint32_t period,
                                std::function<void()> tick) override
        {
            className = cls;
            windowName = name;
            periodMs = period;
            onTick = std::move(tick);
            return this;
        }
        void DestroyTimerWindow(void*) override { onTick = nullptr; }
        std::wstring className, windowName;
        uint32_t periodMs = 0;
        std::function<void()> onTick;
    } host;

    onNewThread([&] {
        SetBlockRelieveHost(nullptr);
        {
            // Without a host: a message window of the platform's bus, whose
            // timer ticks arrive when this thread pumps the bus.
            std::vector<int> got;
            RegMsgSink(2, [&](auto&, auto&, const task_data_ptr& p, auto&) { got.push_back(numOf(p)); }, nullptr);
            // The wrapper sets up its window when constructed and gives it up when it goes, so the
            // braces around it decide how long ticks can come.
            CBlockRelievePumpWrapper bus;
            ASSERT_NE(nullptr, bus.Window());
            ASSERT_NE(nullptr, bus.Window()->WindowHandle());
            PostMsg(kReceiverSelf, 2, std::make_shared<Num>(5));
            EXPECT_TRUE(waitUntil([&] {
                // No loop runs on this thread. Pumping the bus lets the timer tick, and the tick
                // dispatches the task's messages.
                platform::PumpMessages(20);
                return !got.empty();
            }));
            EXPECT_EQ(std::vector<int>({5}), got);
            // The sink refers to a list that ends with this block.
            UnregMsgSink(2);
        }
        SetBlockRelieveHost(&host);
        std::vector<int> seen;
        RegMsgSink(1, [&](auto&, auto&, const task_data_ptr& p, auto&) { seen.push_back(numOf(p)); }, nullptr);
        {
            CBlockRelievePumpWrapper pump;
            EXPECT_EQ(L"BlockRelieveWndCls", host.className);
            EXPECT_EQ(L"BlockRelieveWnd", host.windowName);
            EXPECT_EQ(100u, host.periodMs);
            PostMsg(kReceiverSelf, 1, std::make_shared<Num>(8));
            ASSERT_TRUE(host.onTick);
            // Calling the tick delivers the queued message before it returns, so seen can be
            // checked without waiting.
            host.onTick();
            EXPECT_EQ(std::vector<int>({8}), seen);

            // Starts at 7 to tell an untouched result from a written one. Another message, or a
            // last argument of 1, gives 0 and leaves it alone; a timer message with a last
            // argument of 0 is handled and sets it to 0.
            intptr_t result = 7;
            EXPECT_EQ(0, pump.Window()->ProcessWindowMessage(nullptr, 0x0010, 0, 0, result, 0));
            EXPECT_EQ(0, pump.Window()->ProcessWindowMessage(nullptr, CBlockRelieveWnd::kWmTimer, 0, 0, result, 1));
            EXPECT_EQ(7, result);
            EXPECT_EQ(1, pump.Window()->ProcessWindowMessage(nullptr, CBlockRelieveWnd::kWmTimer, 42, 0, result, 0));
            EXPECT_EQ(0, result);
        }
        EXPECT_FALSE(host.onTick) << "destroying the wrapper ends the ticks";
        // The host is a local of this test, so the pointer to it is withdrawn before it goes.
        SetBlockRelieveHost(nullptr);
    });
}

// A task's dump of itself shows the messages it posted to itself, ahead of
// those others posted after them.
TEST(ThreadPoolPrint, ATasksOwnDumpShowsItsPostsToItselfFirst)
{
    onNewThread([] {
        SetCurrentName(L"SelfDumper");
        const std::string me = std::to_string(GetCurrentTaskID());
        PostMsg(kReceiverSelf, 21, nullptr);
        std::string other;
        // Joined before the dump, so command 22 is already in the inbox and was posted after 21.
        onNewThread([&] {
            other = std::to_string(GetCurrentTaskID());
            PostMsg(std::stoull(me), 22, nullptr);
        });
        testing::internal::CaptureStdout();
        PrintMeta();
        const std::string out = testing::internal::GetCapturedStdout();
        // Every dump entry starts with the task's id and name and then the id once more as
        // receiver, followed directly by its messages.
        const std::string entry = "\ttask_id: " + me + "\n\tname: SelfDumper\n\t(recv)task_id: " + me + "\n";
        size_t pos = out.find(entry);
        ASSERT_NE(std::string::npos, pos) << out;
        pos += entry.size();
        for (const auto& [sender, cmd] : {std::pair{me, 21}, std::pair{other, 22}}) {
            const std::string head = "\t\tsender_id: " + sender + "\n\t\treceiver_id: " + me + "\n\t\tstamp: ";
            // Finding the text exactly at pos, not merely somewhere later, shows that nothing
            // stands between this message and the one before.
            ASSERT_EQ(pos, out.find(head, pos)) << out.substr(pos, 200);
            // The stamp is not known in advance, so the rest of its line is skipped.
            pos = out.find('\n', pos + head.size()) + 1;
            const std::string cmdLine = "\t\tcmd: " + std::to_string(cmd) + "\n";
            ASSERT_EQ(pos, out.find(cmdLine, pos));
            pos += cmdLine.size();
        }
    });
}

TEST(ThreadPoolPrint, DumpListsQueuedMessagesInOrder)
{
    std::atomic<uint64_t> id{0};
    std::atomic<bool> release{false};
    std::thread quiet([&] {
        // The name is set before the id is published, so a dump made after the wait shows it. The
        // thread then dispatches nothing and its messages stay queued.
        SetCurrentName(L"DumpTarget");
        id = GetCurrentTaskID();
        waitUntil([&] { return release.load(); });
    });
    ASSERT_TRUE(waitUntil([&] { return id.load() != 0; }));
    for (uint16_t cmd : {11, 12, 13})
        PostMsg(id.load(), cmd, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(TaskErrorSuccess, PrintMeta());
    const std::string out = testing::internal::GetCapturedStdout();
    // The thread is released and joined before the assertions, as an early return with it still
    // joinable would end the program.
    release = true;
    quiet.join();

    // Position 0: the dump has to begin with this heading, with the exit flag at 0.
    EXPECT_EQ(0u, out.find("-------------PrintMeta------------\n_exit_flag: 0\n_cursor: "));
    for (const char* title : {"\n_static_table: \n", "\n_managed_cls_table: \n", "\n_managed_task_index: \n",
                              "\n_managed_thread_index: \n"})
        EXPECT_NE(std::string::npos, out.find(title)) << title;
    const std::string me = std::to_string(GetCurrentTaskID());
    const std::string target = std::to_string(id.load());
    std::string expected = "\ttask_id: " + target + "\n\tname: DumpTarget\n\t(recv)task_id: " + target + "\n";
    const size_t at = out.find(expected);
    ASSERT_NE(std::string::npos, at) << out;
    size_t pos = at + expected.size();
    // pos moves over one whole message a turn, so the three must follow each other without gaps
    // and in posting order.
    for (int cmd : {11, 12, 13}) {
        const std::string head = "\t\tsender_id: " + me + "\n\t\treceiver_id: " + target + "\n\t\tstamp: ";
        ASSERT_EQ(pos, out.find(head, pos)) << out.substr(pos, 200);
        pos = out.find('\n', pos + head.size()) + 1;
        const std::string cmdLine = "\t\tcmd: " + std::to_string(cmd) + "\n";
        ASSERT_EQ(pos, out.find(cmdLine, pos));
        pos += cmdLine.size();
    }
}

// What a queued message shows comes back whole: commands over the full 16
// bits and stamps far past 32 bits, each with its own message.
namespace {
// The tick source is a plain function pointer and cannot capture, so its value lives in a global.
// It is atomic because other threads may ask for the time while it is replaced.
std::atomic<uint64_t> g_dumpTick{0};
uint64_t dumpTick() { return g_dumpTick.load(); }
} // namespace

TEST(ThreadPoolPrint, DumpShowsEachMessagesStampAndCommandWhole)
{
    struct Case {
        uint16_t cmd;
        uint64_t stamp;
    };
    // The values catch a field that is cut short: kept in 32 bits, the last stamp, 4294967297,
    // would show as 1, and a signed 16-bit command would turn 0xFFFF into -1.
    const Case cases[] = {
        {0xFFFF, (uint64_t{1} << 47) + 12345}, // both at their widths' top
        {0x8001, 1'000'000'000'123},           // about 31 years of milliseconds
        {7, 5},
        {0, (uint64_t{1} << 32) + 1},
    };
    std::atomic<uint64_t> id{0};
    std::atomic<bool> release{false};
    std::thread quiet([&] {
        SetCurrentName(L"StampTarget");
        id = GetCurrentTaskID();
        waitUntil([&] { return release.load(); });
    });
    ASSERT_TRUE(waitUntil([&] { return id.load() != 0; }));
    Util::Tick::OverrideTickSource(&dumpTick);
    for (const Case& c : cases) {
        // The stamp is taken when the message is posted, so the tick is set just before each post.
        g_dumpTick = c.stamp;
        PostMsg(id.load(), c.cmd, nullptr);
    }
    // The real clock is back before the dump, so the stamps printed must come from the messages
    // and not from the time of printing.
    Util::Tick::OverrideTickSource(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(TaskErrorSuccess, PrintMeta());
    const std::string out = testing::internal::GetCapturedStdout();
    release = true;
    quiet.join();

    const std::string me = std::to_string(GetCurrentTaskID());
    const std::string target = std::to_string(id.load());
    const std::string entry = "\ttask_id: " + target + "\n\tname: StampTarget\n\t(recv)task_id: " + target + "\n";
    size_t pos = out.find(entry);
    ASSERT_NE(std::string::npos, pos) << out;
    pos += entry.size();
    for (const Case& c : cases) {
        // The stamps are known here, so the whole text of a message is compared, the stamp line
        // included.
        const std::string expected = "\t\tsender_id: " + me + "\n\t\treceiver_id: " + target +
                                     "\n\t\tstamp: " + std::to_string(c.stamp) +
                                     "\n\t\tcmd: " + std::to_string(c.cmd) + "\n";
        ASSERT_EQ(pos, out.find(expected, pos)) << "cmd " << c.cmd << "\n" << out.substr(pos, 200);
        pos += expected.size();
    }
}
