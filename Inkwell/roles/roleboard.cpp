#include "roles/roleboard.h"

#include "sketchpad/sketchpadhostwork.h"

#include <Common/log.h>

namespace {
constexpr wchar_t kTag[] = L"CHostWorkBoard";
// The worker's ready state.
constexpr uint32_t kReady = 2;
constexpr uint32_t kBusy = 1;
} // namespace

void CHostWorkBoard::OnInit(const HWND&, const RECT&, int, int is_layer)
{
    Util::Log::Info(kTag, L"OnInit, is_layer: %d (the worker starts with the base's Start)", is_layer);
}

void CHostWorkBoard::OnState(uint32_t state)
{
    if (auto w = _worker())
        w->OnState(state);
}

void CHostWorkBoard::OnAppend(const wid_t& sid, const IntermediateObjectList& objects)
{
    if (_worker())
        Util::Log::Error(kTag, L"OnAppend, sid: %llu_%lu, %d objects not shown: the worker has no page table yet",
                         static_cast<unsigned long long>(sid.board), static_cast<unsigned long>(sid.page),
                         static_cast<int>(objects.size()));
}

void CHostWorkBoard::OnUserName(uint32_t uid, const std::wstring& name)
{
    if (_worker())
        Util::Log::Info(kTag, L"OnUserName, id: %u, name: %s (no name cache on the worker yet)", uid, name.c_str());
}

void CHostWorkBoard::OnMemberRoles(const std::map<uint64_t, uint32_t>& roles)
{
    if (_worker())
        Util::Log::Info(kTag, L"OnMemberRoles, %d members (no media sync on the worker yet)",
                        static_cast<int>(roles.size()));
}

void CHostWorkBoard::OnMemberRole(uint64_t id, uint32_t value)
{
    if (_worker())
        Util::Log::Info(kTag, L"OnMemberRole, id: %llu, value: 0x%x", static_cast<unsigned long long>(id), value);
}

void CHostWorkBoard::OnMaterialDownloaded(const wid_t& sid, long hr)
{
    if (_worker())
        Util::Log::Info(kTag, L"OnMaterialDownloaded, sid: %llu_%lu, hr: 0x%x",
                        static_cast<unsigned long long>(sid.board), static_cast<unsigned long>(sid.page),
                        static_cast<unsigned>(hr));
}

void CHostWorkBoard::OnFileUpdate(const std::wstring& path, int state)
{
    if (_worker())
        Util::Log::Info(kTag, L"OnFileUpdate, path: %s, state: %d", path.c_str(), state);
}

void CHostWorkBoard::OnSwitchPage_Notify(const std::function<void()>& echo)
{
    if (auto w = _worker())
        w->OnState(kBusy);
    echo();
}

void CHostWorkBoard::OnSwitchPage_Finish()
{
    if (auto w = _worker())
        w->OnState(kReady);
}
