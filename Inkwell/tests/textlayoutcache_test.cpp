/*
 * Checks CD2D1ObjMgr as a cache of text layouts, along with the line-height table and the ordering
 * of the keys the cache looks up by. GetTextLayout takes a text, a box size and a format, returns
 * the layout and fills a CTextLayourID handle that later calls use to find or release it.
 * LayoutCount is how the tests see entries come and go, so each test starts with its own cache.
 */
#include "graphics/d2d1objmgr.h"
#include "graphics/textlayoutcache.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TextLayoutCache, LineSpacingTable)
{
    struct Case {
        // The sizes sit on both sides of the table's steps: 70.5 still takes 1.17 while 71 takes
        // 1.14, and 4.9 takes 1.06 while 5.0 takes 1.16.
        float size, expected;
    } cases[] = {{70.5f, 1.17f * 70.5f}, {71.0f, 1.14f * 71.0f}, {4.9f, 1.06f * 4.9f}, {20.0f, 1.17f * 20.0f},
                 {14.9f, 1.24f * 14.9f}, {5.0f, 1.16f * 5.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(LineHeightForFontSize(c.size), c.expected) << c.size;
}

TEST(TextLayoutCache, KeysCompareAtThousandths)
{
    // 20.0004 and 20.0009 both count as 20.000, so digits past the thousandths are dropped;
    // rounding would lift b to 20.001 and make it differ from a.
    TextFormatKey a{20.0004f}, b{20.0009f}, c{20.001f};
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a < c);
    TextLayoutKey k1{L"ab", 100.0001f, 50, TextFormatKey{}}, k2{L"ab", 100.0004f, 50, TextFormatKey{}},
        k3{L"aB", 100, 50, TextFormatKey{}};
    EXPECT_FALSE(k1 < k2 || k2 < k1);
    EXPECT_TRUE(k3 < k1); // ordinal: 'B' < 'b'
}

TEST(TextLayoutCache, HoldersShareAnEntryUntilTheLastLetsGo)
{
    CD2D1ObjMgr cache;
    std::shared_ptr<CTextLayourID> first, second;
    const auto layout1 = cache.GetTextLayout(L"same", 200, 100, TextFormatKey{20}, first);
    const auto layout2 = cache.GetTextLayout(L"same", 200, 100, TextFormatKey{20}, second);
    ASSERT_TRUE(layout1);
    EXPECT_EQ(layout1, layout2);
    EXPECT_EQ(first->GetID(), second->GetID());
    EXPECT_EQ(cache.LayoutCount(), 1u);
    {
        // Asking again with the same key keeps the handle.
        const auto kept = first;
        cache.GetTextLayout(L"same", 200, 100, TextFormatKey{20}, first);
        EXPECT_EQ(first, kept);
    }
    // One box goes: the other keeps the layout.
    second->Release();
    second.reset();
    EXPECT_EQ(cache.LayoutCount(), 1u);
    EXPECT_TRUE(cache.GetDWTextLayoutObj(first, nullptr));
    // The text changes: a new id, and the old entry is gone.
    const uint64_t old = first->GetID();
    cache.GetTextLayout(L"other", 200, 100, TextFormatKey{20}, first);
    EXPECT_NE(first->GetID(), old);
    EXPECT_EQ(cache.LayoutCount(), 1u);
    first->Release();
    first.reset();
    EXPECT_EQ(cache.LayoutCount(), 0u);
}

TEST(TextLayoutCache, ScaledVariantsAreBuiltOnceAndGoWithTheirBase)
{
    CD2D1ObjMgr cache;
    std::shared_ptr<CTextLayourID> handle;
    const auto base = cache.GetTextLayout(L"scaled", 100, 40, TextFormatKey{16}, handle);
    // A NaN scale counts as no scale and yields the base layout itself.
    const float nan = std::nanf("");
    EXPECT_EQ(cache.GetDWTextLayoutObj(handle, &nan), base);
    const float two = 2.0f;
    const auto doubled = cache.GetDWTextLayoutObj(handle, &two);
    ASSERT_TRUE(doubled);
    EXPECT_NE(doubled, base);
    EXPECT_FLOAT_EQ(doubled->MaxWidth(), 200.0f);
    EXPECT_EQ(cache.GetDWTextLayoutObj(handle, &two), doubled);
    // The base and its one doubled variant; the repeated request above added nothing.
    EXPECT_EQ(cache.LayoutCount(), 2u);
    handle->Release();
    handle.reset();
    EXPECT_EQ(cache.LayoutCount(), 0u);
}

TEST(TextLayoutCache, ReleaseOfUnknownOrTemporaryHandlesDoesNothing)
{
    CD2D1ObjMgr cache;
    std::shared_ptr<CTextLayourID> handle;
    cache.GetTextLayout(L"x", 10, 10, TextFormatKey{12}, handle);
    cache.ReleaseTextLayout(0);
    cache.ReleaseTextLayout(999);
    CTextLayourID temporary(handle->GetID(), nullptr);
    temporary.Release();
    EXPECT_EQ(cache.LayoutCount(), 1u);
}
