#pragma once
// The role handler: every call the host makes on the engine and every report
// the board worker sends up passes through one. The base does what is the
// same for all roles: passes commands down to the board worker, reports up to
// the host's callback, keeps the per-page movie table, computes undo/redo
// availability, rebuilds a page from the data cache and owns the one stop and
// error path. The presenter and audience roles derive from it.

#include "roles/unsentrecords.h"
#include "sketchpad/seams.h"

#include <Common/lifevalid.h>
#include <Common/xdata/geometry.h>
#include <Common/xdata/records.h>
#include <Inkwell/meetinghub.h>
#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CCacheDataAccess;
class CCacheUrlAccess;
class CSketchpadHostWork;

using meeting_id_t = std::wstring;

class CRoleHandlerBase : public CLifeValidBase, public IRoleHandler {
public:
    struct MoiveEntry {
        int32_t type = 0;
        int32_t pms = 0;
        std::wstring url;
    };
    using MoiveTable = std::map<wid_t, std::map<IntermediateObjectID, MoiveEntry>>;
    // One page's actions on their way to the other participants: `pending`
    // waits, `sending` is the batch handed to a channel until its result
    // confirms it.
    struct SendActionCache {
        wid_t sid;
        IntermediateActionList pending;
        int64_t first_tick = 0;
        IntermediateActionList sending;
        // Set once the data cache has taken the pending records as they are:
        // later actions then start new records instead of growing those.
        bool sealed = false;
    };

    CRoleHandlerBase(CMeetingHandler* handler, const meeting_id_t& meeting_id,
                     std::shared_ptr<CCacheDataAccess> cache, std::shared_ptr<CCacheUrlAccess> url_cache);
    ~CRoleHandlerBase() override;
    CRoleHandlerBase(const CRoleHandlerBase&) = delete;
    CRoleHandlerBase& operator=(const CRoleHandlerBase&) = delete;

    using UnsentRecords = RoleUnsentRecords;
    // Takes them out of the role (a role that sends nothing has none).
    virtual UnsentRecords TakeUnsentRecords() { return {}; }
    // Queues another role's unsent records to go out with this role's sends.
    virtual void HandOverUnsentRecords(const UnsentRecords&) {}

