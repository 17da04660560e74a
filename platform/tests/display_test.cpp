/*
 * Display topology calls must fail openly, giving ERROR_NOT_SUPPORTED both as return value and as
 * last error, and a refused query must leave the caller's topology value as it was.
 */
#include <platform/display.h>
#include <platform/errors.h>

#include <gtest/gtest.h>

TEST(DisplayTopologyTest, ChangesAndQueriesAreRefusedHonestly)
{
    for (const UINT32 flags : {SDC_APPLY | SDC_TOPOLOGY_CLONE, SDC_APPLY | SDC_TOPOLOGY_EXTEND}) {
        // Clearing the last error first shows that the refused call itself set it.
        SetLastError(0);
        EXPECT_EQ(SetDisplayConfig(0, nullptr, 0, nullptr, flags), LONG(ERROR_NOT_SUPPORTED));
        EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    }
    UINT32 paths = 7, modes = 9;
    DISPLAYCONFIG_TOPOLOGY_ID topology = DISPLAYCONFIG_TOPOLOGY_EXTERNAL;
    SetLastError(0);
    EXPECT_EQ(QueryDisplayConfig(QDC_DATABASE_CURRENT, &paths, nullptr, &modes, nullptr, &topology),
              LONG(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(topology, DISPLAYCONFIG_TOPOLOGY_EXTERNAL) << "untouched";
}
