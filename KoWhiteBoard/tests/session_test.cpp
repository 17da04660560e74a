// A whole whiteboard session in one process on the local cloud: start,
// guest and websocket login, room join, the IM group, the board on the
// canvas, a stroke drawn with the mouse, a dropped websocket and its restore,
// stop, the exit notice and the end of the process; a stand-in meeting room
// on the message bus records what the board reports to it. Built twice: on
// the offscreen platform the board widget renders itself for the check, under
// Xvfb the board is grabbed from the X screen (kept as a test artifact).

#include "sessionendrecorder.h"
#include "cloudfixture.h"
#include "guiloop.h"
#include "mainctrl.h"
#include "sessionend.h"
#include "startup.h"

#include <KoWhiteBoard/kowhiteboard.h>
#include <Slatehost/roomprotocol.h>
#include <wire/jsonread.h>

#include <platform/msgbus.h>
#include <platform/qt/qtmessagepump.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

using namespace kowbtest;

namespace {

std::vector<OnBoardNotifyParm>& Notices()
{
    static std::vector<OnBoardNotifyParm> notices;
    return notices;
}
void HostNotify(OnBoardNotifyParm& p)
{
    Notices().push_back(p);
}

struct Room {
    std::vector<WPARAM> codes;
    HWND hwnd = platform::RegisterMessageWindow(L"KmTestRoom", L"room", [this](HWND, UINT msg, WPARAM w, LPARAM) {
        if (msg == slatehost::room::kMsgWb2Mt)
            codes.push_back(w);
        return LRESULT(0);
    });
    ~Room() { DestroyWindow(hwnd); }
    bool has(WPARAM code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
};

// Board messages over the board socket (the first generation's rooms), or
// over the room's IM group.
class SessionTest : public CloudFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool ImChannel() const { return GetParam(); }
    void RunSession();
};

// The board window the render engine made inside the canvas.
QWidget* BoardWidget()
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->windowTitle() == QStringLiteral("SketchpadWnd") && w->isVisible())
            return w;
    return nullptr;
}

constexpr int kStrokeRow = 300;
constexpr int kStrokeFrom = 100;
constexpr int kStrokeTo = 600;
constexpr int kStrokeSamples = (kStrokeTo - kStrokeFrom - 20) / 10 + 1;

// The stroke is drawn over several ticks of the test's driver, as a hand
// draws it: its dots leave in more than one batch.
void PressAt(QWidget* board, int x)
{
    QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, QPoint(x, kStrokeRow));
}

void MoveTo(QWidget* board, int x)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(x, kStrokeRow), QPointF(board->mapToGlobal(QPoint(x, kStrokeRow))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(board, &move);
}

void ReleaseAt(QWidget* board, int x)
{
    QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, QPoint(x, kStrokeRow));
}

// What the board shows on its screen (the X screen under Xvfb, the
// offscreen platform's composed windows otherwise).
QImage BoardPicture(QWidget* board)
{
    const QPoint at = board->mapToGlobal(QPoint(0, 0));
    return board->screen()->grabWindow(0, at.x(), at.y(), board->width(), board->height()).toImage();
}

bool IsDark(QRgb c)
{
    return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90;
}

// Dark pixels within a few rows of the stroke, sampled along its length.
int DarkSamplesAlongStroke(const QImage& picture)
{
    int dark = 0;
    for (int x = kStrokeFrom + 10; x <= kStrokeTo - 10; x += 10)
        for (int dy = -4; dy <= 4; ++dy)
            if (picture.valid(x, kStrokeRow + dy) && IsDark(picture.pixel(x, kStrokeRow + dy))) {
                ++dark;
                break;
            }
    return dark;
}

} // namespace

