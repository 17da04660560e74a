// A real host on a real X server: the meeting room starts it, the board
// window shows, a mouse drag made through the X server's test extension
// draws on it, and the screen shows the stroke in the pen's default black.
// The screenshot is kept as a test artifact.

#include "hostfixture.h"
#include "xtestdrag.h"

#include <platform/x11grab.h>

#include <QDir>
#include <QImage>

#include <algorithm>

#include <gtest/gtest.h>

using namespace hosttest;

// Value 20 of the command line: "1" a websocket-channel board, "0" one whose
// strokes travel through the IM group.
class HostDragTest : public HostProcessTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostDragTest, MouseDragOverTheBoardWindowDrawsBlackOnTheScreen)
{
    std::string error;
    auto grabber = platform::x11::Grabber::Open(nullptr, &error);
    ASSERT_TRUE(grabber) << error;

    auto values = roomLine();
    values[19] = GetParam();
    platform::Process host = start(values, std::string(kBoardKey) + "\n");
    ASSERT_TRUE(host.valid());
    ASSERT_TRUE(pumpUntil([&] { return reported(room::WB2MT_COMM_WND); })) << hostLog();
    HWND comm = nullptr;
    for (const Report& r : m_reports)
        if (r.code == room::WB2MT_COMM_WND)
            comm = reinterpret_cast<HWND>(r.arg);
    ASSERT_TRUE(IsWindow(comm));
    std::vector<uint8_t> signal = room::EncodeContinueSignal(kMeeting, {0, 0, 1280, 720});
    COPYDATASTRUCT cds{room::CPDATA_CONTINUE_SIGNAL, DWORD(signal.size()), signal.data()};
    SendMessageW(comm, WM_COPYDATA, 0, LPARAM(&cds));

    // The board's window reaches the room, and its first page the cloud.
    uintptr_t board = 0;
    ASSERT_TRUE(pumpUntil([&] {
        for (const Report& r : m_reports)
            if (r.code == room::WB2MT_CANVAS_WND && r.arg != 0)
                board = uintptr_t(r.arg);
        return board != 0 && !m_script->requests("board:room.board.operation").empty();
    })) << hostLog();
    // The top-level window carries the board's title; the board fills it.
    uintptr_t canvas = 0;
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& w : grabber->Windows())
            if (w.title == "共享白板" && w.pid == int64_t(host.pid()))
                canvas = w.window;
        return canvas != 0;
    }));
    int bx = 0, by = 0, bw = 0, bh = 0;
    ASSERT_TRUE(pumpUntil([&] { return grabber->IsViewable(board) && grabber->WindowArea(canvas, bx, by, bw, bh); }));
    // Only the part on the desktop can be drawn on and grabbed.
    int right = 0, bottom = 0;
    for (const auto& a : grabber->Screens()) {
        right = std::max(right, a.x + a.width);
        bottom = std::max(bottom, a.y + a.height);
    }
    const int vx = std::max(bx, 0), vy = std::max(by, 0);
    bw = std::min(bx + bw, right) - vx;
    bh = std::min(by + bh, bottom) - vy;
    bx = vx;
    by = vy;
    ASSERT_GT(bw, 400);
    ASSERT_GT(bh, 300);
    // The board takes input once its first page is shown and its operation
    // is on again after the page switch (the host logs both). (An IM-group
    // board announces that page once more right after: the drag runs across
    // that announcement, which must not cut it off.)
    ASSERT_TRUE(pumpUntil([&] { return !m_script->requests("board:room.board.page.get").empty(); })) << hostLog();
    ASSERT_TRUE(pumpUntil([&] { return BoardTakesInput(hostLog()); }, 30000)) << hostLog();

    const int row = by + bh / 3;
    const int from = bx + bw / 8;
    const int to = bx + bw / 2;
    std::vector<std::pair<int, int>> path;
    for (int x = from; x <= to; x += 12)
        path.push_back({x, row});
    const long long since = m_script->lastSeq();
    ASSERT_TRUE(FakeDrag(path));

    // The stroke goes to the room, and the screen shows it.
    // (over the board socket or the IM group, as the channel setting says)
    const bool strokeSent = pumpUntil([&] {
        for (const auto& r : m_script->requests("", since))
            if (r["body"].toStyledString().find("line\\\"") != std::string::npos) // a "line" record
                return true;
        return false;
    });
    EXPECT_TRUE(strokeSent) << hostLog();
    // Not blank: the stroke's rows are black, rows well away from it are not
    // (a board still being painted can show black all over for a frame).
    platform::x11::Image shot;
    int dark = 0, samples = 0, blackAway = 0;
    pumpUntil(
        [&] {
            if (!grabber->GrabArea(bx, by, bw, bh, shot))
                return false;
            dark = samples = blackAway = 0;
            for (int x = from + 10; x <= to - 10; x += 10, ++samples) {
                for (int dy = -4; dy <= 4; ++dy)
                    if (IsBlackish(shot, x - bx, row - by + dy)) {
                        ++dark;
                        break;
                    }
                blackAway += IsBlackish(shot, x - bx, row - by + 80) ? 1 : 0;
            }
            return dark >= samples * 9 / 10 && blackAway == 0;
        },
        5000);
    ASSERT_EQ(shot.width, bw);
    const QString out = QStringLiteral(SLATEHOST_TEST_OUTPUT_DIR);
    QDir().mkpath(out);
    QImage(shot.bgra.data(), shot.width, shot.height, shot.width * 4, QImage::Format_RGB32)
        .save(out + (std::string(GetParam()) == "1" ? "/host_drag_xvfb_ws.png" : "/host_drag_xvfb_im.png"));
    EXPECT_GE(dark, samples * 9 / 10) << dark << " of " << samples << "\n" << hostLog();
    EXPECT_EQ(blackAway, 0);

    EXPECT_TRUE(PostMessageW(comm, room::kMsgMt2Wb, room::WP_REQ_STOP_WB, 0));
    EXPECT_TRUE(pumpUntil([&] { return reported(room::WB2MT_BOARD_CLOSED); })) << hostLog();
    CloseHandle(m_client);
    m_client = nullptr;
    EXPECT_EQ(waitExit(host, 5000), 0);
}

INSTANTIATE_TEST_SUITE_P(Channels, HostDragTest, ::testing::Values("1", "0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "1" ? std::string("WebsocketChannel")
                                                                    : std::string("ImGroup");
                         });
