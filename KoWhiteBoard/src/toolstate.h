#pragma once

// The drawing-tool state of a session (tool, colours, widths, text size,
// zoom) and how it reaches the canvas; and the rule that decides whether the
// tool bar or the restore button shows for the current rights.

#include "popupmenu.h"

#include <Inkwell/meetinghub.h>

#include <cstdint>

// The canvas operations the tool state drives (the canvas implements them).
class ICanvasTools {
public:
    virtual ~ICanvasTools() = default;
    virtual long SetOpType(const WhiteBoardOpType& type) = 0;
    virtual long SetLineColor(const unsigned long& color) = 0;
    virtual long SetLineWidth(const unsigned short& width) = 0;
    virtual long SetMarkerColor(const unsigned long& color) = 0;
    virtual long SetMarkerWidth(const unsigned short& width) = 0;
    virtual long SetDiagramWidth(const unsigned short& width) = 0;
    virtual long SetTextSize(const unsigned short& size) = 0;
    virtual long SetTextColor(const unsigned long& color) = 0;
    virtual long SetScaleScrollPos(const float& value, const int& manual) = 0;
    virtual long AsyncGetScaleScrollMeta() = 0;
    virtual float GetScaleValue() = 0;
    virtual float GetScaleUpper() = 0;
    virtual float GetScaleLower() = 0;
};

namespace kowb {

// The highlighter draws translucent: only bits 0x88 of the alpha byte stay.
constexpr uint32_t kMarkerMask = 0xFFFFFF88u;

struct ToolBarVisibility {
    bool canEdit = false;
    bool canStop = false;
    bool showMenuBar = false;
    bool showTrayBtn = false;
    int opType = 0; // the tool the canvas gets
};

// isHost: the local user started the board; showType 1 tool bar, 2 restore button.
ToolBarVisibility ComputeToolBarVisibility(bool isHost, bool openEdit, bool canExit, bool hide, int showType,
                                           int currentOpType);

class ToolState {
public:
    explicit ToolState(ICanvasTools& canvas) : m_canvas(canvas) {}

    void SelectOpType(int type, const WbToolDefaults& tools);
    void SelectColor(uint32_t color);
    void SelectPenSize(int size);
    void SelectTextColor(uint32_t color);
    void SelectFontSize(long long size);
    void SetZoomValue(float value, bool manual);

    int opType() const { return m_opType; }
    uint32_t color() const { return m_color; }
    int penSize() const { return m_penSize; }
    uint32_t textColor() const { return m_textColor; }
    int fontSize() const { return m_fontSize; }

private:
    ICanvasTools& m_canvas;
    int m_opType = 0;
    uint32_t m_color = 0;
    int m_penSize = 0;
    uint32_t m_textColor = 0;
    int m_fontSize = 0;
};

} // namespace kowb
