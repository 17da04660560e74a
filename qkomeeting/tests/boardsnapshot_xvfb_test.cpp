// The board's display snapshot through the room on a real X server: the
// region of the room's display under the room goes into the file the board
// named, and the board is told the result.
#include "boardhosttestplace.h"
#include "koboardhelper.h"
#include "meetingroomdialog.h"
#include "testenv.h"

#include <Slatehost/roomprotocol.h>
#include <platform/msgbus.h>
#include <platform/qt/qtmessagepump.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace room = slatehost::room;

namespace {

// Registers a message window that stands in for the board and keeps each kMsgMt2Wb message it
// receives as a (wParam, lParam) pair. A test asks the room for a snapshot, spins the event loop,
// and then counts the result messages in that list.
class BoardSnapshotTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::InstallQtMessagePump());
        board = platform::RegisterMessageWindow(L"KmTestSnapshotBoard", L"", [this](HWND, UINT msg, WPARAM w, LPARAM l) {
            if (msg == room::kMsgMt2Wb)
                posts.push_back({w, l});
            return LRESULT(0);
        });
        ASSERT_NE(board, nullptr);
        BoardHostTestPlace::SetWhiteboardWnd(board);
    }
    void TearDown() override
    {
        // The helper lets go of the handle before the window is destroyed, so it does not name a
        // dead window in between.
        BoardHostTestPlace::SetWhiteboardWnd(nullptr);
        if (board)
            DestroyWindow(board);
    }
    // Counts the snapshot results with the given lParam: 1 reports a written picture, 0 a failed
    // one. Each match adds true, that is 1.
    int Results(LPARAM success) const
    {
        int n = 0;
        for (const auto& p : posts)
            n += p.first == room::WP_REQ_SNAPSHOT_RESULT && p.second == success;
        return n;
    }
    km::test::TempHome home;
    HWND board = nullptr;
    std::vector<std::pair<WPARAM, LPARAM>> posts;
};

TEST_F(BoardSnapshotTest, TheRoomsRegionOfItsDisplayGoesIntoTheBoardsFile)
{
    MeetingRoomDialog r;
    ASSERT_NE(r.Board().DisplaySnapshot(), nullptr) << "the engine reads this X server";
    const QRect display = QGuiApplication::primaryScreen()->geometry();
    r.show();
    r.setGeometry(display.x() + 40, display.y() + 30, 700, 500);
    // The X server moves the window asynchronously, so the frame is read only once it has settled.
    ASSERT_TRUE(SpinUntil([&] { return r.isVisible() && r.frameGeometry().topLeft() == QPoint(40, 30); }, 3000));
    // Parts of the room outside the display are not in the picture, so the expected size is the
    // clipped one.
    const QRect expected = r.frameGeometry().intersected(display);

    const std::string file = home.file("whiteboard/pages/page 3.png");
    r.Board().OnSnapshotRequest(7, QString::fromStdString(file), {0x1234, 0x5678});
    ASSERT_TRUE(SpinUntil([&] { return Results(1) == 1; }, 5000)) << "the board hears the picture is ready";
    const QImage picture(QString::fromStdString(file));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), expected.size());

    // A path that cannot be written: the board is told it failed.
    r.Board().OnSnapshotRequest(7, QStringLiteral("/proc/no-such/page.png"), {});
    EXPECT_TRUE(SpinUntil([&] { return Results(0) == 1; }, 5000));
    // The failed request must not have added a second success to the first one.
    EXPECT_EQ(Results(1), 1);
}

} // namespace
