/*
 * Keeps short-lived author tips, keyed by element, and lets a participant have one at a time. An
 * update passes through UpdateTip to RefreshTip, which drops the participant's other tips, looks
 * the name up and starts the timer; OnTimer later removes expired tips and stops the timer once
 * none are left. A name that arrives late comes in through OnNameArrived and refreshes that
 * participant's newest tip. _tips can change during a name lookup, so pointers into it are fetched
 * again afterwards.
 */
#include "model/authortips.h"

#include <Common/path.h>
#include <Common/tickcount.h>

#include "sketchpad/threadcontext.h"

namespace {

// Only differences of the stamps matter; the tick is the task pool's clock too.
int64_t LocalNow() { return static_cast<int64_t>(Util::Tick::GetTickCount64()); }

void RequestRedrawLater()
{
    if (ISketchpadHostWnd* wnd = GetCurHostWnd())
        wnd->RequestRedraw(0);
}

} // namespace

CAuthorTips::CAuthorTips() : _names([this](uint32_t uid) { OnNameArrived(uid); })
{
    _timer.SetCallBack([this](const uint64_t&) { OnTimer(); });
}

// The timer's callback captures this, so it is stopped before the members go.
CAuthorTips::~CAuthorTips() { _timer.Stop(); }

void CAuthorTips::UpdateTip(const ObjTypeKey& key, const uint32_t& uid, const Rect3D& rect, const int32_t& kind)
{
    if (_disabled || uid == 0 || uid == Util::Path::GetCurrentUID())
        return;
    AuthorTip* tip = FindTip(key, true);
    tip->kind = kind;
    tip->uid = uid;
    if (tip->rects.empty())
        tip->rects.push_back(rect);
    else
        tip->rects.front() = rect;
    RefreshTip(key, true);
}

void CAuthorTips::FinishTip(const ObjTypeKey& key, const uint32_t& uid, const Rect3D& rect)
{
    UpdateTip(key, uid, rect, 2);
    // UpdateTip may have turned the call down (tips disabled, uid 0 or the local user), so this
    // lookup must not create a tip.
    if (AuthorTip* tip = FindTip(key, false)) {
        tip->finished = 1;
        RequestRedrawLater();
    }
}

void CAuthorTips::Draw(const ElemDrawParam&) {}

AuthorTip* CAuthorTips::FindTip(const ObjTypeKey& key, bool create)
{
    auto it = _tips.find(key);
    if (it != _tips.end())
        return &it->second;
    if (!create)
        return nullptr;
    return &_tips.emplace(key, AuthorTip()).first->second;
}

void CAuthorTips::RefreshTip(const ObjTypeKey& key, bool)
{
    AuthorTip* tip = FindTip(key, true);
    if (tip->uid == 0)
        return;
    const uint32_t uid = tip->uid;
    const ObjTypeKeyLess less;
    // One tip per participant.
    for (auto it = _tips.begin(); it != _tips.end();) {
        const bool same_key = !less(it->first, key) && !less(key, it->first);
        if (!same_key && it->second.uid == uid)
            it = _tips.erase(it);
        else
            ++it;
    }
    tip = FindTip(key, true);
    std::wstring name;
    _last_text = _names.GetName(uid, name) ? name : std::wstring(L"正在获取参与者名称...");
    // Nothing is shown on a thread that has no board to show it on.
    if (!GetCurGraphContext())
        return;
    // The name lookup may have re-entered through OnNameArrived.
    tip = FindTip(key, true);
    // The stamp is set once and later updates leave it, so steady editing does not prolong a tip:
    // shown at 10000, it goes on the first timer run after 12000, and the next update starts a new
    // one.
    if (!tip->shown) {
        tip->shown = 1;
        tip->shown_at = LocalNow();
    }
    if (!_timer.IsActive())
        _timer.Start(kTimerMs, 0, 0);
}

void CAuthorTips::OnTimer()
{
    const int64_t now = LocalNow();
    bool met_shown = false;
    for (auto it = _tips.begin(); it != _tips.end();) {
        if (it->second.shown) {
            // Set before the expiry check, so removing the last shown tip still asks for a redraw.
            met_shown = true;
            if (it->second.shown_at + kTipLifeMs < now) {
                it = _tips.erase(it);
                continue;
            }
        }
        ++it;
    }
    if (met_shown)
        RequestRedrawLater();
    if (_tips.empty())
        _timer.Stop();
}

void CAuthorTips::OnNameArrived(uint32_t uid)
{
    const ObjTypeKey* newest = nullptr;
    int64_t newest_at = 0;
    for (const auto& entry : _tips) {
        if (entry.second.uid == uid && (!newest || entry.second.shown_at > newest_at)) {
            newest = &entry.first;
            newest_at = entry.second.shown_at;
        }
    }
    if (newest) {
        // Copied because newest points into _tips, where RefreshTip erases entries.
        const ObjTypeKey key = *newest;
        RefreshTip(key, true);
    }
    RequestRedrawLater();
}
