/*
 * Exercises the scoped locks, the named mutex and event helpers, the handle holder and the
 * clipboard functions. Whether a lock is held is observed from a second thread or a forked child,
 * because its owner could simply enter it again. Object names carry the process id, which keeps
 * concurrent runs apart. The clipboard functions work through a host installed with SetHost; that
 * setting outlives a test's locals, so the test using a local fake takes it out again before
 * returning.
 */
#include "Common/kobj.h"

#include <gtest/gtest.h>

#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace Util::kObj;

namespace {

// Probes from a new thread because a critical section is recursive: TryEnter by the thread that
// holds it would succeed and prove nothing. A successful probe leaves at once, so the state under
// test is unchanged, and the join makes it safe to read the result.
bool tryFromOtherThread(ATL::CCriticalSection& cs)
{
    bool got = false;
    std::thread t([&] {
        got = cs.TryEnter() != FALSE;
        if (got)
            cs.Leave();
    });
    t.join();
    return got;
}

std::wstring uniqueName(const wchar_t* what)
{
    return std::wstring(L"km-kobj-") + what + L"-" + std::to_wstring(getpid());
}

struct FakeClipboard final : ClipboardHost {
    // The comma expression counts the attempt before returning canOpen, so refused opens are
    // counted too, while closes counts only calls to Close.
    bool Open() override { return opens++, canOpen; }
    void Close() override { ++closes; }
    bool Empty() override { return text.clear(), has = false, true; }
    bool HasText() override { return has; }
    std::wstring GetText() override { return text; }
    bool SetText(const std::wstring& t) override { return text = t, has = true, true; }
    bool canOpen = true;
    bool has = false;
    std::wstring text;
    int opens = 0, closes = 0;
};

} // namespace

TEST(ScopedLocks, CriticalSectionEnteredOnlyWhenAsked)
{
    ATL::CCriticalSection cs;
    {
        CAutoCriticalSection none(&cs, 0);
        EXPECT_TRUE(tryFromOtherThread(cs));
    }
    {
        CAutoCriticalSection held(&cs, 1);
        EXPECT_FALSE(tryFromOtherThread(cs));
        CAutoCriticalSection again(&cs, 1); // recursive on its own thread
    }
    EXPECT_TRUE(tryFromOtherThread(cs)) << "left as often as entered";
}

TEST(ScopedLocks, MutexOwnedReleasedAndAbandoned)
{
    HANDLE m = CreateMutexFormat(L"%s-%d", uniqueName(L"m").c_str(), 1);
    ASSERT_NE(nullptr, m);
    {
        // Waits up to 1000 ms; the probes with a timeout of 0 return at once, so a held mutex
        // shows up as a failure and not as a delay.
        CAutoMutex lock(m, 1000);
        EXPECT_EQ(1, lock.CanAccess());
        std::thread t([&] {
            CAutoMutex other(m, 0);
            EXPECT_EQ(0, other.CanAccess()) << "held by the first";
        });
        t.join();
    }
    std::thread t([&] {
        CAutoMutex after(m, 0);
        EXPECT_EQ(1, after.CanAccess()) << "released by the destructor";
    });
    t.join();

    // An owner process that ends without releasing leaves the mutex
    // abandoned: the next waiter does not count it as obtained, and frees it.
    const std::wstring name = uniqueName(L"abandoned");
    // The name is built before the fork so that both processes use the same one; calling
    // uniqueName in the child would put the child's own pid into it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
        // _exit skips destructors and exit handlers, so nothing releases the mutex on the way out.
        // Status 0 tells the parent that the child really owned it.
        _exit(h && WaitForSingleObject(h, 0) == WAIT_OBJECT_0 ? 0 : 1);
    }
    int status = -1;
    // The child must be gone before the parent waits on the mutex; until then it is merely held,
    // not abandoned.
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    HANDLE second = OpenMutexFormat(L"%s", name.c_str());
    if (!second)
        second = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(nullptr, second);
    {
        CAutoMutex lock(second, 1000);
        EXPECT_EQ(0, lock.CanAccess());
    }
    {
        CAutoMutex lock(second, 0);
        EXPECT_EQ(1, lock.CanAccess()) << "left free for the next waiter";
    }
    CloseHandle(second);
    CloseHandle(m);
}

TEST(MutexHolder, EmptyHeldAndReassigned)
{
    CMutexLifeWrapper empty;
    EXPECT_EQ(0, empty.IsValid());
    empty.FreeRef();
    EXPECT_EQ(0, empty.IsValid());

    CMutexLifeWrapper nullHeld(nullptr);
    EXPECT_EQ(1, nullHeld.IsValid()) << "only INVALID_HANDLE_VALUE counts as empty";

    CMutexLifeWrapper holder(CreateMutexW(nullptr, FALSE, nullptr));
    EXPECT_EQ(1, holder.IsValid());
    HANDLE next = CreateEventFormat(1, 0, L"%s", uniqueName(L"event").c_str());
    ASSERT_NE(nullptr, next);
    holder.Assign(next);
    EXPECT_EQ(next, holder.Get());
    EXPECT_TRUE(SetEvent(holder.Get()));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder.Get(), 0)) << "manual-reset event stays set";
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder.Get(), 0));
    holder.FreeRef();
    EXPECT_EQ(0, holder.IsValid());
    // FreeRef on a holder that is already empty must do no harm, as with the never-filled one
    // above.
    holder.FreeRef();
    EXPECT_EQ(0u, Util::kObj::GetEscapeCpuRDTSC());
}

TEST(ClipboardText, ThroughTheHost)
{
    Util::Clipboard::SetHost(nullptr);
    EXPECT_EQ(0, Util::Clipboard::SetText(L"abc", 3)) << "no clipboard without a host";
    EXPECT_EQ(0, Util::Clipboard::Empty());
    EXPECT_EQ(0, Util::Clipboard::IsText());
    EXPECT_TRUE(Util::Clipboard::GetText().IsEmpty());

    FakeClipboard fake;
    Util::Clipboard::SetHost(&fake);
    EXPECT_EQ(0, Util::Clipboard::SetText(nullptr, 3));
    // The length counts characters and may be shorter than the text: 3 of "abcdef" stores "abc".
    // With -1, as below, the whole terminated string is taken.
    EXPECT_EQ(1, Util::Clipboard::SetText(L"abcdef", 3));
    EXPECT_EQ(L"abc", fake.text);
    EXPECT_EQ(1, Util::Clipboard::IsText());
    EXPECT_EQ(CStringW(L"abc"), Util::Clipboard::GetText());
    EXPECT_EQ(1, Util::Clipboard::SetText(L"\x4E2D\x6587", -1));
    EXPECT_EQ(L"\x4E2D\x6587", fake.text);
    EXPECT_EQ(1, Util::Clipboard::SetText(L"", 0)) << "an empty text empties the clipboard";
    EXPECT_EQ(0, Util::Clipboard::IsText());
    fake.canOpen = false;
    // Text is reported as present, so its absence is no reason for GetText to stop early. SetText
    // and GetText together must make the two refused opens that the count below subtracts.
    fake.has = true;
    EXPECT_EQ(0, Util::Clipboard::SetText(L"x", 1));
    EXPECT_TRUE(Util::Clipboard::GetText().IsEmpty());
    EXPECT_EQ(fake.opens - 2, fake.closes) << "closed after every successful open";
    // The fake is a local, so it is detached before it goes out of scope.
    Util::Clipboard::SetHost(nullptr);

    void* block = Util::MemPool::Alloc(64);
    ASSERT_NE(nullptr, block);
    Util::MemPool::Free(block);
}
