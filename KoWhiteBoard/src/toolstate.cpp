/*
 * Turns the user's tool choices into canvas calls and works out which board controls are shown.
 * Each selection goes to the canvas, and the plain value is remembered for the getters; zoom is
 * not remembered but compared with the canvas's own scale. The visibility rule is a pure function,
 * separate from that state.
 */
#include "toolstate.h"

#include <Common/log.h>

#include <cfloat>
#include <cmath>

namespace kowb {

// Bar and restore button exclude each other, and without the bar the canvas gets no tool. A guest
// with openEdit, showType 1 and tool 0 gets the bar and WOT_PEN; with showType 2 the button and
// WOT_NONE. Hiding removes both but leaves the rights as they are.
ToolBarVisibility ComputeToolBarVisibility(bool isHost, bool openEdit, bool canExit, bool hide, int showType,
                                           int currentOpType)
{
    ToolBarVisibility v;
    v.canEdit = isHost || openEdit;
    v.canStop = isHost || canExit;
    v.showMenuBar = !hide && v.canEdit && showType == 1;
    v.showTrayBtn = !hide && v.canEdit && showType == 2;
    v.opType = v.showMenuBar ? (currentOpType == 0 ? WOT_PEN : currentOpType) : WOT_NONE;
    return v;
}

void ToolState::SelectOpType(int type, const WbToolDefaults& tools)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::SelectOpType, type: %lld", static_cast<long long>(type));
    m_opType = type;
    m_canvas.SetOpType(static_cast<WhiteBoardOpType>(type));
    if (type == WOT_PEN) {
        m_canvas.SetLineColor(tools.penColor);
        m_canvas.SetLineWidth(static_cast<unsigned short>(tools.lineWidth));
    } else if (type == WOT_MARKER) {
        // The mask works on the low byte: 0x112233FF becomes 0x11223388.
        m_canvas.SetMarkerColor(tools.markerColor & kMarkerMask);
        m_canvas.SetMarkerWidth(static_cast<unsigned short>(tools.markerWidth));
    } else if (type >= WOT_RECTANGLE && type <= WOT_RHOMBUS) {
        m_canvas.SetLineColor(tools.shapeColor);
        m_canvas.SetLineWidth(static_cast<unsigned short>(tools.shapeWidth));
    }
}

// Pen and marker both take the colour, but m_color keeps it unmasked, so color() returns what was
// chosen.
void ToolState::SelectColor(uint32_t color)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::SelectColor, nColor: 0x%08X", color);
    m_canvas.SetLineColor(color);
    m_canvas.SetMarkerColor(color & kMarkerMask);
    m_color = color;
}

void ToolState::SelectPenSize(int size)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::SelectPenSize, nPenSize: %lld", static_cast<long long>(size));
    const auto w = static_cast<unsigned short>(size);
    m_canvas.SetLineWidth(w);
    m_canvas.SetDiagramWidth(w);
    m_canvas.SetMarkerWidth(w);
    m_penSize = size;
}

void ToolState::SelectTextColor(uint32_t color)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::SelectTextColor, nColor: 0x%08X", color);
    m_canvas.SetTextColor(color);
    m_textColor = color;
}

void ToolState::SelectFontSize(long long size)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::SelectFontSize, nFontSize: %lld", size);
    // Sizes outside 8 to 72 are ignored, not clamped, and the previous size stays.
    if (size < 8 || size > 72)
        return;
    m_fontSize = static_cast<int>(size);
    m_canvas.SetTextSize(static_cast<unsigned short>(size));
}

void ToolState::SetZoomValue(float value, bool manual)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::SetZoomValue, value: %f, bIsManual: %d", value,
                    manual ? 1 : 0);
    // Zero skips the clamp and reaches the canvas as it is.
    if (std::fabs(value) >= FLT_EPSILON) {
        const float lower = m_canvas.GetScaleLower();
        const float upper = m_canvas.GetScaleUpper();
        if (value < lower)
            value = lower;
        if (value > upper)
            value = upper;
    }
    // Compared after clamping: with an upper limit of 3 and the canvas at 3, a request for 5
    // becomes 3 and sends nothing.
    if (std::fabs(value - m_canvas.GetScaleValue()) < FLT_EPSILON)
        return;
    m_canvas.SetScaleScrollPos(value, manual ? 1 : 0);
    m_canvas.AsyncGetScaleScrollMeta();
}

} // namespace kowb
