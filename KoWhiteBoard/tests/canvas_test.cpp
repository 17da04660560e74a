// The canvas: the geometry a start gives the engine, material types, the
// forwarders without a board, closing, and a start, restart and stop through
// the real engine facade with the window reports on the message bus.

#include "canvas.h"

#include "globals.h"

#include <Slatehost/roomprotocol.h>

#include <Common/path.h>
#include <platform/msgbus.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

// Tests the canvas from static helpers up to a whole session. The first two tests run tables of
// inputs through static functions of Slatehost. The other two work on the one object that
// instance() returns, so state such as the scale range carries over between them within a process.
// The session test puts the handle of a RoomWindow into the start parameters, starts the canvas,
// and counts the reports once drain has pumped them. Stopping the board and resetting the start
// parameters close the sequence.
TEST(Canvas, StartGeometryCorrections)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A rejected width or height is expected to become the screen's own, but not less than 960 by
    // 540. On an 800 by 600 screen w is 960 and h is 600.
    const int w = std::max(screen.width(), 960), h = std::max(screen.height(), 540);
    const QRect fallback(10, 20, 800, 600);
    // QRect built from two points includes both corners, so (0, 50) to (1279, 769) is 1280 by 720.
    // In the sixth row only the left edge of -20000 becomes 0; the right edge stays at 1279, which
    // leaves a width that needs no further correction.
    const struct {
        QRect stored;
        QRect expected;
    } cases[] = {
        {QRect(100, 50, 1280, 720), QRect(100, 50, 1280, 720)},
        {QRect(0, 0, 0, 0), fallback},                           // null: the current geometry
        {QRect(100, 50, 50, 720), QRect(100, 50, w, 720)},       // too narrow
        {QRect(100, 50, 6000, 720), QRect(100, 50, w, 720)},     // too wide
        {QRect(100, 50, 1280, 99), QRect(100, 50, 1280, h)},     // too low
        {QRect(QPoint(-20000, 50), QPoint(1279, 769)), QRect(QPoint(0, 50), QPoint(1279, 769))},
        {QRect(QPoint(0, 20000), QPoint(1279, 20719)), QRect(QPoint(0, 0), QPoint(1279, 20719))}, // then too high
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QRect r = Slatehost::CorrectedRect(cases[i].stored, fallback);
        // Here the top of 20000 becomes 0 while the bottom stays at 20719. That makes a height of
        // 20720, which is too high in turn and becomes h. The row's expected field holds the
        // rectangle before this last step, so top and height are checked one by one.
        if (i == 6) {
            EXPECT_EQ(r.top(), 0);
            EXPECT_EQ(r.height(), h);
            continue;
        }
        EXPECT_EQ(r, cases[i].expected) << i;
    }
}

