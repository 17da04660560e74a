/*
 * Checks how the host widget turns room records, form fields and board notices into stored values
 * and messages. Records go in through the fixture and are read back from the board, one instance
 * shared by the whole process, so its values outlive a widget. SetUp puts back the start values
 * but not the settings, and the table loops that send records call it again for each case. Where
 * messages are checked, a bus window plays the room and is pumped before results are read.
 */
#include "demowidgetfixture.h"

#include <Slatehost/roomprotocol.h>
#include <Service/userconfig.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QScreen>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace slatehost;
namespace room = slatehost::room;

namespace {

TEST_F(DemoWidgetTest, ContinueSignalTakesCodeAndValidRectangle)
{
    send(room::CPDATA_CONTINUE_SIGNAL, room::EncodeContinueSignal("987654321", {10, 20, 300, 400}));
    const KoBoardStartParm p = board().GetWhiteboardStartParam();
    EXPECT_EQ(p.strRoomCode, "987654321");
    EXPECT_EQ(p.rcShare.left, 10);
    EXPECT_EQ(p.rcShare.bottom, 400);
    EXPECT_EQ(p.screenNo, 5); // an initiator keeps its screen
    const _WhiteboardSettings_ s = board().GetWhiteboardSettings();
    EXPECT_EQ(s.shareRect.right, 300);
}

TEST_F(DemoWidgetTest, RectangleTableDecidesWhatIsStored)
{
    struct Case {
        room::ShareRect rect;
        bool stored;
    };
    // A width of 9999 is the last one stored: -5000 to 4999 passes, while 0 to 10000 and -9999 to
    // 9999 (19998) are refused. Negative edges are no obstacle, and an inverted rectangle of -50
    // by -50 is stored too.
    const Case cases[] = {
        {{-5000, 0, 4999, 100}, true},
        {{0, 0, 9999, 9999}, true},
        {{-9999, 0, 9999, 100}, false},
        {{0, 0, 10000, 10}, false},
        {{100, 100, 50, 50}, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.rect.left << "," << tc.rect.top << "," << tc.rect.right << ","
                                        << tc.rect.bottom);
        SetUp();
        send(room::CPDATA_CONTINUE_SIGNAL, room::EncodeContinueSignal("r1", tc.rect));
        const KoBoardStartParm p = board().GetWhiteboardStartParam();
        EXPECT_EQ(p.strRoomCode, "r1"); // the code is taken either way
        EXPECT_EQ(p.rcShare.right == tc.rect.right && p.rcShare.left == tc.rect.left, tc.stored);
    }
}

TEST_F(DemoWidgetTest, WrongSizesChangeNothing)
{
    // A full record is 144 bytes, 128 of room code and 16 of rectangle. One byte short, one over
    // and empty must all be dropped whole, so the code stays as SetUp wrote it.
    for (size_t size : {size_t(143), size_t(145), size_t(0)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes = room::EncodeContinueSignal("zzz", {1, 2, 3, 4});
        bytes.resize(size, 0);
        send(room::CPDATA_CONTINUE_SIGNAL, bytes);
        EXPECT_EQ(board().GetWhiteboardStartParam().strRoomCode, "before");
    }
    // A move record is the rectangle alone, 16 bytes. The right edge would be 3 had a record of
    // either kind been taken, so 0 shows that none was.
    for (size_t size : {size_t(15), size_t(17)}) {
        std::vector<uint8_t> bytes = room::EncodeMoveRecord({1, 2, 3, 4});
        bytes.resize(size, 0);
        send(room::CPDATA_MOVE_WB, bytes);
        EXPECT_EQ(board().GetWhiteboardStartParam().rcShare.right, 0);
    }
}

TEST_F(DemoWidgetTest, RoomCodeFillingTheFieldKeeps127Bytes)
{
    // All 128 bytes of the code field are letters with no terminator among them; the zeros begin
    // only at the rectangle. The field's last byte is given up, so 127 letters come out and the
    // rest is cut.
    std::vector<uint8_t> bytes(144, 'A');
    std::memset(bytes.data() + 128, 0, 16);
    send(room::CPDATA_CONTINUE_SIGNAL, bytes);
    EXPECT_EQ(board().GetWhiteboardStartParam().strRoomCode, std::string(127, 'A'));
}

TEST_F(DemoWidgetTest, NonInitiatorScreenFollowsTheRectangleCentre)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const QRect g = primary->geometry();
    struct Case {
        room::ShareRect rect;
        int screen;
    };
    // Screen 0 is the primary, 1 means the centre lies outside it: in the second row it is at
    // right + 110. QRect::right() is left + width - 1, the last column inside. In the last row the
    // edges sum to -1, whose half cut toward zero is 0, so the point (0, 0) decides.
    const Case cases[] = {
        {{g.left(), g.top(), g.left() + 100, g.top() + 100}, 0},
        {{g.right() + 10, g.top(), g.right() + 210, g.top() + 100}, 1},
        // the centre exactly on the primary's last column still counts
        {{g.right(), g.top(), g.right(), g.top()}, 0},
        // corners at the ends of 32 bits: their sums overflow 32 bits, the
        // centre does not
        {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, 1},
        {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 1},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, g.contains(0, 0) ? 0 : 1},
    };
    for (const Case& tc : cases) {
        // SetUp leaves an initiator on screen 5, so the flag is cleared after it. With 5 as the
        // start, a 0 or 1 can only come from this record.
        SetUp();
        KoBoardStartParm p = board().GetWhiteboardStartParam();
        p.isInitiator = 0;
        board().SetWhiteboardStartParam(p);
        send(room::CPDATA_CONTINUE_SIGNAL, room::EncodeContinueSignal("r", tc.rect));
        EXPECT_EQ(board().GetWhiteboardStartParam().screenNo, tc.screen) << tc.rect.left;
    }
}

