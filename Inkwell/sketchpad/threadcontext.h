#pragma once
// The sketchpad thread context: per-thread slots through which the board's
// objects reach their peers, a few per-thread values and the audio-player
// table. Every accessor answers null or 0 on a thread that runs no board.

#include "sketchpad/seams.h"

#include <Common/xdata/geometry.h>
#include <Common/xdata/records.h>
#include <platform/types.h>

#include <cstddef>
#include <cstdint>

class CGraphContext;
class CNameCache;
class CColorCache;

ISketchpadHostWork* GetCurHostWork();
ISketchpadHostWnd* GetCurHostWnd();
HWND GetCurHostHwnd();
IPrensentEntry* GetCurPrensentEntry();
ISketchpadTable* GetCurSketchpadTable();
CGraphContext* GetCurGraphContext();
CNameCache* GetCurNameCache();
CColorCache* GetCurColorCache();
IRoleHandler* GetCurRoleHandler();
uint64_t GetCurRefreshSeq();
uint64_t GetCurMusicLimit();
int32_t IsTrtcMusicMode();

void SetCurHostWork(ISketchpadHostWork* work);
void SetCurHostWnd(ISketchpadHostWnd* wnd);
void SetCurPrensentEntry(IPrensentEntry* entry);
void SetCurSketchpadTable(ISketchpadTable* table);
void SetCurGraphContext(CGraphContext* context);
void SetCurNameCache(CNameCache* cache);
void SetCurColorCache(CColorCache* cache);
void SetCurRoleHandler(IRoleHandler* handler);
void SetCurMusicLimit(const uint64_t& limit);
void SetTrtcMusicMode(const int32_t& on);
void IncCurRefreshSeq();

// Ids from 1, never reused on a thread.
uint32_t RegisterPlayerAudio(IMediaPlayerAudio* player);
size_t UnregisterPlayerAudio(uint32_t id);
IMediaPlayerAudio* FindPlayerAudio(uint32_t id);

// A view change: 1 scale/scroll and magnifier reports, 2 magnifier only,
// 3 scale/scroll only, other kinds none; then a redraw is scheduled.
void RequestSketchpadRefresh(const int32_t& kind);
bool IsLayeredWnd(HWND hwnd);
bool IsCurrentUid(const uint32_t& uid);
IntermediateObjectID GetAutoObjectID();
IntermediateObjectID GetCurUserViewID();
// Moves rect into the world rectangle, correcting one side per call; the
// shift made goes to shift when given. Nothing without a drawing context.
void InsureInsideWorld(Rect3D& rect, Size3D* shift);
