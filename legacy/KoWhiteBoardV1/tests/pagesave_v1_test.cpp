// Saving the current page in the older build: the canvas writes a ".png" in
// the save folder, and only a written page is announced to the meeting room,
// as a toast record (WM_COPYDATA type 1, UTF-16, no terminator) naming the
// window that asked.
#include "globals.h"
#include "pagecapture.h"

#include <Slatehost/roomprotocol.h>
#include <platform/msgbus.h>
#include <testsupport/temphome.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace room = slatehost::room;

// Holds its own copy of one WM_COPYDATA message, because the payload pointer is valid only while
// that message is being handled.
struct Record {
    WPARAM wParam;
    uint64_t type;
    std::u16string text;
};

class PageSaveV1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler writes into this fixture through the captured pointer, so the window has to
        // be destroyed in TearDown, before m_records goes away.
        m_room = platform::RegisterMessageWindow(L"KoMeetingRoom", L"room", [this](HWND, UINT msg, WPARAM wp, LPARAM lp) {
            if (msg == WM_COPYDATA) {
                const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
                m_records.push_back({wp, uint64_t(cds->dwData), room::DecodeToastText(cds->lpData, cds->cbData)});
            }
            return LRESULT(1);
        });
        ASSERT_NE(m_room, nullptr);
        KoBoardStartParm start;
        // Only the path is set here; the folder does not exist yet, which lets the test see that
        // Save creates it.
        start.strSaveFolder = m_dir.path() + "/saved";
        Globals::SetStartParam(start);
        Globals::SetBoardTypeName(QStringLiteral("白板"));
        WbSettings s;
        s.hWndMeeting = m_room;
        Globals::SetSettings(s);
    }
    void TearDown() override
    {
        WbSettings s;
        Globals::SetSettings(s);
        // Saver() outlives the test, while the capture installed in the loop refers to the test's
        // local variables, so it must be dropped here.
        kowb::Saver().SetCanvasCapture(nullptr);
        DestroyWindow(m_room);
    }

    km::test::TempHome m_home;
    km::test::TempDir m_dir;
    HWND m_room = nullptr;
    std::vector<Record> m_records;
};

} // namespace

TEST_F(PageSaveV1, WrittenPageIsAnnouncedFailedOneIsNot)
{
    const struct {
        const char* name;
        int canvasResult;
        bool announced;
    } cases[] = {
        {"capture fails", 0, false},
        {"capture writes", 1, true},
    };
    kowb::PageSaver& saver = kowb::Saver();
    // This value comes back as the wParam of the toast record, which is how the record names the
    // asking window.
    saver.SetAskingWindow(0x4711);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_records.clear();
        std::wstring asked;
        // Stands in for the canvas: it notes the path it is given and reports 0 for failure or 1
        // for success. Being rebuilt on each pass, it refers to the current case and to that
        // pass's asked.
        saver.SetCanvasCapture([&](const wchar_t* path) {
            asked = path;
            if (c.canvasResult) {
                QFile f(QString::fromStdWString(path));
                f.open(QIODevice::WriteOnly);
                f.write("png");
            }
            return c.canvasResult;
        });
        // A fixed time makes the file name predictable: 4 March 2026, 05:06:07 becomes
        // 20260304050607.
        const auto result = saver.Save(nullptr, {}, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        EXPECT_EQ(result, c.canvasResult ? kowb::PageSaver::kWritten : kowb::PageSaver::kFailed);
        // The folder is made when missing; the name is the older one.
        EXPECT_TRUE(QDir(QString::fromStdString(m_dir.path() + "/saved")).exists());
        const std::wstring name = asked.substr(asked.rfind(L'/') + 1);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; anything may follow the seconds.
        EXPECT_EQ(name.rfind(L"白板文件_20260304050607", 0), 0u) << QString::fromStdWString(name).toStdString();
        EXPECT_EQ(name.substr(name.size() - 4), L".png");
        if (!c.announced) {
            EXPECT_TRUE(m_records.empty()) << "a failed capture must not read as saved";
            continue;
        }
        ASSERT_EQ(m_records.size(), 1u);
        EXPECT_EQ(m_records[0].type, uint64_t(room::CPDATA_TOAST_TEXT));
        EXPECT_EQ(m_records[0].wParam, WPARAM(0x4711));
        EXPECT_EQ(m_records[0].text, u"保存当前白板成功，会后可在自动打开的文件夹中查看");
    }
}

TEST_F(PageSaveV1, NoRoomWindowNoRecord)
{
    // Default settings replace the room handle from SetUp, though the room window still exists and
    // would record a stray message. The result is still kWritten without any file, since Save goes
    // by the capture's return value.
    WbSettings s;
    Globals::SetSettings(s);
    kowb::Saver().SetCanvasCapture([](const wchar_t*) { return 1; });
    EXPECT_EQ(kowb::Saver().Save(nullptr, {}, QDateTime::currentDateTime()), kowb::PageSaver::kWritten);
    EXPECT_TRUE(m_records.empty());
}