void SessionTest::RunSession()
{
    ASSERT_TRUE(platform::InstallQtMessagePump());
    Room room;
    // Everything below runs inside the session's loop on this thread.
    enum Step { kWaitStart, kWaitBoard, kDrawing, kWaitStroke, kWaitDrop, kWaitRestore, kStopped } step = kWaitStart;
    int ended = -1;
    // The session's loop ends with the process, or after a stop once the
    // room heard the leave too (the driver below looks).
    kowbtest::EndProcessHook() = [&](int code) {
        if (ended != -1)
            return;
        ended = code;
        if (step != kStopped)
            kowb::GuiLoop::RequestQuit();
    };
    // Shorter than the real 3000 ms: the leave goes out once the stop was
    // answered, which a loaded machine can take longer than this for, so the
    // end is held below until the room heard it, not judged by this delay.
    kowbtest::ProcessEndDelayHook() = 1000;
    kowbtest::CriticalBoxHook() = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };

    KoBoardStartParm p;
    p.strRoomCode = "888000111";
    p.strServiceId = "board-725001";
    p.strPadding = kBoardKey;
    p.isInitiator = 1;
    p.isExitable = 1;
    p.isSharable = 1;
    p.isV1 = ImChannel() ? 0 : 1;
    p.isStartupByMultiSteps = false;
    p.hwndRoom = room.hwnd;
    p.strSavePath = m_dir.path() + "/saved";
    p.nickname = "e5bca0e4b889";
    KoWhiteBoard::instance().setNotify(&HostNotify);
    Notices().clear();

    int penAt = kStrokeFrom;
    long long dropSeq = 0;
    long long strokeSeq = 0;
    QImage picture;
    int boardTicks = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        Clock().advance(500); // the websocket session's timers run on the driven clock
        switch (step) {
        case kWaitStart:
            if (!Notices().empty() && Notices()[0].code == BOARD_NOTIFY_START)
                step = kWaitBoard;
            break;
        case kWaitBoard:
            // The board window shows, its page went to the room (the
            // switch), and it has had a few frames to settle.
            if (BoardWidget() && !m_script->requests("board:room.board.operation").empty() && ++boardTicks >= 6) {
                strokeSeq = m_script->lastSeq();
                PressAt(BoardWidget(), penAt);
                step = kDrawing;
            }
            break;
        case kDrawing:
            // Two moves a tick: the stroke takes about 13 ticks.
            for (int i = 0; i < 2 && penAt < kStrokeTo; ++i)
                MoveTo(BoardWidget(), penAt = std::min(penAt + 20, kStrokeTo));
            if (penAt >= kStrokeTo) {
                ReleaseAt(BoardWidget(), penAt);
                step = kWaitStroke;
            }
            break;
        case kWaitStroke: {
            bool sent = false;
            for (const auto& r : m_script->requests("board:room.board.operation", strokeSeq))
                sent = sent || r["body"]["Type"].asString() == "vector";
            if (sent)
                picture = BoardPicture(BoardWidget());
            // The board repaints on its own timer, and a loaded machine (or X
            // server) shows it late: the drop waits until the stroke shows.
            if (sent && DarkSamplesAlongStroke(picture) >= kStrokeSamples * 9 / 10) {
                dropSeq = m_script->lastSeq();
                m_script->disconnect(std::string(), 0, "board", false);
                step = kWaitDrop;
            }
            break;
        }
        case kWaitDrop:
        case kWaitRestore:
            // Restored: the room is joined again and its status asked (the
            // IM group's session keeps its room and asks the board's status).
            // The board socket's restore goes on to the board's list and its
            // resource; a stop before that last request reached the room
            // would leave it asking for a board that ended. The stop follows
            // it on the same socket.
            if (ImChannel() ? !m_script->requests("board:room.board.status", dropSeq).empty()
                            : !m_script->requests("board:room.join", dropSeq).empty() &&
                                  !m_script->requests("board:room.status.get", dropSeq).empty() &&
                                  !m_script->requests("board:room.board.resource.get", dropSeq).empty()) {
                KoWhiteBoard::instance().stop(KoBoardStopParm());
                step = kStopped;
            }
            break;
        case kStopped:
            if (ended != -1 && !m_script->requests("board:room.leave").empty())
                kowb::GuiLoop::RequestQuit();
            break;
        }
    });
    driver.start(50);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { kowb::GuiLoop::RequestQuit(); });
    safety.start(60000);

    ASSERT_EQ(KoWhiteBoard::instance().start(p), 0);
    // The checks below run either way: the picture kept shows why.
    EXPECT_TRUE(Pump([&] { return ended != -1; }, 70000)) << "the session never ended; the driver's step: " << step;
    driver.stop();

    EXPECT_EQ(step, kStopped);
    // The stroke reached the room and shows on the board in the pen's black.
    ASSERT_FALSE(picture.isNull());
    const QString out = QStringLiteral(KOWB_TEST_OUTPUT_DIR);
    QDir().mkpath(out);
    picture.save(out + QStringLiteral("/session_board%1%2.png")
                           .arg(ImChannel() ? "_imgroup" : "")
                           .arg(QGuiApplication::platformName() == QStringLiteral("xcb") ? "_xvfb" : ""));
    EXPECT_GT(picture.width(), kStrokeTo);
    EXPECT_GT(picture.height(), kStrokeRow + 10);
    EXPECT_GE(DarkSamplesAlongStroke(picture), kStrokeSamples * 9 / 10);
    EXPECT_FALSE(IsDark(picture.pixel(kStrokeFrom + 50, kStrokeRow - 60))); // away from the stroke
    EXPECT_FALSE(IsDark(picture.pixel(kStrokeFrom + 50, kStrokeRow + 60)));
    EXPECT_EQ(ended, 0);
    ASSERT_GE(Notices().size(), 2u);
    EXPECT_EQ(Notices().front().code, BOARD_NOTIFY_START);
    EXPECT_NE(Notices().front().hwnd, 0u);
    // The exit notice came; what the session did past its process's end,
    // while the leave was waited for, is no part of it.
    EXPECT_TRUE(std::any_of(Notices().begin() + 1, Notices().end(),
                            [](const OnBoardNotifyParm& n) { return n.code == BOARD_NOTIFY_EXIT; }));
    EXPECT_EQ(m_script->requests("board:room.board.start").size(), 1u);
    EXPECT_EQ(m_script->requests("board:room.board.stop").size(), 1u);
    const auto stops = m_script->requests("board:room.board.stop");
    const auto leaves = m_script->requests("board:room.leave");
    ASSERT_EQ(leaves.size(), 1u);
    // The leave follows the stop's answer.
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_LT(localcloud::jsonread::Int(stops[0], "seq", -1), localcloud::jsonread::Int(leaves[0], "seq", -1));
    const auto joins = m_script->requests("im:join");
    ASSERT_FALSE(joins.empty());
    EXPECT_EQ(joins[0]["body"]["groupId"].asString(), "888000111");
    // The board's windows reached the meeting room.
    platform::PumpMessages(20);
    for (WPARAM code : {slatehost::room::WB2MT_MOVE_FLOAT, slatehost::room::WB2MT_CANVAS_WND,
                        slatehost::room::WB2MT_MENUBAR_WND, slatehost::room::WB2MT_TRAYBTN_WND})
        EXPECT_TRUE(room.has(code)) << code;
    EXPECT_FALSE(room.has(slatehost::room::WB2MT_UNSHARE_WND)); // no pop-up reports outside an annotation
    EXPECT_EQ(Util::Path::GetCurrentUserNameUtf8(), "张三");
    Util::HttpsRequest::DoInit(); // the session's end shut the library down
}

TEST_P(SessionTest, StartDropRestoreStopAndEnd)
{
    // A session ends its process (its controller stays to the end), so each
    // runs in a process of its own: a fresh run of this test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunSession();
            const int code = ::testing::Test::HasFailure() ? 1 : 0;
            // A death test's child prints none of its failures: they go to
            // its error output, which the parent shows.
            const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
            for (int i = 0; i < result->total_part_count(); ++i) {
                const ::testing::TestPartResult& part = result->GetTestPartResult(i);
                if (part.failed())
                    std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                                 part.message());
            }
            // The child ends here: its fixture's clean-up and its home go first.
            TearDown();
            std::error_code ignored;
            std::filesystem::remove_all(m_dir.path(), ignored);
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Channel, SessionTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ImGroup" : "BoardSocket");
                         });
