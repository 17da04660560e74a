#pragma once
// The render engine's interface to the window library: result codes, page
// ids, tools, the board settings record, the callback interface the caller
// implements, and the hub's class-wide state. The hub's board operations
// join this header with the engine.

#include <Common/xdata/geometry.h>
#include <Common/xdata/records.h>
#include <platform/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#define INKWELL_API __attribute__((visibility("default")))

class video_frame_pool_t;
class video_frame_image_t;
class audio_frame_pool_t;

// Result codes of the engine (HRESULT-style: 0xE066xxxx failures, 0x2066xxxx
// informational and not negative).
constexpr int32_t WB_S_ALREADY_DRAWING = 0x20660001;
constexpr int32_t WB_S_NOT_DRAWING = 0x20660003;
constexpr int32_t WB_S_PAGE_CREATED = 0x20660009;
constexpr int32_t WB_E_NOT_READY = static_cast<int32_t>(0xE0660001u);
constexpr int32_t WB_E_DRAW_FAILED = static_cast<int32_t>(0xE0660002u);
constexpr int32_t WB_E_NO_TARGET = static_cast<int32_t>(0xE0660003u);
constexpr int32_t WB_E_NO_PAGE = static_cast<int32_t>(0xE0660007u);
constexpr int32_t WB_E_DRAW_LOCK = static_cast<int32_t>(0xE066000Au);
constexpr int32_t WB_E_GRAPH_UNSUPPORTED = static_cast<int32_t>(0xE066001Eu);
constexpr int32_t WB_E_LAYER_BITMAP = static_cast<int32_t>(0xE0660020u);
constexpr int32_t WB_E_PLAYER_FAILED = static_cast<int32_t>(0xE0660021u);
constexpr int32_t WB_E_NO_AUDIO_DEVICE = static_cast<int32_t>(0xE0660022u);
constexpr int32_t WB_E_PLAYER_NETWORK = static_cast<int32_t>(0xE0660023u);
constexpr int32_t WB_E_DOWNLOAD_FAILED = static_cast<int32_t>(0xE0660064u);
constexpr int32_t WB_E_WS_REQUEST_FAILED = static_cast<int32_t>(0xE0660065u);
constexpr int32_t WB_E_WS_REPLY_MISMATCH = static_cast<int32_t>(0xE0660066u);
constexpr int32_t WB_E_IM_SEND_FAILED = static_cast<int32_t>(0xE0660067u);
constexpr int32_t WB_E_SNAPSHOT_FAILED = static_cast<int32_t>(0xE0660069u);
constexpr int32_t WB_E_IM_TOO_LONG = static_cast<int32_t>(0xE066006Au);
// The drawing pass is already open (the context's own name for it).
constexpr int32_t WB_S_DRAW_LOCKED = WB_S_ALREADY_DRAWING;

// A board page: board number, then page number. Board 0 page 0 is no page.
struct wid_t {
    uint64_t board = 0;
    uint32_t page = 0;

    bool operator==(const wid_t& o) const { return board == o.board && page == o.page; }
    bool operator!=(const wid_t& o) const { return !(*this == o); }
    bool operator<(const wid_t& o) const { return board != o.board ? board < o.board : page < o.page; }
    bool IsZero() const { return board == 0 && page == 0; }
};

// The current tool. 8..14 are the shapes; a diagram record's kind is the tool
// minus 7.
enum WhiteBoardOpType : int32_t {
    WOT_NONE = 0,
    WOT_SELECT = 1,
    WOT_PEN = 2,
    WOT_MARKER = 3,
    WOT_ERASER = 4,
    WOT_TEXT = 5,
    WOT_CURSOR = 6,
    WOT_ELEMENT = 7,
    WOT_RECTANGLE = 8,
    WOT_TRIANGLE = 9,
    WOT_LINE = 10,
    WOT_ARROW_LINE = 11,
    WOT_CIRCLE = 12,
    WOT_ELLIPSE = 13,
    WOT_RHOMBUS = 14,
};

enum SketchpadQualityType : int32_t { SQT_HIGH = 1, SQT_NORMAL = 2 };

enum MaterialFileType : int32_t { MFT_NONE = 0, MFT_WORD = 1, MFT_PRESENTATION = 2, MFT_PDF = 3, MFT_IMAGES = 4 };

enum MediaSubType : int32_t { MST_MOVIE = 0, MST_MUSIC = 1 };

enum PlayerMoiveStatus : int32_t { PMS_GONE = 0, PMS_ACTIVE = 2, PMS_ACTIVE2 = 3 };

