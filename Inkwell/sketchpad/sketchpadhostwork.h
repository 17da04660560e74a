#pragma once
// The board worker: the one object through which a role handler drives the
// board on the board thread, and through which the board's own objects report
// back up to it. It registers itself as the thread's worker while it lives.
//
// OnInit makes the input entry, page table, host window and drawing context,
// which the worker owns; a command whose object is missing only logs.
// Received records are converted to board units on copies: the records
// handed in (the data cache's own objects among them) are never changed.
// Captures have nothing to capture from and say so.

#include "sketchpad/seams.h"

#include <Inkwell/meetinghub.h>

#include <cstdint>
#include <memory>
#include <string>

class CAxisPolicyBase;
class CGraphContext;
class CPrensentEntry;
class CRoleHandlerBase;
class CSketchpadHostWnd;
class CSketchpadTable;

// Every other visible, not minimised top-level window of this program that
// carries the property "On_SketchpadHostWnd_Top" is owned by the board
// window and raised above it.
void RaiseMarkedWindows(HWND board);

// The largest zoom at which a remote visible area (protocol units) fits the world; 1 without one.
float FitScale(const SizeOpt& size);

class CSketchpadHostWork : public ISketchpadHostWork {
public:
    explicit CSketchpadHostWork(CRoleHandlerBase* role);
    ~CSketchpadHostWork() override;
    CSketchpadHostWork(const CSketchpadHostWork&) = delete;
    CSketchpadHostWork& operator=(const CSketchpadHostWork&) = delete;

    CRoleHandlerBase* GetRoleHandler() const { return _role; }

    // Makes what is missing: input entry, page table, host window (a child
    // of parent, or a layered top-level window in layer mode), then starts
    // the drawing context at the axis size.
    void OnInit(const HWND& parent, const RECT* rect, const uint32_t& state, const uint32_t& is_layer);
    // Starts the drawing context on the host window; a viewer's size keeps
    // the requested aspect inside the window. True when it started.
    bool InitContext(uint32_t& width, uint32_t& height);
    // 2 is the ready state: the board takes input only then.
    void OnState(const uint32_t& state);
    uint32_t GetState() const { return _state; }

    CPrensentEntry* GetEntry() const { return _entry.get(); }
    CSketchpadTable* GetTable() const { return _table.get(); }
    CSketchpadHostWnd* GetHostWnd() const;
    CGraphContext* GetContext() const { return _context.get(); }
    HWND GetTopWindow() const { return _top_window; }