TEST(Canvas, MaterialFileTypes)
{
    // The last extension decides and case does not matter: a.tar.pptx gives 2, like x.PPT. A name
    // without an extension, with nothing after the dot or with an extension of another kind gives
    // 0, and so does null.
    const struct {
        const wchar_t* name;
        int type;
    } cases[] = {
        {L"a.doc", 1},          {L"a.DOCX", 1},   {L"slides.pptx", 2}, {L"x.PPT", 2},  {L"Report.PDF", 3},
        {L"set.images", 4},     {L"a.tar.pptx", 2}, {L"noext", 0},     {L"dot.", 0},   {L"p.png", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Slatehost::GetMaterialFileType(c.name), c.type) << (c.name ? c.name : L"(null)");
}

TEST(Canvas, WithoutABoardNothingReachesTheEngine)
{
    // This test needs a canvas that has not been started. Commands then answer kNoSession, while
    // the queries and the capture answer 0 or false, so a caller can't tell from those alone that
    // the board is missing.
    Slatehost* canvas = Slatehost::instance();
    EXPECT_EQ(canvas, Slatehost::instance());
    EXPECT_EQ(canvas->IsStarted(), 0);
    EXPECT_EQ(canvas->SetOpType(WOT_PEN), Slatehost::kNoSession);
    EXPECT_EQ(canvas->SetLineWidth(4), Slatehost::kNoSession);
    EXPECT_EQ(canvas->ClearContent(1), Slatehost::kNoSession);
    EXPECT_EQ(canvas->Undo(), Slatehost::kNoSession);
    EXPECT_EQ(canvas->SetScaleScrollPos(2.0f, 1), Slatehost::kNoSession);
    EXPECT_EQ(canvas->GetScaleValue(), 0.0f);
    EXPECT_EQ(canvas->SetActivePage(1, 2, 0, 10, L"", L"", MFT_NONE, 800, 600), Slatehost::kNoSession);
    EXPECT_EQ(canvas->IsDataSending(), 0);
    EXPECT_FALSE(canvas->IsPullDataFinished());
    EXPECT_EQ(canvas->CaptureCurpageImage(L"/tmp/never-written.png"), 0);
    // Two values set the lower and upper bound, one value sets the current scale and leaves the
    // bounds alone. All three can be read back without a board.
    canvas->setRangeInfo(0.5f, 4.0f);
    canvas->setRangeInfo(1.5f);
    EXPECT_EQ(canvas->GetScaleLower(), 0.5f);
    EXPECT_EQ(canvas->GetScaleUpper(), 4.0f);
    EXPECT_EQ(canvas->GetScaleValue(), 1.5f);

    // Closing only asks: the window stays.
    EXPECT_FALSE(canvas->isExitConnect());
    QSignalSpy exits(canvas, &Slatehost::exit);
    canvas->show();
    // A QCloseEvent starts out accepted, so finding it unaccepted afterwards shows that the canvas
    // refused it. sendEvent runs the handler before it returns, which is why the signal can be
    // counted at once.
    QCloseEvent close;
    QCoreApplication::sendEvent(canvas, &close);
    EXPECT_EQ(exits.count(), 1);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(canvas->isExitConnect());

    // A rectangle is applied once.
    const QRect r(30, 40, 900, 500);
    canvas->SetWhiteboardRect(r);
    EXPECT_EQ(canvas->GetWhiteboardRect(), r);
    EXPECT_EQ(canvas->geometry(), r);
}

namespace {
// Plays the meeting room: keeps both parameters of each kMsgWb2Mt message and answers 0 to every
// message. The callback holds this, so the object has to stay where it was built; a copy would
// have its messages recorded in the original.
struct RoomWindow {
    std::vector<std::pair<WPARAM, LPARAM>> reports;
    // reports is declared ahead of this member, so the vector exists before the callback can run.
    // The destructor removes the window before the vector goes.
    HWND hwnd = platform::RegisterMessageWindow(L"KmTestRoom", L"room", [this](HWND, UINT msg, WPARAM w, LPARAM l) {
        if (msg == slatehost::room::kMsgWb2Mt)
            reports.emplace_back(w, l);
        return LRESULT(0);
    });
    ~RoomWindow() { DestroyWindow(hwnd); }
    // Posted reports wait in the queue until this thread pumps. Reading count without a drain
    // first would give the number from before the latest calls.
    void drain()
    {
        for (int i = 0; i < 5; ++i)
            platform::PumpMessages(10);
    }
    // Matches the code only, so reports of other kinds don't disturb the exact counts the test
    // expects.
    size_t count(WPARAM code) const
    {
        size_t n = 0;
        for (const auto& r : reports)
            n += r.first == code ? 1 : 0;
        return n;
    }
};

// Gives StartWhiteBoard a real handler object to call back. The bodies are empty because the test
// checks the canvas and the room, not what the engine announces.
class NullHandler : public CMeetingHandler {
public:
    void OnErrorNotify(const long&, const wchar_t*) override {}
    void OnSwitchPage(const wid_t&, const unsigned int&) override {}
    void OnResetOpType() override {}
    void OnNotifyWindowMessage(unsigned int, unsigned long long, long long) override {}
    void OnScaleScrollRange(const float&, const float&) override {}
    void OnScaleScrollPos(const float&) override {}
    void OnHorzScrollRange(const float&, const float&) override {}
    void OnHorzScrollPos(const float&) override {}
    void OnVertScrollRange(const float&, const float&) override {}
    void OnVertScrollPos(const float&) override {}
    void OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t>) override {}
    void OnActionCmdAvailable(const unsigned int&) override {}
    void OnPageThumb(const wid_t&, std::shared_ptr<video_frame_image_t>) override {}
    void OnFocusTextFontSize(const float&) override {}
    void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t>) override {}
    void OnMoiveExistChanged(const wid_t&) override {}
    void OnMoiveStateChanged(const wid_t&, const IntermediateObjectID&) override {}
    void OnMoiveBitrate(const IntermediateObjectID&, const int&) override {}
    void OnAppendMusic(const wid_t&) override {}
    void OnPageSwitched(unsigned long long, unsigned int) override {}
};
} // namespace

