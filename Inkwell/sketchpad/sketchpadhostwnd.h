#pragma once
// The window that shows one board and takes its pointer and key input: a
// QWidget the drawing context presents into. It draws nothing itself: a
// render asks the input entry to draw the current page. Redraw requests are
// coalesced on a 20 ms timer (50 ms layered); after a change the board keeps
// redrawing for 3 s; the drawing context is initialised from a 100 ms retry
// timer once the window has a size. Nothing renders before ForceRedraw.
// One per sketchpad thread, registered as the thread's host window.

#include "sketchpad/seams.h"

#include <Common/threadpool.h>
#include <Common/xdata/geometry.h>
#include <platform/draw/drawwindow.h>

#include <QPointer>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <Common/xdata/records.h>

class CLayerShape;
class CSketchpadTextToolBar;
class CSketchpadToastWnd;
class IntermediateObjectText;

// "TV" of section "version" in the program folder's "user_data/sys_ver.ini",
// read once per process: 1 marks a device with a touch keyboard.
int HostDeviceKind();
// The text colour of a tool bar colour index ("#RRGGBBAA"), empty for none.
std::string TextColorOfIndex(const int& index);

// The window library's toast exports, looked up in the copy already loaded
// from the program folder: texts are UTF-8.
namespace HostToast {
using ToastWithPeerNameFn = void (*)(const char* peer, const char* text, int x, int y, int ms);
using ToastCommonFn = void (*)(const char* text, int x, int y, int ms);
using ToastCommonWbFn = void (*)(const char* text, int ms);
// The older library's single export, toast(peer, text, x, y, ms), by its
// linker name.
using ToastFn = void (*)(const std::string& peer, const std::string& text, int x, int y, int ms);
constexpr const char* kToastSymbol = "_Z5toastRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_iii";
// The library's full path: the program folder followed by "/libKoWhiteBoard.so"
// ("/libKoWhiteBoardV1.so" for the older engine).
std::wstring LibraryPath();
// The export of that name when the library is loaded, else null.
void* FindExport(const char* name);
} // namespace HostToast

class CSketchpadHostWnd : public kmdraw::SurfaceWindow, public ISketchpadHostWnd {
public:
    static constexpr unsigned int kRedrawMs = 20;
    static constexpr unsigned int kRedrawLayeredMs = 50;
    static constexpr int64_t kActivityMs = 3000;
    static constexpr unsigned int kInitRetryMs = 100;
    // A failed context start is retried only after the window moved or
    // resized by this many pixels.
    static constexpr int kInitMovePixels = 3;

    explicit CSketchpadHostWnd(const int& is_layer);
    ~CSketchpadHostWnd() override;

    // Places the window: a child of parent (rectangle moved to the parent's
    // client origin) or, without one, a top-level window at the screen
    // rectangle. Layer mode makes a frameless, non-activating tool window.
    HWND Create(HWND parent, const RECT& rect, const wchar_t* name);
    int IsLayer() const { return _is_layer; }

    void EnableOperate(const int32_t& enable);
    int IsOperateEnabled() const { return _enable; }
    void Redraw();
    void ForceRedraw();
    void MarkActivity(const int32_t& force);
    bool IsPaintEnabled() const { return _paint_enabled; }
    bool IsInitTimerRunning() { return _init_timer.IsActive() != 0; }
    bool IsActivityTimerRunning() { return _activity_timer.IsActive() != 0; }
    bool IsRedrawTimerRunning() { return _redraw_timer.IsActive() != 0; }
    int64_t GetLastActivity() const { return _last_activity; }
    // The layer's cut where no compositor runs (null in board mode).
    CLayerShape* LayerShape() const { return _shape; }
    // Renders done and context starts tried by this window so far.
    uint64_t GetRenderCount() const { return _render_count; }
    int GetInitAttempts() const { return _init_attempts; }
    // The init timer's tick: one context start when the rectangle changed enough.
    void OnInitTimer();

