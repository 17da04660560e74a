#pragma once
// The engine behind the hub: owns the board's two caches and the current role
// handler, chooses presenter or audience for the local user and replaces the
// handler when that changes, remembers what a start needs, and passes every
// other hub operation to the role handler.

#include <Inkwell/meetinghub.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CCacheDataAccess;
class CCacheUrlAccess;
class CRoleHandlerBase;

// Makes the role handler for the local user: the presenter's when presenter
// is set, else the audience's following presenter_id. The roles register it;
// without one no board can start.
using RoleHandlerFactory = std::function<std::shared_ptr<CRoleHandlerBase>(
    bool presenter, CMeetingHandler* handler, const std::wstring& room_code, const uint64_t& presenter_id,
    std::shared_ptr<CCacheDataAccess> cache, std::shared_ptr<CCacheUrlAccess> url_cache)>;
void SetRoleHandlerFactory(RoleHandlerFactory factory);

class CMeetingImpl {
public:
    CMeetingImpl(const HWND& parent, const std::wstring& room_code, CMeetingHandler* handler);
    virtual ~CMeetingImpl();
    CMeetingImpl(const CMeetingImpl&) = delete;
    CMeetingImpl& operator=(const CMeetingImpl&) = delete;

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
    CMeetingHandler* _handler;
    int _start_board_id = 0;
    int _start_page_no = 0;
    RememberedPage _page;
};