// The board settings record is the build's own (enginerecords.h).
#include <Inkwell/enginerecords.h>

// Implemented by the caller; the engine reports through the registered one.
class INKWELL_API CMeetingHandler {
public:
    virtual ~CMeetingHandler();
    virtual void OnErrorNotify(const long& hr, const wchar_t* reason) = 0;
    virtual void OnSwitchPage(const wid_t& sid, const unsigned int& page_count) = 0;
    virtual void OnResetOpType() = 0;
    virtual void OnNotifyWindowMessage(unsigned int msg, unsigned long long wParam, long long lParam) = 0;
    virtual void OnScaleScrollRange(const float& lower, const float& upper) = 0;
    virtual void OnScaleScrollPos(const float& value) = 0;
    virtual void OnHorzScrollRange(const float& lower, const float& upper) = 0;
    virtual void OnHorzScrollPos(const float& value) = 0;
    virtual void OnVertScrollRange(const float& lower, const float& upper) = 0;
    virtual void OnVertScrollPos(const float& value) = 0;
    virtual void OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t> frames) = 0;
    virtual void OnActionCmdAvailable(const unsigned int& flags) = 0;
    virtual void OnPageThumb(const wid_t& sid, std::shared_ptr<video_frame_image_t> thumb) = 0;
    virtual void OnFocusTextFontSize(const float& size) = 0;
    virtual void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames) = 0;
    virtual void OnMoiveExistChanged(const wid_t& sid) = 0;
    virtual void OnMoiveStateChanged(const wid_t& sid, const IntermediateObjectID& ioi) = 0;
    virtual void OnMoiveBitrate(const IntermediateObjectID& ioi, const int& bitrate) = 0;
    virtual void OnAppendMusic(const wid_t& sid) = 0;
    virtual void OnPageSwitched(unsigned long long board_no, unsigned int page_no) = 0;
};

class CMeetingImpl;
class CCacheDataAccess;

// The engine's facade: one per board, made and driven on the thread that
// owns the board. Class-wide state: the callback object, the current
// settings and the registered hub; read and written on that thread.
class INKWELL_API CMeetingHub {
public:
    CMeetingHub(const HWND& parent, const std::wstring& room_code, CMeetingHandler* handler);
    virtual ~CMeetingHub();
    CMeetingHub(const CMeetingHub&) = delete;
    CMeetingHub& operator=(const CMeetingHub&) = delete;

