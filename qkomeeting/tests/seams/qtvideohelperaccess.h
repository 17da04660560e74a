#pragma once

#include "qtvideohelper.h"

struct QtVideoHelperTestAccess {
    static bool HasTile(const std::string& userId) { return QtVideoHelper::FindPersonHandleByUserID(userId) != nullptr; }
    // The lock a frame takes to find its tile.
    static std::mutex& PersonMapLock() { return QtVideoHelper::s_mapLock; }
};
