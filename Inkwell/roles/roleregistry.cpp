/*
 * Supplies the factory that makes a presenter or audience role, chosen by one flag, and returns it
 * as the base role type.
 */
#include "roles/roleregistry.h"

#include "roles/audiencehandler.h"
#include "roles/presenterhandler.h"

RoleHandlerFactory BoardRoles()
{
    return [](bool presenter, CMeetingHandler* handler, const std::wstring& room_code, const uint64_t& presenter_id,
              std::shared_ptr<CCacheDataAccess> cache,
              std::shared_ptr<CCacheUrlAccess> url_cache) -> std::shared_ptr<CRoleHandlerBase> {
        // Held as the shared partner type so one SetPresenterId call serves both branches, before
        // the pointer converts to the base type.
        std::shared_ptr<CRolePartnerHandler> role;
        if (presenter)
            role = std::make_shared<CPresenterHandler>(handler, room_code, 0, 0, std::move(cache),
                                                       std::move(url_cache));
        else
            role = std::make_shared<CAudienceHandler>(handler, room_code, 0, 0, std::move(cache),
                                                      std::move(url_cache));
        role->SetPresenterId(presenter_id);
        return role;
    };
}
