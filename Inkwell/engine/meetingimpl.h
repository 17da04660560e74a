#pragma once
// The engine behind the hub: owns the board's two caches and the current role
// handler, chooses presenter or audience for the local user and replaces the
// handler when that changes, remembers what a start needs, and passes every
// other hub operation to the role handler.

#include "roles/unsentrecords.h"

#include <Inkwell/meetinghub.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CCacheDataAccess;
class CCacheUrlAccess;
class CRoleHandlerBase;

// Makes the role handler for the local user: the presenter's when presenter
// is set, else the audience's following presenter_id. Each engine is given
// its own; without one no board can start.
using RoleHandlerFactory = std::function<std::shared_ptr<CRoleHandlerBase>(
    bool presenter, CMeetingHandler* handler, const std::wstring& room_code, const uint64_t& presenter_id,
    std::shared_ptr<CCacheDataAccess> cache, std::shared_ptr<CCacheUrlAccess> url_cache)>;

// The older engine's notifications, raised on the current implementation
// (its own slot order; no page-switched report, which goes to the hub).
class CErrorNotifyBase {
public:
    virtual ~CErrorNotifyBase() = default;
    virtual void OnErrorNotify(const long& hr, const wchar_t* reason) = 0;
    virtual void OnSwitchPage(const wid_t& sid, const unsigned int& page_count) = 0;
    virtual void OnResetOpType() = 0;
    virtual void OnScaleScrollRange(const float& lower, const float& upper) = 0;
    virtual void OnScaleScrollPos(const float& value) = 0;
    virtual void OnHorzScrollRange(const float& lower, const float& upper) = 0;
    virtual void OnHorzScrollPos(const float& value) = 0;
    virtual void OnVertScrollRange(const float& lower, const float& upper) = 0;
    virtual void OnVertScrollPos(const float& value) = 0;
    virtual void OnNotifyWindowMessage(unsigned int msg, unsigned long long wParam, long long lParam) = 0;
    virtual void OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t> frames) = 0;
    virtual void OnActionCmdAvailable(const unsigned int& flags) = 0;
    virtual void OnPageThumb(const wid_t& sid, std::shared_ptr<video_frame_image_t> thumb) = 0;
    virtual void OnFocusTextFontSize(const float& size) = 0;
    virtual void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames) = 0;
    virtual void OnMoiveExistChanged(const wid_t& sid) = 0;
    virtual void OnMoiveStateChanged(const wid_t& sid, const IntermediateObjectID& ioi) = 0;
    virtual void OnMoiveBitrate(const IntermediateObjectID& ioi, const int& bitrate) = 0;
    virtual void OnAppendMusic(const wid_t& sid) = 0;
};

// The handler the engine's layers see: each slot raised on target.
std::unique_ptr<CMeetingHandler> MakeNotifyRelay(CErrorNotifyBase* target);

class CMeetingImpl : public CErrorNotifyBase {
public:
    // The engine's layers report to handler or, where the build's engine
    // reports through its hub, to a relay that raises each report on this
    // object's notify interface and so on the hub.
    CMeetingImpl(const HWND& parent, const std::wstring& room_code, CMeetingHandler* handler,
                 RoleHandlerFactory roles, CMeetingHub* hub = nullptr);
    ~CMeetingImpl() override;
    CMeetingImpl(const CMeetingImpl&) = delete;
    CMeetingImpl& operator=(const CMeetingImpl&) = delete;

    // The relay the engine's layers report to (none where they report to
    // the handler directly).
    CMeetingHandler* Notifier() const { return _notifier.get(); }
    // Reports raised from now on are dropped.
    void ClearHub() { _hub = nullptr; }