TEST(Canvas, StartRestartAndStop)
{
    RoomWindow room;
    KoBoardStartParm p;
    // Reports are addressed to the hwndRoom of the start parameters, so it has to be set before
    // the canvas starts.
    p.hwndRoom = room.hwnd;
    Globals::SetStartParam(p);
    Util::Path::SetIsKoIMChannel(false);
    // The canvas receives a plain pointer to this local, so the board is stopped before the test
    // returns.
    NullHandler handler;
    Slatehost* canvas = Slatehost::instance();
    int board = 7, page = 1;
    bool quality = true;
    canvas->StartWhiteBoard(L"room-1", L"3f2504e0-4f89-11d3-9a0c-0305e82c3301", board, page, quality, &handler);
    EXPECT_EQ(canvas->IsStarted(), 1);
    EXPECT_EQ(canvas->GetRoomCode(), QStringLiteral("room-1"));
    EXPECT_EQ(canvas->GetWhiteBoardId(), 7);
    // The canvas window went into the settings the engine holds.
    EXPECT_EQ(reinterpret_cast<uint64_t>(CMeetingHub::GetWhiteboardSettings().hWndCanvasHost),
              static_cast<uint64_t>(canvas->winId()));
    room.drain();
    EXPECT_EQ(room.count(slatehost::room::WB2MT_CANVAS_WND), 1u);
    EXPECT_EQ(canvas->SetOpType(WOT_PEN) == Slatehost::kNoSession, false);

    // The same board again only restores: no second report.
    page = 3;
    canvas->StartWhiteBoard(L"room-1", L"3f2504e0-4f89-11d3-9a0c-0305e82c3301", board, page, quality, &handler);
    room.drain();
    EXPECT_EQ(room.count(slatehost::room::WB2MT_CANVAS_WND), 1u);
    // Another board starts anew.
    board = 8;
    canvas->StartWhiteBoard(L"room-1", L"3f2504e0-4f89-11d3-9a0c-0305e82c3301", board, page, quality, &handler);
    room.drain();
    // The count runs over the whole test: one report from board 7 and one from board 8.
    EXPECT_EQ(room.count(slatehost::room::WB2MT_CANVAS_WND), 2u);
    EXPECT_EQ(canvas->GetWhiteBoardId(), 8);

    // The page already active is accepted without the engine.
    const long before = canvas->GetWhiteBoardPageNo();
    const long rc = canvas->SetActivePage(8, 2, 0, 10, L"", L"", MFT_NONE, 800, 600);
    // The engine may take or refuse the page, and each outcome has its rule. If taken, page 2 and
    // width 800 are recorded. Asking for page 2 again with a width of 1 then returns 0 and leaves
    // the 800 in place.
    if (rc >= 0) {
        EXPECT_EQ(canvas->GetWhiteBoardPageNo(), 2);
        EXPECT_EQ(canvas->GetPageWidth(), 800);
        EXPECT_EQ(canvas->SetActivePage(8, 2, 1, 1, L"other", L"", MFT_PDF, 1, 1), 0);
        EXPECT_EQ(canvas->GetPageWidth(), 800);
    } else {
        EXPECT_EQ(canvas->GetWhiteBoardPageNo(), before); // a refused page changes nothing
    }

    canvas->StopWhiteBoard();
    EXPECT_EQ(canvas->IsStarted(), 0);
    EXPECT_EQ(canvas->GetWhiteBoardId(), 0);
    EXPECT_TRUE(canvas->GetRoomCode().isEmpty());
    EXPECT_EQ(canvas->Undo(), Slatehost::kNoSession);
    // The room window is destroyed when the test ends. The reset keeps later code in this process
    // from posting to its old handle.
    Globals::SetStartParam(KoBoardStartParm());
}
