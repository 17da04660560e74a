/*
 * Keeps one set of raw pointers and small values per thread, so that board objects find each other
 * without being handed references. Setters fill the slots and getters read them back, both through
 * Cur(), so a value set on one thread is not seen on another. The helpers build on the slots: a
 * refresh request reaches the host objects through them, and the world clamp takes its limits from
 * the drawing context. Nothing here deletes a pointer, so a slot must be cleared or replaced
 * before its object goes away.
 */
#include "sketchpad/threadcontext.h"
#include "engine/enginebuild.h"

#include "graphics/graphcontext.h"

#include <Common/path.h>
#include <Inkwell/meetinghub.h>
#include <Common/xdata/recordops.h>
#include <platform/draw/drawwindow.h>

#include <map>

namespace {

struct ThreadContext {
    ISketchpadHostWork* host_work = nullptr;
    ISketchpadHostWnd* host_wnd = nullptr;
    IPrensentEntry* entry = nullptr;
    ISketchpadTable* table = nullptr;
    CGraphContext* context = nullptr;
    CNameCache* name_cache = nullptr;
    CColorCache* color_cache = nullptr;
    IRoleHandler* role_handler = nullptr;
    uint64_t refresh_seq = 0;
    uint64_t music_limit = 10;
    int32_t music_mode = 0;
    uint32_t audio_counter = 0;
    std::map<uint32_t, IMediaPlayerAudio*> audio_players;
};

ThreadContext& Cur()
{
    // Built on a thread's first call with the defaults above and destroyed when that thread ends,
    // so the reference must not be passed to another thread.
    thread_local ThreadContext context;
    return context;
}

} // namespace

ISketchpadHostWork* GetCurHostWork() { return Cur().host_work; }
ISketchpadHostWnd* GetCurHostWnd() { return Cur().host_wnd; }
HWND GetCurHostHwnd() { return Cur().host_wnd ? Cur().host_wnd->GetHwnd() : nullptr; }
IPrensentEntry* GetCurPrensentEntry() { return Cur().entry; }
ISketchpadTable* GetCurSketchpadTable() { return Cur().table; }
CGraphContext* GetCurGraphContext() { return Cur().context; }
CNameCache* GetCurNameCache() { return Cur().name_cache; }
CColorCache* GetCurColorCache() { return Cur().color_cache; }
IRoleHandler* GetCurRoleHandler() { return Cur().role_handler; }
uint64_t GetCurRefreshSeq() { return Cur().refresh_seq; }
uint64_t GetCurMusicLimit() { return Cur().music_limit; }
int32_t IsTrtcMusicMode() { return Cur().music_mode; }

void SetCurHostWork(ISketchpadHostWork* work) { Cur().host_work = work; }
void SetCurHostWnd(ISketchpadHostWnd* wnd) { Cur().host_wnd = wnd; }
void SetCurPrensentEntry(IPrensentEntry* entry) { Cur().entry = entry; }
void SetCurSketchpadTable(ISketchpadTable* table) { Cur().table = table; }
void SetCurGraphContext(CGraphContext* context) { Cur().context = context; }
void SetCurNameCache(CNameCache* cache) { Cur().name_cache = cache; }
void SetCurColorCache(CColorCache* cache) { Cur().color_cache = cache; }
void SetCurRoleHandler(IRoleHandler* handler) { Cur().role_handler = handler; }
void SetCurMusicLimit(const uint64_t& limit) { Cur().music_limit = limit; }
void SetTrtcMusicMode(const int32_t& on) { Cur().music_mode = on; }
void IncCurRefreshSeq() { ++Cur().refresh_seq; }

uint32_t RegisterPlayerAudio(IMediaPlayerAudio* player)
{
    ThreadContext& context = Cur();
    // Incremented before use, so the first id is 1; unregistering does not lower the counter.
    const uint32_t id = ++context.audio_counter;
    context.audio_players[id] = player;
    return id;
}

size_t UnregisterPlayerAudio(uint32_t id)
{
    // 1 when the id was registered, 0 when it was not; the player itself is left alone.
    return Cur().audio_players.erase(id);
}

IMediaPlayerAudio* FindPlayerAudio(uint32_t id)
{
    auto& players = Cur().audio_players;
    auto it = players.find(id);
    return it == players.end() ? nullptr : it->second;
}

void RequestSketchpadRefresh(const int32_t& kind)
{
    if (ISketchpadHostWork* work = GetCurHostWork()) {
        if (kind == 1 || kind == 3)
            work->NotifyScaleScrollMeta();
        if (kind == 1 || kind == 2)
            work->NotifyMagnifier();
    }
    if (ISketchpadHostWnd* wnd = GetCurHostWnd())
        wnd->ScheduleRedraw();
}

bool IsLayeredWnd(HWND hwnd)
{
    return hwnd && kmdraw::IsLayeredWindow(hwnd);
}

bool IsCurrentUid(const uint32_t& uid)
{
    return uid == Util::Path::GetCurrentUID();
}

IntermediateObjectID GetAutoObjectID()
{
    return inkwell::NewObjectId();
}

IntermediateObjectID GetCurUserViewID()
{
    return IntermediateObjectID(Util::Path::GetCurrentUID(), 1);
}

void InsureInsideWorld(Rect3D& rect, Size3D* shift)
{
    CGraphContext* context = GetCurGraphContext();
    if (!context)
        return;
    const Rect3D world = context->GetAxisRect(0);
    Size3D d(0, 0, 0);
    // Both edges move by the same amount, which keeps the size. With the world's left at 0, a rect
    // from -5 to 15 becomes 0 to 20 and the shift width is 5. A rect that is also above the top
    // needs a second call.
    if (world.left > rect.left) {
        d.width = world.left - rect.left;
        rect.right += d.width;
        rect.left = world.left;
    } else if (world.top > rect.top) {
        d.height = world.top - rect.top;
        rect.bottom += d.height;
        rect.top = world.top;
    } else if (rect.right > world.right) {
        // Here the shift is negative: with the world's right at 100, 90 to 110 becomes 80 to 100
        // and the width is -10. A rect wider than the world swings between the left and right
        // branches on repeated calls.
        const float over = rect.right - world.right;
        rect.left -= over;
        rect.right = world.right;
        d.width = -over;
    } else if (rect.bottom > world.bottom) {
        const float over = rect.bottom - world.bottom;
        rect.top -= over;
        rect.bottom = world.bottom;
        d.height = -over;
    }
    // This call's shift alone, zero for a rect already inside; the early return above leaves the
    // caller's value as it was.
    if (shift)
        *shift = d;
}
