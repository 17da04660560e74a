#pragma once

#include "qtvideohelper.h"

struct QtVideoHelperTestAccess {
    static bool HasTile(const std::string& userId) { return QtVideoHelper::FindPersonHandleByUserID(userId) != nullptr; }
};
