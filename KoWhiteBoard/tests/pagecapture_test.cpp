// Saving the current page: the canvas path, the capture request to the room
// (its bytes as the room decodes them), names that never repeat, the notice
// that follows the result, and the fall-backs.

#include "pagecapture.h"

#include "globals.h"

#include <Slatehost/roomprotocol.h>

#include <platform/msgbus.h>
#include <platform/text.h>
#include <testsupport/temphome.h>

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Room {
    std::vector<slatehost::room::SnapshotRequest> requests;
    HWND hwnd = platform::RegisterMessageWindow(L"KmTestRoom", L"room", [this](HWND, UINT msg, WPARAM, LPARAM l) {
        if (msg == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
            if (cds->dwData == slatehost::room::CPDATA_SNAPSHOT_REQUEST)
                if (auto req = slatehost::room::DecodeSnapshotRequest(cds->lpData, cds->cbData))
                    requests.push_back(*req);
        }
        return LRESULT(1);
    });
    ~Room() { DestroyWindow(hwnd); }
};

class PageCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saver.SetNotice([this](const QString& t) { notices.push_back(t); });
        m_saver.SetCanvasCapture([this](const wchar_t* path) {
            canvasPaths.push_back(path);
            QFile f(QString::fromWCharArray(path));
            return f.open(QIODevice::WriteOnly) && f.write("BM", 2) == 2 ? 1 : 0;
        });
    }
    void Session(int annotate, HWND room, const std::string& folder)
    {
        KoBoardStartParm p;
        p.isAnnotate = annotate;
        p.strSavePath = folder;
        Globals::SetStartParam(p);
        Globals::SetBoardTypeName(annotate ? QStringLiteral("批注") : QStringLiteral("白板"));
        _WhiteboardSettings_ s{};
        s.hWndMeeting = room;
        Globals::SetSettings(s);
    }
    kowb::PageSaver m_saver;
    std::vector<QString> notices;
    std::vector<std::wstring> canvasPaths;
    km::test::TempDir m_dir;
};

const QDateTime kNow(QDate(2026, 12, 18), QTime(9, 5, 7));

} // namespace

TEST_F(PageCaptureTest, WhiteboardPagesAreWrittenByTheCanvas)
{
    Room room;
    Session(0, room.hwnd, m_dir.path() + "/saved/deeper");
    EXPECT_EQ(m_saver.Save(nullptr, {}, kNow), kowb::PageSaver::kWritten);
    ASSERT_EQ(canvasPaths.size(), 1u);
    EXPECT_EQ(canvasPaths[0], platform::Utf8ToWide(m_dir.path()) + L"/saved/deeper/白板文件_20261218090507.bmp");
    EXPECT_TRUE(room.requests.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], QStringLiteral("保存当前白板成功，会后可在自动打开的文件夹中查看"));
    // The same second again: another name, the first picture stays.
    m_saver.Save(nullptr, {}, kNow);
    ASSERT_EQ(canvasPaths.size(), 2u);
    EXPECT_NE(canvasPaths[1], canvasPaths[0]);
    EXPECT_TRUE(QFile::exists(QString::fromStdWString(canvasPaths[0])));
    // A failed write is no success.
    m_saver.SetCanvasCapture([](const wchar_t*) { return 0; });
    EXPECT_EQ(m_saver.Save(nullptr, {}, kNow), kowb::PageSaver::kFailed);
    EXPECT_EQ(notices.back(), QStringLiteral("保存当前白板失败"));
}

TEST_F(PageCaptureTest, AnnotationsAskTheRoomAndWaitForItsResult)
{
    Room room;
    Session(1, room.hwnd, m_dir.path());
    const int32_t rect[4] = {0, 0, 1920, 1080};
    ScreenCapturerMagnifier capturer(rect);
    // A second no other test saves in: names of the same second count on.
    const QDateTime now = kNow.addSecs(60);
    EXPECT_EQ(m_saver.Save(&capturer, {0x30, 0x10, 0x20, 0x40}, now), kowb::PageSaver::kRequested);
    ASSERT_EQ(room.requests.size(), 1u);
    EXPECT_EQ(room.requests[0].windows, (std::vector<uint64_t>{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(room.requests[0].option, 0);
    const std::u16string path = room.requests[0].path;
    EXPECT_EQ(platform::Utf16ToWide(path), platform::Utf8ToWide(m_dir.path()) + L"/批注文件_20261218090607.bmp");
    EXPECT_TRUE(notices.empty()); // nothing is saved yet
    EXPECT_TRUE(m_saver.Pending());
    m_saver.OnSnapshotResult(1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], QStringLiteral("保存当前批注成功，会后可在自动打开的文件夹中查看"));
    m_saver.OnSnapshotResult(1); // no request waits: nothing
    EXPECT_EQ(notices.size(), 1u);

    // Three windows, in the same second: another name.
    m_saver.Save(&capturer, {0x10, 0x20, 0x30}, now);
    ASSERT_EQ(room.requests.size(), 2u);
    EXPECT_EQ(room.requests[1].windows.size(), 3u);
    EXPECT_NE(room.requests[1].path, path);
    m_saver.OnSnapshotResult(0);
    EXPECT_EQ(notices.back(), QStringLiteral("保存当前批注失败"));
    EXPECT_TRUE(canvasPaths.empty());
}

TEST_F(PageCaptureTest, RequestsThatCannotGoFallBackToTheCanvas)
{
    const int32_t rect[4] = {0, 0, 1920, 1080};
    ScreenCapturerMagnifier capturer(rect);
    // No room to take it.
    Session(1, nullptr, m_dir.path());
    EXPECT_EQ(m_saver.Save(&capturer, {1}, kNow), kowb::PageSaver::kWritten);
    EXPECT_EQ(canvasPaths.size(), 1u);
    // A path the request cannot hold (over 255 UTF-16 units).
    Room room;
    Session(1, room.hwnd, m_dir.path() + "/" + std::string(240, 'd'));
    EXPECT_EQ(m_saver.Save(&capturer, {1}, kNow), kowb::PageSaver::kWritten);
    EXPECT_TRUE(room.requests.empty());
    EXPECT_EQ(canvasPaths.size(), 2u);
}