    virtual int SetPresenter(const uint64_t& presenter_id) = 0;
    virtual int Start(const HWND& parent, const RECT& rect, const SketchpadQualityType& sqt);
    virtual int Stop();
    virtual int Restore();
    virtual void UpdateParticipantName(const uint64_t& uid, const wchar_t* name);
    virtual void DumpCache(const wchar_t* path) = 0;
    virtual long EnableSnapCapture(const int& enable);
    virtual long DoCurrentThumbCapture();
    virtual long AddPage(const wid_t& sid, const uint64_t& material_tpl_t, const uint32_t& total_idx,
                         const wchar_t* url, const wchar_t* thumb_url, const MaterialFileType& mft,
                         const uint32_t& bkg_width, const uint32_t& bkg_height) = 0;
    virtual void OnResetType();
    virtual void OnScaleScrollRange(const float& lower, const float& upper);
    virtual void OnScaleScrollPos(const float& value);
    virtual void OnHorzScrollRange(const float& lower, const float& upper);
    virtual void OnHorzScrollPos(const float& value);
    virtual void OnVertScrollRange(const float& lower, const float& upper);
    virtual void OnVertScrollPos(const float& value);
    virtual void OnNotifyWindowMessage(uint32_t msg, uint64_t wParam, int64_t lParam);
    virtual void OnErrorNotify(const long& code, const wchar_t* reason);
    virtual void OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t> frames);
    virtual void OnFocusTextFontSize(const float& size);
    virtual void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames);
    virtual void OnMoiveBitrate(const IntermediateObjectID& ioi, const int& bitrate);
    virtual void OnMoiveStatus(const wid_t& sid, const IntermediateObjectID& ioi, const MediaSubType& type,
                               const PlayerMoiveStatus& pms, const wchar_t* url);
    virtual void OnAppendMusic(const wid_t& sid);
    virtual void OnUISwitchPageEcho();
    virtual void OnFtechUserName(const uint32_t& uid);
    virtual void OnRetryDownBkg(const wid_t& sid);
    virtual void OnNotifyMagnifier(const wid_t& sid, const IntermediateObjectID& ioi, const PointOpt& point,
                                   const SizeOpt& size);
    virtual void OnPageThumb(const wid_t& sid, std::shared_ptr<video_frame_image_t> thumb);
    virtual void OnAudioStart(const uint32_t& id, const wchar_t* url, const int& start_flag, const uint64_t& seek_seq);
    virtual void OnAudioRelease(const uint32_t& id);
    virtual void OnAudioStop(const uint32_t& id);
    virtual void OnAudioResume(const uint32_t& id, const uint32_t& seek_seq);
    virtual void OnAudioVolume(const uint32_t& id, const uint16_t& volume);
    virtual void OnAudioSeek(const uint32_t& id, const int64_t& position, const uint32_t& seek_seq);
    virtual void SetStartBoardIdAndPageNo(int board_id, int page_no) = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual long GetMoivesNum(const wid_t& sid, uint16_t& count);
    virtual long GetMoivesType(const wid_t& sid, const IntermediateObjectID& ioi, MediaSubType& type);
    virtual long GetMoivesState(const wid_t& sid, const IntermediateObjectID& ioi, PlayerMoiveStatus& pms);
    virtual long ExistMoivesByUrl(const wid_t& sid, const wchar_t* url, int& exist);
    virtual long StopActivity();
    virtual int IsDataSending();
    virtual long SetParentWnd(const HWND& parent);
    virtual long MinimizeWnd(const int& is_minimize_wnd);
    virtual long SetWinRect(const RECT& rect, const int& bZorder, const int& isTopMost);
    virtual long AddImage(const wchar_t* url, const wchar_t* local_path);
    virtual long AddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* name, const MediaSubType& type,
                          const int64_t& duration);
    virtual long AddText(const wchar_t* text, const POINT& point);
    virtual long NotifyTopWindowMessage(HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);
    virtual long SetOpType(const WhiteBoardOpType& type);
    virtual long SetLineColor(const uint32_t& color);
    virtual long SetLineWidth(const uint16_t& width);
    virtual long SetMarkerColor(const uint32_t& color);
    virtual long SetMarkerWidth(const uint16_t& width);
    virtual long SetDiagramWidth(const uint16_t& width);
    virtual long SetEraserColor(const uint32_t& color);
    virtual long SetTextSize(const uint16_t& size);
    virtual long SetTextColor(const uint32_t& color);
    virtual long SetCursorAttr(const wchar_t* path, const int& x_offset, const int& y_offset);
    virtual long ClearContent(int clear_type);
    virtual long SetScaleScrollPos(const float& value, const int& is_manual);
    virtual long SetHorzScrollPos(const float& value, const int& is_manual);
    virtual long SetVertScrollPos(const float& value, const int& is_manual);
    virtual long AsyncGetScaleScrollMeta();
    virtual long GetFocusTextFontSize();
    virtual long SetMusicLimitCountPerPage(const uint64_t& count);
    virtual long EnableTrtcMusicMode(const int& enable);
    virtual long EnableLayerWindow(const int& enable);
    virtual void OnDeleteDownloadFile(const wid_t& sid, const uint64_t& tpl, const int& is_thumb, const wchar_t* url);
    virtual void AppendLocalActions(const wid_t& sid, const IntermediateActionList& actions);
    virtual void SendPageGetRequest();
    virtual void StartVertorGetTimer(int period_ms, int run_now);
    virtual int StopHelper(const long& hr, const wchar_t* reason);
    virtual int DoRreshUI(const wid_t& sid);

    void UpdateActionCmdAvailable(const wid_t& sid);
    // IRoleHandler: the first render of a switched page has been drawn.
    void OnPageSwitched(uint64_t board_no, uint32_t page_no) override;
    void DumpHelper(const wchar_t* env_text, const wchar_t* path);

    // Audio-effect results from the service library, raised on its threads:
    // each hops to the board thread before it reaches the worker. 0 when no
    // board worker takes them.
    int OnAudioEffectError(const int& id, const int& code);
    int OnAudioEffectDuration(const int& id, const int64_t& duration);
    int OnAudioEffectProgress(const int& id, const int64_t& position, const uint32_t& sequence);

    const wid_t& GetCurrentSid() const { return _current_sid; }
    const std::shared_ptr<CSketchpadHostWork>& GetHostWork() const { return _host_work; }
    const MoiveTable& GetMoiveTable() const { return _moive_table; }
    const IntermediateObjectID& GetBitrateIoi() const { return _bitrate_ioi; }

protected:
    // Hands the edits the board's elements still cache (a stroke under way)
    // to this role now, as a page switch does, so they travel with the rest.
    void FlushBoardEdits();

    CMeetingHandler* _handler;
    meeting_id_t _meeting_id;
    uint64_t _presenter_id = 0;
    std::shared_ptr<CSketchpadHostWork> _host_work;
    wid_t _current_sid;
    std::shared_ptr<CCacheDataAccess> _cache;
    std::shared_ptr<CCacheUrlAccess> _url_cache;
    MoiveTable _moive_table;
    IntermediateObjectID _bitrate_ioi;

private:
    // The signals' listeners: (id, code), (id, duration), (id, position, sequence).
    void AudioEffectErrorSignalled(const int& id, const int& code);
    void AudioEffectDurationSignalled(const int& id, const int64_t& duration);
    void AudioEffectProgressSignalled(const int& id, const int64_t& position, const unsigned& sequence);
    // Runs fn on the board thread while this handler lives; false when there
    // is no board thread to run it on.
    bool RunOnBoardThread(std::function<void()> fn);

    // Written on the board thread at Start, read by the signals' threads.
    std::atomic<uint64_t> _board_task{0};
};