TEST_F(DemoWidgetTest, MoveRecordStoresOnlyValidRectangles)
{
    send(room::CPDATA_MOVE_WB, room::EncodeMoveRecord({5, 6, 700, 800}));
    EXPECT_EQ(board().GetWhiteboardStartParam().rcShare.right, 700);
    EXPECT_EQ(board().GetWhiteboardSettings().shareRect.bottom, 800);
    send(room::CPDATA_MOVE_WB, room::EncodeMoveRecord({0, 0, 10000, 10}));
    EXPECT_EQ(board().GetWhiteboardStartParam().rcShare.right, 700);
}

TEST_F(DemoWidgetTest, FormBuildsTheStartRecord)
{
    struct Case {
        const char* hwnd;
        uintptr_t expected;
    };
    // The window handle is read as hexadecimal and blanks around it are ignored: 1A2B gives 0x1A2B
    // (6699), and an empty field gives a null handle.
    for (const Case& tc : {Case{"", 0}, Case{"1A2B", 0x1A2B}, Case{" ff ", 0xff}}) {
        widget.field("txtAnnotateHwnd")->setPlainText(tc.hwnd);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(widget.formStartParm().hwndUnderlay), tc.expected) << tc.hwnd;
    }
    // The word yes is no number and counts as 0, so it does not make an initiator.
    widget.field("isInitiatorText")->setPlainText("yes");
    widget.field("isChatAppStyle")->setPlainText("0");
    const KoBoardStartParm p = widget.formStartParm();
    EXPECT_EQ(p.nickname, "706331"); // "pc1"
    EXPECT_EQ(p.isInitiator, 0);
    EXPECT_FALSE(p.bIsKochat);
    EXPECT_EQ(p.appenv, 2);
    EXPECT_TRUE(p.strPadding.empty()); // no key built in
    EXPECT_EQ(p.hwndRoom, nullptr);
}

