#pragma once
// The role's board and its pending real-time actions, as the role tests set
// and read them.

#include "roles/rolepartnerhandler.h"

#include <memory>

struct RolePartnerTestAccess {
    // Replaces the board the role drives (the worker adapter by default).
    static void SetRoleBoard(CRolePartnerHandler& role, std::shared_ptr<IRoleBoard> board)
    {
        role._board = std::move(board);
    }
    static const SendCacheMap& RealSendCache(const CRolePartnerHandler& role)
    {
        return role._real_send_cache;
    }
};