    // The older engine's form: keeps the settings as the board thread's
    // copy, then follows the presenter.
    int SetPresenter(const unsigned long long& presenter_id, const _WhiteboardSettings_& settings);
    void SetStartBoardIdAndPageNo(int board_id, int page_no);
    int SetPresenter(const unsigned long long& presenter_id);
    void UpdateParticipantName(const unsigned long long& uid, const wchar_t* name);
    // 1 started (or already), 0 refused; out receives the board window.
    int Start(const SketchpadQualityType& sqt, HWND& out);
    int Stop();
    int Restore();
    void DumpCache(const wchar_t* path);
    long SetParentWnd(const HWND& parent);
    long SetWinRect(const RECT& rect, const int& bZorder, const int& isTopMost);
    long MinimizeWnd(const int& minimised);
    long EnableSnapCapture(const int& on);
    long DoCurrentThumbCapture();
    long AddPage(const wid_t& sid, const unsigned long long& material_tpl, const unsigned int& page_count,
                 const wchar_t* url, const wchar_t* thumb_url, const MaterialFileType& mft,
                 const unsigned int& bkg_width, const unsigned int& bkg_height);
    long AddImage(const wchar_t* url, const wchar_t* local_path);
    long AddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* title, const MediaSubType& type,
                  const long long& duration);
    long AddText(const wchar_t* text, const POINT& point);
    long NotifyTopWindowMessage(HWND hwnd, unsigned int msg, unsigned long long wParam, long long lParam);
    long SetOpType(const WhiteBoardOpType& type);
    long SetLineColor(const unsigned long& color);
    long SetMarkerColor(const unsigned long& color);
    long SetEraserColor(const unsigned long& color);
    long SetTextColor(const unsigned long& color);
    long SetLineWidth(const unsigned short& width);
    long SetMarkerWidth(const unsigned short& width);
    long SetDiagramWidth(const unsigned short& width);
    long SetTextSize(const unsigned short& size);
    long SetCursorAttr(const wchar_t* path, const int& x, const int& y);
    // The older engine's form clears the whole page.
    long ClearContent();
    long ClearContent(int clear_type);
    long SetScaleScrollPos(const float& value, const int& is_manual);
    long SetHorzScrollPos(const float& value, const int& is_manual);
    long SetVertScrollPos(const float& value, const int& is_manual);
    long AsyncGetScaleScrollMeta();
    long GetFocusTextFontSize();
    long SetMusicLimitCountPerPage(const unsigned long long& count);
    long EnableTrtcMusicMode(const int& on);
    long EnableLayerWindow(const int& on);
    long Undo();
    long Redo();
    long StopActivity();
    long GetMoivesNum(const wid_t& sid, unsigned short& count);
    long GetMoivesType(const wid_t& sid, const IntermediateObjectID& ioi, MediaSubType& type);
    long GetMoivesState(const wid_t& sid, const IntermediateObjectID& ioi, PlayerMoiveStatus& pms);
    long ExistMoivesByUrl(const wid_t& sid, const wchar_t* url, int& exist);
    int IsDataSending();
    // Page requests from outside and the underlay (the older engine's
    // library keeps these to itself: its callers do without).
    void SendPageGetRequest();
    void StartVertorGetTimer(int period_ms, int run_now);
    bool OperateUnderlayWindow(bool pass_through);
    bool OperateUnderlayDesktop(bool pass_through);
    // Captures the current page into a JPEG file: 1 written, 0 failed.
    int CaptureCurpageImage(const wchar_t* path);
    std::shared_ptr<CCacheDataAccess> GetDataCache();

    static CMeetingHub* Instance();
    // The older build reaches its handler only through the registered hub.
    static CMeetingHandler* GetMeetingHandler();
    static void SetMeetingHandler(CMeetingHandler* handler);
    static _WhiteboardSettings_ GetWhiteboardSettings();
    static void SetWhiteboardSettings(const _WhiteboardSettings_& settings);
    // A new element id of the current user.
    static IntermediateObjectID GetAutoIncrID();

    bool IsPullDataFinished() const { return _pull_data_finished; }
    void SetPullDataFinished(bool finished) { _pull_data_finished = finished; }

    // The older engine reports through these: each passes its arguments on to
    // the handler given to the constructor, and does nothing without one.
    void OnErrorNotify(const long& hr, const wchar_t* reason);
    void OnSwitchPage(const wid_t& sid, const unsigned int& page_count);
    void OnResetOpType();
    void OnNotifyWindowMessage(unsigned int msg, unsigned long long wParam, long long lParam);
    void OnScaleScrollRange(const float& lower, const float& upper);
    void OnScaleScrollPos(const float& value);
    void OnHorzScrollRange(const float& lower, const float& upper);
    void OnHorzScrollPos(const float& value);
    void OnVertScrollRange(const float& lower, const float& upper);
    void OnVertScrollPos(const float& value);
    void OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t> frames);
    void OnActionCmdAvailable(const unsigned int& flags);
    void OnPageThumb(const wid_t& sid, std::shared_ptr<video_frame_image_t> thumb);
    void OnFocusTextFontSize(const float& size);
    void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames);
    void OnMoiveExistChanged(const wid_t& sid);
    void OnMoiveStateChanged(const wid_t& sid, const IntermediateObjectID& ioi);
    void OnMoiveBitrate(const IntermediateObjectID& ioi, const int& bitrate);
    void OnAppendMusic(const wid_t& sid);
    void OnPageSwitched(unsigned long long board_no, unsigned int page_no);
    // From now on the engine's notifications are dropped before the hub.
    void SetDeleteFlag();

protected:
    // Registers and unregisters the hub that Instance returns.
    static void RegisterHub(CMeetingHub* hub);
    static void UnregisterHub(CMeetingHub* hub);

    CMeetingImpl* _impl = nullptr;
    bool _pull_data_finished = false;

private:
    // The handler given to the constructor (the older engine's reports), and
    // the class-wide one the newer engine reports to.
    CMeetingHandler* _handler = nullptr;
    static CMeetingHandler* _call_back;
    static CMeetingHub* _registered;
};

// A new object id of the current user: the older engine's own generator.
INKWELL_API IntermediateObjectID GetAutoIncrID();

// Writes "(elapsed ms)message" at Info level under tag; the milliseconds count
// from the first call in the process. Wide printf rules of the platform.
INKWELL_API void LogElapsedInfo(const wchar_t* tag, const wchar_t* format, ...);

// value with the current axis width, the form widths and sizes are kept in.
INKWELL_API AxisWidthValue MakeAxisWidthValue(int value);
