/*
 * Looks the worker up afresh on each call and holds the returned shared pointer until that call
 * ends, so a board may appear or vanish between calls. Without a worker most calls are dropped and
 * OnInit logs an error, but the two page-switch notices still run `echo`, so a caller waiting for
 * it is not left hanging. A full switch is a pair: OnSwitchPage_Notify makes the board busy, and
 * OnSwitchPage_Finish makes it ready again.
 */
#include "roles/roleboard.h"

#include "sketchpad/sketchpadhostwork.h"

#include <Common/log.h>

namespace {
constexpr wchar_t kTag[] = L"CHostWorkBoard";
// The worker's ready state.
constexpr uint32_t kReady = 2;
constexpr uint32_t kBusy = 1;
} // namespace

void CHostWorkBoard::OnInit(const HWND& parent, const RECT& rect, int flag, int is_layer)
{
    auto w = _worker();
    if (!w) {
        Util::Log::Error(kTag, L"OnInit, is_layer: %d, no board worker", is_layer);
        return;
    }
    w->OnInit(parent, &rect, static_cast<uint32_t>(flag), static_cast<uint32_t>(is_layer));
}

void CHostWorkBoard::OnState(uint32_t state)
{
    if (auto w = _worker())
        w->OnState(state);
}

void CHostWorkBoard::OnAppend(const wid_t& sid, const IntermediateObjectList& objects)
{
    if (auto w = _worker())
        w->OnAppend(sid, objects);
}

void CHostWorkBoard::OnUserName(uint32_t uid, const std::wstring& name)
{
    if (auto w = _worker())
        w->OnUpdateUserName(uid, name.c_str());
}

void CHostWorkBoard::OnMemberRoles(const std::map<uint64_t, uint32_t>&)
{
    if (auto w = _worker())
        w->OnMemberListChanged();
}

void CHostWorkBoard::OnMemberRole(uint64_t id, uint32_t value)
{
    if (auto w = _worker())
        w->OnMemberAttrChanged(static_cast<uint32_t>(id), value);
}

void CHostWorkBoard::OnMaterialDownloaded(const wid_t& sid, long hr)
{
    if (auto w = _worker())
        w->OnBkgDownloadResult(sid, hr);
}

void CHostWorkBoard::OnFileUpdate(const std::wstring& path, int state)
{
    if (auto w = _worker())
        w->OnFileUpdate(path.c_str(), static_cast<uint32_t>(state));
}

void CHostWorkBoard::OnSwitchPage_Notify(const std::function<void()>& echo)
{
    auto w = _worker();
    if (!w) {
        echo();
        return;
    }
    w->OnState(kBusy);
    // The worker flushes the elements' cached edits and then answers through
    // its role's echo slot itself, which is the caller's echo.
    w->OnSwitchPage_Notify();
    // With a role handler the worker has answered already, and a call here would answer twice.
    // Without one nobody has, so the echo is run directly.
    if (!w->GetRoleHandler())
        echo();
}

void CHostWorkBoard::OnSamePageSwitch_Notify(const std::function<void()>& echo)
{
    auto w = _worker();
    if (!w) {
        echo();
        return;
    }
    w->OnSamePageSwitch_Notify();
    if (!w->GetRoleHandler())
        echo();
}

void CHostWorkBoard::OnSwitchPage_Finish()
{
    if (auto w = _worker()) {
        // Ready is set first, so the worker's own finishing step runs on a board that has left the
        // busy state.
        w->OnState(kReady);
        w->OnSwitchPage_Finish();
    }
}
