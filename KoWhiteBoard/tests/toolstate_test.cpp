// The drawing-tool state against a recording canvas, and the rule that shows
// the tool bar or the restore button.

#include "toolstate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what reaches the canvas; same declarations as the canvas's.
class RecordingCanvas : public ICanvasTools {
public:
    // One text per call, in the order of arrival, so a test can check both what was sent and that
    // nothing else was.
    std::vector<std::string> calls;
    // The bounds the zoom is clamped to, and the present zoom. SetScaleScrollPos stores into
    // value, so a later zoom request is compared with what the earlier one really set.
    float lower = 0.5f, upper = 4.0f, value = 1.0f;
    long SetOpType(const WhiteBoardOpType& type) override { return Add("op", type); }
    long SetLineColor(const unsigned long& color) override { return Add("lineColor", color); }
    long SetLineWidth(const unsigned short& width) override { return Add("lineWidth", width); }
    long SetMarkerColor(const unsigned long& color) override { return Add("markerColor", color); }
    long SetMarkerWidth(const unsigned short& width) override { return Add("markerWidth", width); }
    long SetDiagramWidth(const unsigned short& width) override { return Add("diagramWidth", width); }
    long SetTextSize(const unsigned short& size) override { return Add("textSize", size); }
    long SetTextColor(const unsigned long& color) override { return Add("textColor", color); }
    long SetScaleScrollPos(const float& v, const int& manual) override
    {
        value = v;
        calls.push_back("scale " + std::to_string(v) + " " + std::to_string(manual));
        return 0;
    }
    long AsyncGetScaleScrollMeta() override
    {
        calls.push_back("meta");
        return 0;
    }
    float GetScaleValue() override { return value; }
    float GetScaleUpper() override { return upper; }
    float GetScaleLower() override { return lower; }

private:
    long Add(const char* what, unsigned long v)
    {
        // Values are written in hexadecimal without padding: 0x0578FFFF reads "578ffff", tool 12
        // reads "c" and a text size of 72 reads "48". The expected lists are in that form.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s %lx", what, v);
        calls.push_back(buf);
        return 0;
    }
};

WbToolDefaults Tools()
{
    // Each tool has a colour and width of its own, so a property taken from the wrong tool shows
    // up in the recorded calls.
    WbToolDefaults t;
    t.penColor = 0x000000FF;
    t.markerColor = 0xFF3C37FF;
    t.shapeColor = 0x0578FFFF;
    t.lineWidth = 6;
    t.markerWidth = 9;
    t.shapeWidth = 4;
    return t;
}

} // namespace

// The tool is set first, then only the colour and width that belong to it; types 1 and 6 have none
// to send. The marker's colour goes out with its low byte lowered, ff3c37ff as ff3c3788, while pen
// and shape colours go out unchanged.
TEST(ToolState, ToolsApplyTheirOwnProperties)
{
    const struct {
        int type;
        std::vector<std::string> calls;
    } cases[] = {
        {2, {"op 2", "lineColor ff", "lineWidth 6"}},
        {3, {"op 3", "markerColor ff3c3788", "markerWidth 9"}},
        {12, {"op c", "lineColor 578ffff", "lineWidth 4"}},
        {1, {"op 1"}},
        {6, {"op 6"}},
    };
    for (const auto& c : cases) {
        // A fresh canvas and state for each row, so the list holds the calls of this one
        // selection.
        RecordingCanvas canvas;
        kowb::ToolState state(canvas);
        state.SelectOpType(c.type, Tools());
        EXPECT_EQ(canvas.calls, c.calls) << c.type;
        EXPECT_EQ(state.opType(), c.type);
    }
}

TEST(ToolState, ColoursWidthsAndTextSize)
{
    RecordingCanvas canvas;
    kowb::ToolState state(canvas);
    // One choice colours both pen and marker. The marker's low byte is 0x77 less than the chosen
    // one: ff gives 88, and 77 in the next call gives 00.
    state.SelectColor(0xFF0000FF);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"lineColor ff0000ff", "markerColor ff000088"}));
    state.SelectColor(0x12345677);
    EXPECT_EQ(canvas.calls.back(), "markerColor 12345600");
    canvas.calls.clear();
    // One size sets three widths, line, diagram and marker, and 10 is recorded as "a".
    state.SelectPenSize(10);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"lineWidth a", "diagramWidth a", "markerWidth a"}));
    canvas.calls.clear();
    // Sizes outside 8 to 72 are dropped, not clamped: 7, 73 and -1 send nothing, so just two calls
    // remain and the last accepted size is kept.
    for (long long size : {7LL, 73LL, -1LL, 8LL, 72LL})
        state.SelectFontSize(size);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"textSize 8", "textSize 48"}));
    EXPECT_EQ(state.fontSize(), 72);
    state.SelectTextColor(0xFFFFFFFF);
    EXPECT_EQ(state.textColor(), 0xFFFFFFFFu);
}

TEST(ToolState, ZoomIsClampedAndUnchangedValuesAreSkipped)
{
    RecordingCanvas canvas;
    kowb::ToolState state(canvas);
    // 9.0 is cut to the canvas's upper bound of 4.0 before it is sent. The scale call has to be
    // the first of the two, and its trailing 1 is the manual flag.
    state.SetZoomValue(9.0f, true); // above the upper bound
    ASSERT_EQ(canvas.calls.size(), 2u);
    EXPECT_EQ(canvas.calls[0], "scale 4.000000 1");
    canvas.calls.clear();
    // The canvas already reports 4.0 from the call before, so neither of the two calls is made.
    state.SetZoomValue(4.0f, false); // already there
    EXPECT_TRUE(canvas.calls.empty());
    // Below the lower bound the value is raised to 0.5, which differs from 4.0 and is therefore
    // sent.
    state.SetZoomValue(0.1f, false);
    EXPECT_EQ(canvas.calls[0], "scale 0.500000 0");
}

// Editing needs the host or editing opened to all; stopping needs the host or the exit right. A
// participant who may edit a board that is not hidden gets the bar for show type 1 and the restore
// button for type 2. The tool is 0 whenever the bar is not shown, and with the bar a tool of 0
// becomes 2.
TEST(ToolBarVisibility, TruthTable)
{
    const struct {
        bool host, openEdit, canExit, hide;
        int showType, op;
        bool edit, stop, bar, tray;
        int tool;
    } cases[] = {
        {true, false, false, false, 1, 0, true, true, true, false, 2},   // pen when no tool yet
        {true, false, false, false, 1, 5, true, true, true, false, 5},
        {false, true, false, false, 1, 3, true, false, true, false, 3},  // editing opened to all
        {false, false, true, false, 1, 3, false, true, false, false, 0}, // may stop, may not draw
        {true, false, false, true, 1, 3, true, true, false, false, 0},   // hidden board
        {true, false, false, false, 2, 3, true, true, false, true, 0},   // folded: restore button
        {false, true, false, false, 2, 3, true, false, false, true, 0},
        {true, false, false, false, 0, 3, true, true, false, false, 0},  // neither shown
        {false, false, false, false, 2, 3, false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.host << c.openEdit << c.canExit << c.hide << c.showType);
        const auto v = kowb::ComputeToolBarVisibility(c.host, c.openEdit, c.canExit, c.hide, c.showType, c.op);
        EXPECT_EQ(v.canEdit, c.edit);
        EXPECT_EQ(v.canStop, c.stop);
        EXPECT_EQ(v.showMenuBar, c.bar);
        EXPECT_EQ(v.showTrayBtn, c.tray);
        EXPECT_EQ(v.opType, c.tool);
    }
}
