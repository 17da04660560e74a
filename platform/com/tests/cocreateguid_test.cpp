/*
 * Draws 64 GUIDs and checks the version in the top four bits of Data3, the variant in the top two
 * bits of Data4[0], and that none repeats.
 */
#include <platform/com_types.h>

#include <gtest/gtest.h>

#include <set>

TEST(CoCreateGuid, RandomVersionFourGuids)
{
    EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER);
    std::set<std::wstring> seen;
    for (int i = 0; i < 64; ++i) {
        GUID g{};
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        EXPECT_EQ(g.Data3 >> 12, 4) << "version";
        EXPECT_EQ(g.Data4[0] >> 6, 2) << "variant";
        seen.insert(platform::com::GuidToString(g));
    }
    EXPECT_EQ(seen.size(), 64u);
}