    void OnErrorNotify(const long& hr, const wchar_t* reason) override;
    void OnSwitchPage(const wid_t& sid, const unsigned int& page_count) override;
    void OnResetOpType() override;
    void OnScaleScrollRange(const float& lower, const float& upper) override;
    void OnScaleScrollPos(const float& value) override;
    void OnHorzScrollRange(const float& lower, const float& upper) override;
    void OnHorzScrollPos(const float& value) override;
    void OnVertScrollRange(const float& lower, const float& upper) override;
    void OnVertScrollPos(const float& value) override;
    void OnNotifyWindowMessage(unsigned int msg, unsigned long long wParam, long long lParam) override;
    void OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t> frames) override;
    void OnActionCmdAvailable(const unsigned int& flags) override;
    void OnPageThumb(const wid_t& sid, std::shared_ptr<video_frame_image_t> thumb) override;
    void OnFocusTextFontSize(const float& size) override;
    void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames) override;
    void OnMoiveExistChanged(const wid_t& sid) override;
    void OnMoiveStateChanged(const wid_t& sid, const IntermediateObjectID& ioi) override;
    void OnMoiveBitrate(const IntermediateObjectID& ioi, const int& bitrate) override;
    void OnAppendMusic(const wid_t& sid) override;

    void SetStartBoardIdAndPageNo(int board_id, int page_no);
    int SetPresenter(const uint64_t& presenter_id);
    void UpdateParticipantName(const uint64_t& uid, const wchar_t* name);
    int Start(const SketchpadQualityType& sqt, HWND& out);
    int Stop();
    int Restore();
    void DumpCache(const wchar_t* path);
    long SetParentWnd(const HWND& parent);
    long SetWinRect(const RECT& rect, const int& bZorder, const int& isTopMost);
    long MinimizeWnd(const int& minimised);
    long AddPage(const wid_t& sid, const uint64_t& material_tpl, const uint32_t& page_count, const wchar_t* url,
                 const wchar_t* thumb_url, const MaterialFileType& mft, const uint32_t& bkg_width,
                 const uint32_t& bkg_height);
    std::shared_ptr<CCacheDataAccess> GetDataCache() const { return _cache; }
    // The current role handler; the hub passes the plain operations to it.
    const std::shared_ptr<CRoleHandlerBase>& GetRoleHandler() const { return _role_handler; }

    // The page request the IM group's join asks for. One that comes before
    // the role has started waits for the start: a layer's start makes no
    // request of its own, and its board would have no page for what follows.
    // (The older hub never asks.)
    void SendPageGetRequest();

    // Layer mode: move and clip the board window to the share rectangle, show
    // it over the underlay window or the desktop.
    void SetAnnotateRgn(const RECT& share_rect);
    bool OperateUnderlayWindow(bool pass_through);
    bool OperateUnderlayDesktop(bool pass_through);

private:
    struct RememberedPage {
        uint64_t material_tpl = 0;
        uint32_t page_count = 0;
        std::wstring url;
        std::wstring thumb_url;
        MaterialFileType mft = MFT_NONE;
        uint32_t bkg_width = 0;
        uint32_t bkg_height = 0;
    };

    bool CreateRoleHandler();
    int StartHelper(const SketchpadQualityType& sqt, HWND& out, bool check_started);

    HWND _hWnd;
    std::wstring _room_code;
    uint64_t _presenter_id = 0;
    int _started = 0;
    RECT _rtWnd{0, 0, 0, 0};
    int _minimised = 0;
    SketchpadQualityType _sqt = static_cast<SketchpadQualityType>(0);
    std::shared_ptr<CCacheUrlAccess> _url_cache;
    std::shared_ptr<CCacheDataAccess> _cache;
    std::shared_ptr<CRoleHandlerBase> _role_handler;
    // A replaced role's unsent records, until the next role has started.
    RoleUnsentRecords _unsent;
    CMeetingHub* _hub;
    std::unique_ptr<CMeetingHandler> _notifier;
    CMeetingHandler* _handler;
    const RoleHandlerFactory _roles;
    int _start_board_id = 0;
    int _start_page_no = 0;
    RememberedPage _page;
    bool _page_request_waiting = false;
};