    // Board commands.
    void OnSetParentWnd(const HWND& parent);
    void OnSetMinimizeWnd(const uint32_t& is_minimize_wnd);
    void OnMoveWin(const RECT& rect, const int& bZorder, const int& isTopMost);
    void OnEnableLayerWindow(const uint32_t& enable);
    void OnNotifyTopWindowMessage(HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);
    void OnAddImage(const wchar_t* url, const wchar_t* local_path);
    void OnAddText(const wchar_t* text, const POINT& point);
    void OnAddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* title, const int32_t& type,
                    const int64_t& duration);
    void OnSetOpType(const uint32_t& type);
    void OnSetLineColor(const uint32_t& color);
    void OnSetLineWidth(const uint16_t& width);
    void OnSetMarkerColor(const uint32_t& color);
    void OnSetMarkerWidth(const uint16_t& width);
    void OnSetDragramWidth(const uint16_t& width);
    void OnSetEraserColor(const uint32_t& color);
    void OnSetTextSize(const uint16_t& size);
    void OnSetTextColor(const uint32_t& color);
    void OnSetCursorAttr(const wchar_t* path, const int& x_offset, const int& y_offset);
    void OnAddPage(const wid_t& sid, const wchar_t* local_path, const wchar_t* thumb_local_path, const uint32_t& mft,
                   const float& clip_width, const float& clip_height, const uint32_t& image_mode);
    void OnRefresh(const wid_t& sid, const IntermediateObjectList& objects);
    void OnAppend(const wid_t& sid, const IntermediateObjectList& objects);
    void OnFileUpdate(const wchar_t* local_path, const uint32_t& state);
    void OnSwitchPage_Notify();
    void OnSamePageSwitch_Notify();
    void OnSwitchPage_Finish();
    void OnUpdateUserName(const uint32_t& uid, const wchar_t* name);
    void OnBkgDownloadResult(const wid_t& sid, const long& result);
    // The conference's members changed: the current page's media re-check their sync.
    void OnMemberListChanged();
    void OnMemberAttrChanged(const uint32_t& uid, const uint32_t& attr);
    void OnClearContent(const wid_t& sid, const int& clear_type);
    void OnSetScaleScrollPos(const float& value, const uint32_t& is_manual);
    void OnSetHorzScrollPos(const float& value, const uint32_t& is_manual);
    void OnSetVertScrollPos(const float& value, const uint32_t& is_manual);
    void OnGetFocusTextFontSize();
    void OnSetMusicLimit(const uint64_t& limit);
    void OnEnableTrtcMusicMode(const int& enable);
    void OnStopActivity();
    void OnDumpUI(const wchar_t* path);
    // Nothing on this board captures frames or thumbnails yet: both fail, so
    // no caller waits for a frame that never comes.
    long OnEnableSnapCapture(const uint32_t& enable);
    long OnDoCurrentThumbCapture();

    // Results of a music-mode audio effect, for the player that asked.
    void OnAudioEffectError(const uint32_t& id, const int& code);
    void OnAudioEffectDuration(const uint32_t& id, const int64_t& duration);
    void OnAudioEffectProgress(const uint32_t& id, const int64_t& position, const int& seek_seq);

    // Notices of the board's own objects, passed up to the role handler as
    // they are; the role decides what they mean.
    void NotifyWindowMessage(uint32_t msg, uint64_t wParam, int64_t lParam);
    void RetryDownBkg(const wid_t& sid);
    void NotifyError(const long& code, const wchar_t* reason);
    // The drawing layer is missing: an error without text.
    void NotifyNotSupportGraph();
    void NotifyMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames);
    void NotifyMoiveBitrate(const IntermediateObjectID& ioi, const int& bitrate);
    void NotifyMoiveStatus(const wid_t& sid, const IntermediateObjectID& ioi, const MediaSubType& type,
                           const PlayerMoiveStatus& pms, const wchar_t* url);
    void NotifyAppendMusic(const wid_t& sid);
    void NotifyAudioStart(const uint32_t& id, const wchar_t* url, const int& start_flag, const uint64_t& seek_seq);
    void NotifyAudioRelease(const uint32_t& id);
    void NotifyAudioStop(const uint32_t& id);
    void NotifyAudioResume(const uint32_t& id, const uint32_t& seek_seq);
    void NotifyAudioVolume(const uint32_t& id, const uint16_t& volume);
    void NotifyAudioSeek(const uint32_t& id, const int64_t& position, const uint32_t& seek_seq);
    void PostSwitchPageEcho();

    // ISketchpadHostWork
    void AppendLocalActions(const wid_t& sid, const IntermediateActionList& actions) override;
    void RequestUserName(uint32_t uid) override;
    void NotifyScaleScrollMeta() override;
    void NotifyMagnifier() override;
    void NotifyPageCleared(const uint32_t& op_uid, const int32_t& clear_type) override;

private:
    void ApplyRecord(const wid_t& sid, const IntermediateObjectBase& source, const bool& refresh);
    void ApplyRemoteView(const IntermediateObjectMagnifier& record);
    void SetViewValue(const int& which, const float& value);

    CRoleHandlerBase* _role;
    HWND _top_window = nullptr;
    uint32_t _state = 0;
    std::unique_ptr<CPrensentEntry> _entry;
    std::unique_ptr<CSketchpadTable> _table;
    // The board window may go with its parent window first: it clears this
    // when it is destroyed, so it is deleted only while it still exists.
    CSketchpadHostWnd* _wnd = nullptr;
    std::shared_ptr<CAxisPolicyBase> _policy;
    std::unique_ptr<CGraphContext> _context;
};
