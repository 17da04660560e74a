// XData trees posted between tasks: the payload keeps the tree alive.
#include "pooltestutil.h"
#include "xdata_test_util.h"

#include <Common/xdata/xdatatask.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace xt;

namespace {

// The sink is registered under this id and the posts carry the same one; if the two differed, the
// handler would not see the payload.
constexpr uint16_t kTreeCmd = 77;

TEST(XDataTask, ReceiverReadsTheTreeAfterTheSenderLetGo)
{
    // Both atomics are written on the receiver's thread and polled here. They are declared before
    // the receiver, so they outlive it, which the handler's by-reference captures need.
    std::atomic<int32_t> seen{-1};
    std::atomic<int> nullPayloads{0};
    pooltest::TaskThread receiver([&] {
        ThreadPoolV4::RegMsgSink(
            kTreeCmd,
            [&](auto&, auto&, const ThreadPoolV4::task_data_ptr& p, auto&) {
                // The static cast checks nothing at run time: it relies on posts under this id
                // carrying a task_data_ixdata.
                auto payload = std::static_pointer_cast<Util::XData::task_data_ixdata>(p);
                IXData* tree = *payload;
                if (!tree) {
                    ++nullPayloads;
                    return;
                }
                int32_t v = 0;
                (*payload)->Get_Int32(L"width", &v); // through the payload's operator->
                seen = v;
            },
            nullptr);
    });

    IXData* tree = nullptr;
    // Creation gives one reference and the AddRef below a second. After the sender's Release, the
    // watcher's remains plus whatever the payload still holds.
    Util::XData::CreateIXData(&tree, 0);
    tree->Set_Int32(L"width", 640);
    tree->AddRef(); // a watcher reference, to see when the tree is released
    std::atomic<int> results{0};
    ASSERT_EQ(Util::XData::PostMsg(receiver.id(), kTreeCmd, tree, 0,
                                   [&](auto&, auto&, auto&, auto&) { ++results; }),
              ThreadPoolV4::TaskErrorSuccess);
    tree->Release(); // the sender lets go right after posting
    ASSERT_TRUE(km::test::waitUntil([&] { return seen.load() == 640; }));
    // The handler stores 640 while its payload is still alive, so the count may reach 1 slightly
    // later and has to be polled too.
    ASSERT_TRUE(km::test::waitUntil([&] { return Refs(tree) == 1u; })) << "only the watcher is left";
    tree->Release();

    // A null tree can be posted as well: the payload still arrives and converts to a null pointer.
    ASSERT_EQ(Util::XData::PostMsg(receiver.id(), kTreeCmd, nullptr, 0, {}), ThreadPoolV4::TaskErrorSuccess);
    EXPECT_TRUE(km::test::waitUntil([&] { return nullPayloads.load() == 1; }));
}

TEST(XDataTask, UnknownNameFailsAndTheTreeCountIsBack)
{
    XPtr tree = NewObject();
    // Taken before the failed post, so a reference left behind by the rejected payload would show
    // as a higher count.
    const uint32_t before = Refs(tree);
    const auto rc = Util::XData::PostMsg(std::wstring(L"no-such-task-name"), kTreeCmd, tree, 0, {});
    EXPECT_NE(rc, ThreadPoolV4::TaskErrorSuccess);
    EXPECT_EQ(Refs(tree), before);
}

TEST(XDataTask, CopiesHoldTheirOwnReferences)
{
    XPtr tree = NewObject();
    const uint32_t before = Refs(tree);
    {
        Util::XData::task_data_ixdata a(tree);
        Util::XData::task_data_ixdata b(a);
        EXPECT_EQ(Refs(tree), before + 2);
        Util::XData::task_data_ixdata c(nullptr);
        c = b;
        // Self-assignment must neither drop nor add a reference: a, b and c hold one each, so the
        // count stays at before + 3 until the block ends.
        c = c;
        EXPECT_EQ(Refs(tree), before + 3);
        EXPECT_EQ(static_cast<IXData*>(c), tree.get());
    }
    EXPECT_EQ(Refs(tree), before);
}

} // namespace