TEST_F(DemoWidgetTest, AnnotationBoxSwitchesTheLocalGuid)
{
    const QString board = widget.field("user_id")->toPlainText();
    auto* box = widget.findChild<QCheckBox*>("checkBoxLocalAnnotate");
    ASSERT_NE(box, nullptr);
    box->setChecked(true);
    const QString annotate = widget.field("user_id")->toPlainText();
    EXPECT_NE(annotate, board);
    // The stored annotation id, whatever an earlier board of this program
    // folder stored there (a board started for annotation stores its user's).
    EXPECT_EQ(annotate, QString::fromWCharArray(Aux::UserConfig::GetLocalGUID(true).GetString()));
    box->setChecked(false);
    EXPECT_EQ(widget.field("user_id")->toPlainText(), board);
}

TEST_F(DemoWidgetTest, NoticesBecomeRoomMessages)
{
    std::vector<std::pair<WPARAM, LPARAM>> got;
    HWND roomWnd = platform::RegisterMessageWindow(L"SlatehostTestRoom", L"room",
                                                   [&](HWND, UINT msg, WPARAM wp, LPARAM lp) {
                                                       if (msg == room::kMsgWb2Mt)
                                                           got.emplace_back(wp, lp);
                                                       return LRESULT(0);
                                                   });
    ASSERT_NE(roomWnd, nullptr);
    widget.setRoomWindow(roomWnd);
    OnBoardNotifyParm n;
    // The record is reused and keeps hwnd 77, so the 0 after the exit notice follows from its
    // code. Start sends the room nothing, comment and exit send one message each, and the unknown
    // code 9 sends none.
    n.code = BOARD_NOTIFY_START;
    n.hwnd = 77;
    widget.onNotify(n);
    EXPECT_EQ(widget.boardWindow(), 77u);
    n.code = BOARD_NOTIFY_COMMENT;
    widget.onNotify(n);
    n.code = BOARD_NOTIFY_EXIT;
    widget.onNotify(n);
    EXPECT_EQ(widget.boardWindow(), 0u);
    n.code = 9;
    widget.onNotify(n);
    // Lets queued messages reach the window's handler, which fills got; the count below depends on
    // it.
    platform::PumpMessages(0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, WPARAM(room::WB2MT_SHOW_FLOAT));
    EXPECT_EQ(got[1].first, WPARAM(room::WB2MT_BOARD_CLOSED));
    EXPECT_EQ(got[1].second, 0);
    DestroyWindow(roomWnd);
}

} // namespace

namespace {

// The room's commands for the newer library's settings reach the board only
// in a host built to take them; the older host leaves the settings as they are.
TEST(DemoWidgetBuild, SettingsCommandsFollowTheHostBuild)
{
    km::test::TempHome home;
    HWND roomWnd = platform::RegisterMessageWindow(L"SlatehostTestRoom", L"room",
                                                   [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
    ASSERT_NE(roomWnd, nullptr);
    struct Case {
        const char* name;
        const HostBuild* build;
    };
    const Case cases[] = {{"current", &kCurrentHost}, {"older", &kOlderHost}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KoWhiteBoard& board = KoWhiteBoard::instance();
        // The board outlives the loop's widgets, so each case first seeds values that both
        // commands would change: the nickname shown, with a 0 to come, and the toolbar at 0, with
        // a 3 to come.
        _WhiteboardSettings_ before = board.GetWhiteboardSettings();
        before.bShowNickname = true;
        before.nToolbarPos = 0;
        board.SetWhiteboardSettings(before, false);

        DemoWidget widget(*c.build);
        // A host drops commands from an outside process; this one owns the room window, so its
        // posts count as the room's.
        widget.setRoomWindow(roomWnd);
        ASSERT_NE(widget.commWindow(), nullptr);
        PostMessageW(widget.commWindow(), room::kMsgMt2Wb, WPARAM(room::WP_REQ_SHOW_NICK), 0);
        PostMessageW(widget.commWindow(), room::kMsgMt2Wb, WPARAM(room::WP_REQ_MOVE_TOOLBAR), 3);
        platform::PumpMessages(0);

        const _WhiteboardSettings_ after = board.GetWhiteboardSettings();
        const bool takes = c.build->takesSettingsCommands;
        EXPECT_EQ(after.bShowNickname, !takes);
        EXPECT_EQ(after.nToolbarPos, takes ? 3 : 0);
    }
    DestroyWindow(roomWnd);
}

} // namespace
