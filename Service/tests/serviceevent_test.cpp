/*
 * Checks the keys and signals by which the service library tells listeners about its work. The key
 * tests fix the ordering that maps rely on, and the signal test shows that an accessor hands out
 * the same object on each call. The copy test joins the two threads involved: a pool task asks for
 * file copies and runs its message loop, and the results come back on that task's thread through a
 * signal while the test thread waits for them.
 */
#include <Service/asyncapi.h>
#include <Service/serviceevent.h>
#include <Service/unikey.h>

#include <Common/threadpool.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace {

TEST(UniKey, OrdersByTypeThenUnsignedId)
{
    // Listed in ascending order, so every pair can be checked against its indexes. The largest id
    // of one type still sorts below a small id of the next type, and ~0ULL sorts above 0, which a
    // signed comparison would turn round.
    const UniKey ordered[] = {
        UniKey(static_cast<E_KEY_TYPE>(-1), 99), UniKey(E_KEY_MEMBER, 0), UniKey(E_KEY_MEMBER, ~0ULL),
        UniKey(E_KEY_USERHEAD, 5),               UniKey(E_KEY_USERHEAD, 6), UniKey(E_KEY_CORPLOGO, 1),
    };
    for (size_t i = 0; i < std::size(ordered); ++i)
        for (size_t j = 0; j < std::size(ordered); ++j) {
            EXPECT_EQ(ordered[i] < ordered[j], i < j) << i << "," << j;
            // A key also works as its own comparator, which is what lets the map below name UniKey
            // as its third argument.
            EXPECT_EQ(ordered[i](ordered[i], ordered[j]), i < j);
            EXPECT_EQ(ordered[i] == ordered[j], i == j);
        }
    // A byte that names no known type gives the default key.
    UniKey fromByte(static_cast<unsigned char>(7));
    EXPECT_EQ(fromByte, UniKey());
    UniKey typed(static_cast<unsigned char>(2), 9);
    EXPECT_EQ(typed.key_type, E_KEY_CORPLOGO);
    // Assigning a byte replaces the whole key: the id 9 is gone afterwards, not kept under the new
    // type.
    typed = static_cast<unsigned char>(1);
    EXPECT_EQ(typed, UniKey());
    std::map<UniKey, int, UniKey> table;
    table[UniKey(E_KEY_USERHEAD, 5)] = 1;
    table[UniKey(E_KEY_MEMBER, 5)] = 0;
    // The member key was inserted second but comes first, because its type sorts lower and the ids
    // are equal.
    EXPECT_EQ(table.begin()->second, 0);
}

struct ApiListener {
    std::vector<int> codes;
    void on(int code, unsigned, unsigned, IXData*) { codes.push_back(code); }
};

TEST(ServiceEvent, AccessorsReturnOneProcessWideSignal)
{
    EXPECT_EQ(&ServiceEvent::LoginResult(), &ServiceEvent::LoginResult());
    // Cast to void pointers so that the addresses can be compared whatever the two signal types
    // are.
    EXPECT_NE(static_cast<void*>(&ServiceEvent::NetOverallAppraiseChange()),
              static_cast<void*>(&ServiceEvent::NetWsTimAppraiseChange()));
    ApiListener a;
    ServiceEvent::ServiceApiEvent().connect(&a, &ApiListener::on);
    ServiceEvent::ServiceApiEvent().emit(5, 2, 1, nullptr);
    ServiceEvent::ServiceApiEvent().disconnect(&a);
    // Emitted after the disconnect, so the 6 must not show up among the codes.
    ServiceEvent::ServiceApiEvent().emit(6, 2, 1, nullptr);
    EXPECT_EQ(a.codes, std::vector<int>{5});
}

// Collects copy results by the user data given with each request. The signal arrives on the asking
// task's thread while the test thread polls count(), hence the mutex.
struct CopyListener {
    std::mutex mutex;
    std::map<std::wstring, int> results; // user data -> result
    std::thread::id thread;
    void on(const CString&, const CString&, const CString& user, int, int result)
    {
        std::lock_guard<std::mutex> lock(mutex);
        results[user.GetString()] = result;
        thread = std::this_thread::get_id();
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return results.size();
    }
};

TEST(AsyncCopy, ResultsReturnToTheAskingTaskWithTheirUserData)
{
    km::test::TempDir dir;
    km::test::writeFile(dir.file("a.txt"), "alpha");
    km::test::writeFile(dir.file("exists.txt"), "old");
    CopyListener listener;
    ServiceEvent::AsyncCopyFile().connect(&listener, &CopyListener::on);

    constexpr uint16_t kStop = 0xFFF0;
    // Written by the task and read after join(), so it needs no lock.
    std::thread::id asker;
    std::atomic<uint64_t> taskId{0};
    std::thread task([&] {
        asker = std::this_thread::get_id();
        // Registered before the loop starts, so that the message posted by the test thread finds a
        // handler that ends the loop.
        ThreadPoolV4::RegMsgSink(
            kStop, [](auto&, auto&, auto&, auto&) { ThreadPoolV4::SetExitLoop(1); }, nullptr);
        taskId = ThreadPoolV4::GetCurrentTaskID();
        auto w = [&](const std::string& name) {
            const std::string p = dir.file(name);
            return std::wstring(p.begin(), p.end());
        };
        AsyncApi::CopyFileW(w("a.txt").c_str(), w("b.txt").c_str(), L"first", 0);
        AsyncApi::CopyFileW(w("a.txt").c_str(), w("exists.txt").c_str(), L"second", 1);
        AsyncApi::CopyFileW(w("missing.txt").c_str(), w("c.txt").c_str(), L"third", 0);
        // Results are delivered by this loop; the three requests above only queue work.
        ThreadPoolV4::RunBaseLoop({}, {}, 10);
    });
    // Kept in a variable and asserted after the join. A failing ASSERT here would return with the
    // thread still joinable, which ends the process, and with the listener still connected.
    const bool all = km::test::waitUntil([&] { return listener.count() == 3; });
    ThreadPoolV4::PostMsg(taskId.load(), kStop, nullptr);
    task.join();
    ServiceEvent::AsyncCopyFile().disconnect(&listener);
    ASSERT_TRUE(all);
    EXPECT_EQ(listener.results[L"first"], 1);
    EXPECT_EQ(listener.results[L"second"], 0); // fail-if-exists onto an existing file
    EXPECT_EQ(listener.results[L"third"], 0);
    EXPECT_EQ(listener.thread, asker);
    EXPECT_EQ(km::test::readFile(dir.file("b.txt")), "alpha");
    EXPECT_EQ(km::test::readFile(dir.file("exists.txt")), "old");
}

} // namespace
