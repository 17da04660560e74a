#pragma once
// The board's input entry: the tool state the host program sets, and the
// host window's pointer input turned into elements and element input on the
// current page. What the local user draws leaves as the elements' action
// records through the page table and the board worker. One per sketchpad
// thread, registered as the thread's entry while it lives.

#include "model/elementbase.h"
#include "sketchpad/seams.h"

#include <Common/xdata/geometry.h>
#include <Common/xdata/records.h>
#include <Inkwell/meetinghub.h>

#include <QCursor>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CSketchpadTable;

// Shape tool → diagram kind (8 → 1 … 14 → 7), 0 for any other tool.
int32_t DiagramKindOfOpType(const uint32_t& op_type);

class CPrensentEntry : public IPrensentEntry {
public:
    // The record type of the element being drawn.
    enum CurrentType : int32_t { kNone = 0, kCursor = 1, kStroke = 3, kMarker = 13, kDiagram = 15 };
    // The eraser acts this many window pixels right of and above the hot spot.
    static constexpr int kEraserOffset = 10;
    // A shape starts this big and its end point trails the pointer by this much while dragged.
    static constexpr float kShapeSeed = 0.00001f;

    CPrensentEntry();
    ~CPrensentEntry() override;
    CPrensentEntry(const CPrensentEntry&) = delete;
    CPrensentEntry& operator=(const CPrensentEntry&) = delete;

    // Tool state.
    void SetOpType(const uint32_t& type);
    int HasOpType() const { return _op_type != 0 ? 1 : 0; }
    uint32_t GetOpType() const { return _op_type; }
    void UpdateCursor();
    void SetLineColor(const std::string& color) { _line_color = color; }
    void SetMarkerColor(const std::string& color) { _marker_color = color; }
    void SetLineWidth(const uint16_t& width);
    void SetMarkerWidth(const uint16_t& width);
    void SetDiagramWidth(const uint16_t& width);
    void SetEraserColor(const uint32_t&) {}
    void SetCursorAttr(const wchar_t* path, const int& value1, const int& value2);
    void SetTextSize(const uint16_t& size);
    void SetTextColor(const std::string& color);
    const AxisWidthValue& GetTextSize() const { return _text_size; }

    // Pointer input from the host window; points are axis points.
    void LButtonDown(const Point3D& point);
    // 1 when the board changed and wants a redraw. win: the client pixel, or null.
    int MouseMove(const int32_t& held, const Point3D& prev, const Point3D& now, const POINT* win);
    void LButtonUp(const Point3D& point);
    void LButtonDBlick(const Point3D& point);
    void RButtonUp(HWND, const POINT&) {}

    // The element in progress.
    void DropCurrent(const IntermediateObjectID& ioi);
    void CheckCurrent();
    void ResetState();
    int32_t GetCurrentType() const { return _curent_type; }
    const IntermediateObjectID& GetCurrentId() const { return _current_ioi; }

    int RequestRedraw(const int32_t& at_once);
    int HitActiveElem(const Point3D& point);
    void DragBoard(const Point3D& prev, const Point3D& now);

    // Keys, wheel and the element menu.
    static constexpr int kVkDelete = 0x2E;
    static constexpr int kVkC = 0x43;
    // A picture under the pointer scales by this much more per wheel notch than the view.
    static constexpr float kPictureWheelFactor = 25.0f;
    static constexpr float kZoomPerNotch = 0.1f;
    // 1 when the key was used; the Control key's state from the application
    // or, from a key event, as the event had it.
    int KeyDown(const int32_t& vk);
    int KeyDown(const int32_t& vk, const bool& control_held);
    int OnChar(const uint32_t& ch);
    void OnNotifyTopWindowMessage(HWND hwnd, const uint32_t& msg, const uint64_t& wParam);
    void MouseWheel(const float& delta);
    void HideElemMenu();
    void ShowElemMenu(HWND hwnd, const POINT& client);
    void OnMenuCommand(const int32_t& id, const IntermediateObjectID& object);
    HWND GetMenuWindow() const;

    // Content commands.
    void AddText(const wchar_t* text, const POINT& screen);
    void AddImage(const wchar_t* url, const wchar_t* local_path);
    // Music outside music mode joins the page's play list; anything else is a movie record.
    void AddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* title, const int32_t& sub_type,
                  const int64_t& duration);

    // Commands.
    // Removes as the local user and sends the remove record; owner (the
    // element's user) is not needed to find the page here.
    void RemoveElem(const int32_t& kind, const IntermediateObjectID& ioi, const uint32_t& owner) override;
    AxisWidthValue GetActiveTextSize();
    long SelectPage(const wid_t& sid, const uint32_t& mft, const float& clip_width, const float& clip_height,
                    const uint32_t& image_mode, const wchar_t* local_path, const wchar_t* thumb_path);
    // Clears the current page locally: negative when nothing was cleared.
    long ClearContent(const std::shared_ptr<IntermediateActionClear>& clear);
    // The active text box, if any, loses the focus.
    void KillTextFocus();
    void EnableOperate(const int32_t& enable);
    int Render(int32_t& full);

    const std::string& GetLineColor() const { return _line_color; }
    const AxisWidthValue& GetLineWidth() const { return _line_width; }

private:
    CSketchpadTable* Table() const;
    wid_t CurrentPageId() const;
    void HitTest(const Point3D& point, ElemActiveDesc& desc) const;
    void LaserAt(const Point3D& point);
    // One laser pointer record of the element in progress (state 1 moving, 2 ended).
    void SendLaser(const wid_t& sid, const Point3D& point, const uint32_t& state);
    int DrawLine(const int32_t& type, const Point3D& now);
    int DrawShape(const Point3D& now);
    int MoveFocused(const ElemActiveDesc& desc, const int32_t& held, const Point3D& prev, const Point3D& now);
    void TapElement(const Point3D& point);
    void EndLine(const int32_t& type, const Point3D& point);
    void NewTextBox(const Point3D& point);

    std::array<QCursor, 9> _cursors;
    std::array<bool, 9> _cursor_loaded{};
    uint32_t _op_type = 0;
    std::string _line_color;
    AxisWidthValue _line_width;
    std::string _marker_color;
    AxisWidthValue _marker_width;
    AxisWidthValue _diagram_width;
    std::string _text_color;
    AxisWidthValue _text_size;
    std::wstring _cursor_path;
    int _cursor_value1 = 0;
    int _cursor_value2 = -12;
    int32_t _curent_type = kNone;
    IntermediateObjectID _current_ioi;
};
