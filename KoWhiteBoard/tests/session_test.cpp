// A whole whiteboard session in one process on the local cloud: start,
// guest and websocket login, room join, the IM group, the board on the
// canvas, a dropped websocket and its restore, stop, the exit notice and the
// end of the process; a stand-in meeting room on the message bus records
// what the board reports to it.

#include "cloudfixture.h"
#include "guiloop.h"
#include "mainctrl.h"
#include "sessionend.h"
#include "startup.h"

#include <KoWhiteBoard/kowhiteboard.h>
#include <Slatehost/roomprotocol.h>

#include <platform/msgbus.h>
#include <platform/qt/qtmessagepump.h>

#include <QTimer>

#include <gtest/gtest.h>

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

class SessionTest : public CloudFixture {};

} // namespace

TEST_F(SessionTest, StartDropRestoreStopAndEnd)
{
    ASSERT_TRUE(platform::InstallQtMessagePump());
    Room room;
    int ended = -1;
    kowb::EndProcess() = [&](int code) {
        ended = code;
        kowb::GuiLoop::RequestQuit();
    };
    kowb::ProcessEndDelayMs() = 10;
    kowb::CriticalBox() = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };

    KoBoardStartParm p;
    p.strRoomCode = "888000111";
    p.strServiceId = "board-725001";
    p.strPadding = kBoardKey;
    p.isInitiator = 1;
    p.isExitable = 1;
    p.isSharable = 1;
    p.isV1 = 1;
    p.isStartupByMultiSteps = false;
    p.hwndRoom = room.hwnd;
    p.strSavePath = m_dir.path() + "/saved";
    p.nickname = "e5bca0e4b889";
    KoWhiteBoard::instance().setNotify(&HostNotify);
    Notices().clear();

    // Everything below runs inside the session's loop on this thread.
    enum Step { kWaitStart, kWaitDrop, kWaitRestore, kStopped } step = kWaitStart;
    long long dropSeq = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        Clock().advance(500); // the websocket session's timers run on the driven clock
        switch (step) {
        case kWaitStart:
            if (!Notices().empty() && Notices()[0].code == BOARD_NOTIFY_START) {
                dropSeq = m_script->lastSeq();
                m_script->disconnect(std::string(), 0, "board", false);
                step = kWaitDrop;
            }
            break;
        case kWaitDrop:
        case kWaitRestore:
            // Restored: the room is joined again and its status asked.
            if (!m_script->requests("board:room.join", dropSeq).empty() &&
                !m_script->requests("board:room.status.get", dropSeq).empty()) {
                KoWhiteBoard::instance().stop(KoBoardStopParm());
                step = kStopped;
            }
            break;
        case kStopped:
            break;
        }
    });
    driver.start(50);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { kowb::GuiLoop::RequestQuit(); });
    safety.start(60000);

    ASSERT_EQ(KoWhiteBoard::instance().start(p), 0);
    ASSERT_TRUE(Pump([&] { return ended != -1; }, 70000));
    driver.stop();

    EXPECT_EQ(step, kStopped);
    EXPECT_EQ(ended, 0);
    ASSERT_GE(Notices().size(), 2u);
    EXPECT_EQ(Notices().front().code, BOARD_NOTIFY_START);
    EXPECT_NE(Notices().front().hwnd, 0u);
    EXPECT_EQ(Notices().back().code, BOARD_NOTIFY_EXIT);
    EXPECT_EQ(m_script->requests("board:room.board.start").size(), 1u);
    EXPECT_EQ(m_script->requests("board:room.board.stop").size(), 1u);
    EXPECT_EQ(m_script->requests("board:room.leave").size(), 1u);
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