    // ISketchpadHostWnd
    HWND GetHwnd() const override;
    void RequestRedraw(const int32_t at_once) override;
    void ScheduleRedraw() override;
    void ShowAuthorTip(const Point3D& point, const IntermediateObjectID& ioi) override;

    // Notices.
    void ShowClearNotice(const uint32_t& uid, const int32_t& clear_type);
    void ToastWithPeerName(const std::wstring& peer, const std::wstring& text, int x, int y, int ms);
    void ToastAtBoardPoint(const std::wstring& text, const Point3D& point, const uint32_t& ms);
    void ToastAtScreenPoint(const std::wstring& text, const QPoint& point, const uint32_t& ms);
    void ToastCommon(const std::wstring& text, const uint32_t& ms);
    // Slots 0..2 serve one peer each, slot 3 is the common window.
    CSketchpadToastWnd* GetToastWnd(size_t slot) const;

    // The text tool bar beside the text box being edited.
    void OnTextEditBegin(IntermediateObjectText* record);
    void OnTextEditEnd(const IntermediateObjectID& ioi);
    void OnTextEditCancel(const IntermediateObjectID& ioi);
    void OnTextBoxDestroyed(const IntermediateObjectID& ioi);
    void OnTextBoxMoved(const IntermediateObjectID& ioi);
    void OnToolBarRelayout();
    // The host program's top-level window moved: the tool bar follows its text box.
    void OnTopWindowMoved();
    void OnTextFontSizeChanged(uint32_t size);
    void OnTextColorChanged(uint32_t background, uint32_t text);
    void PositionTextToolBar(const IntermediateObjectID& ioi);
    bool IsShownWithAncestors() const;
    // Pen and touch hide the pointer's cursor; ten plain mouse moves in a row show it again.
    static constexpr int kMouseMovesToShowCursor = 10;
    bool IsCursorHidden() const { return _cursor_hidden; }
    bool IsTouchSeen() const { return _touch; }
    CSketchpadTextToolBar* GetTextToolBar() const { return _tool_bar.get(); }
    const IntermediateObjectID& GetActiveTextBox() const { return _active_text; }
    // There is no system touch keyboard to call here: both say so and do nothing.
    void ShowTouchKeyboard();
    void CloseTouchKeyboard(const bool& force);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;

private:
    // A peer's clear told to the meeting room (or shown at the board's centre).
    void ShowClearNoticeToRoom(const uint32_t& uid, const _WhiteboardSettings_& settings);
    void OnRedrawTimer();
    void HidePointerCursor();
    void ShowMouseCursor();
    void NoteMoveSource(const QMouseEvent& event);
    void LeftDown(const QPoint& client);
    void LeftUp(const QPoint& client);
    bool InputAllowed() const;
    Point3D BoardPoint(const QPoint& client) const;
    unsigned int RedrawInterval() const;

    int _is_layer;
    // Layer mode: the cut to the drawn pixels where no compositor runs.
    CLayerShape* _shape = nullptr;
    ThreadPoolV4::CTaskTimerHelper _init_timer;
    ThreadPoolV4::CTaskTimerHelper _redraw_timer;
    ThreadPoolV4::CTaskTimerHelper _activity_timer;
    int _move_count = 0;
    int _captured = 0;
    Point3D _last_point;
    int32_t _enable = 0;
    int64_t _last_activity = 0;
    int32_t _full_redraw = 0;
    bool _paint_enabled = false;
    bool _rendering = false;
    bool _paint_queued = false;
    // The window rectangle at this window's last context start.
    QRect _last_init_rect;
    uint64_t _render_count = 0;
    int _init_attempts = 0;
    // Owned by the canvas window in board mode, which may go first: watched.
    std::array<QPointer<CSketchpadToastWnd>, 4> _toasts;
    std::unique_ptr<CSketchpadTextToolBar> _tool_bar;
    int _tool_bar_shown = 0;
    IntermediateObjectID _active_text;
    bool _touch = false;
    bool _cursor_hidden = false;
    int _mouse_move_run = 0;
};
