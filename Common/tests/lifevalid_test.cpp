/*
 * Checks that a wrapper can tell whether the object it was made from still lives, even when a new
 * object takes over the address. Validity hangs on a 64-bit cookie held by the object, not on the
 * pointer. Copied wrappers follow the same object, whereas copied objects get cookies of their
 * own.
 */
#include "Common/lifevalid.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {
struct Owned final : CLifeValidBase {
    int value = 0;
};
} // namespace

TEST(LifeValid, CookiesAndWrappers)
{
    EXPECT_EQ(0, CLifeValidBase::IsValid(0));
    auto a = std::make_unique<Owned>();
    auto b = std::make_unique<Owned>();
    // The difference is exactly 1 only because nothing else takes a cookie between the two
    // constructions.
    EXPECT_EQ(a->GetPrivCookie() + 1, b->GetPrivCookie()) << "handed out in order";
    CObjectValidWrapper wa(a.get());
    CObjectValidWrapper copy = wa;
    EXPECT_EQ(1, wa.IsObjValid());
    const uint64_t old = a->GetPrivCookie();
    a.reset();
    EXPECT_EQ(0, wa.IsObjValid());
    EXPECT_EQ(0, copy.IsObjValid());
    a = std::make_unique<Owned>(); // may reuse the address
    EXPECT_NE(old, a->GetPrivCookie());
    EXPECT_EQ(0, wa.IsObjValid()) << "a new object never revives an old wrapper";

    // Retires the cookie while the object is still alive; the destructor that runs later has to
    // cope with that.
    b->InvalidCookie();
    EXPECT_EQ(0, CLifeValidBase::IsValid(b->GetPrivCookie()));
    b.reset(); // removes nothing more

    CObjectValidWrapper none(nullptr);
    EXPECT_EQ(0, none.IsObjValid());
}

TEST(LifeValid, CopiesHaveTheirOwnCookie)
{
    Owned source;
    CObjectValidWrapper w(&source);
    {
        Owned copy(source);
        EXPECT_NE(source.GetPrivCookie(), copy.GetPrivCookie());
        Owned assigned;
        const uint64_t own = assigned.GetPrivCookie();
        // Assignment must keep the target's own cookie. If it took over the source's, destroying
        // the target would invalidate wrappers of the source.
        assigned = source;
        EXPECT_EQ(own, assigned.GetPrivCookie());
    }
    EXPECT_EQ(1, w.IsObjValid()) << "destroying copies leaves the source valid";
}

TEST(LifeValid, ManyThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                Owned o;
                CObjectValidWrapper w(&o);
                // A failed ASSERT returns from the lambda only, so it ends this thread's loop
                // while the others run on.
                ASSERT_EQ(1, w.IsObjValid());
            }
        });
    for (auto& t : threads)
        t.join();
}
