// Every top-level window of the board host reaches the meeting room as it is
// shown during an annotation (the room leaves them out of its share), made
// by whom it may be; outside an annotation none is reported.
#include "globals.h"

#include <Slatehost/roomprotocol.h>

#include <platform/msgbus.h>
#include <platform/qt/qtmessagepump.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A stand-in meeting room: a bus window keeping the windows reported to it.
class Room {
public:
    Room()
    {
        m_hwnd = platform::RegisterMessageWindow(L"KmShownRoom", L"room", [this](HWND, UINT msg, WPARAM w, LPARAM l) {
            if (msg == slatehost::room::kMsgWb2Mt && w == slatehost::room::WB2MT_UNSHARE_WND)
                reported.push_back(uint64_t(l));
            return LRESULT(0);
        });
    }
    ~Room() { DestroyWindow(m_hwnd); }
    HWND hwnd() const { return m_hwnd; }
    bool Has(uint64_t window)
    {
        for (int i = 0; i < 5; ++i)
            platform::PumpMessages(10);
        return std::find(reported.begin(), reported.end(), window) != reported.end();
    }
    std::vector<uint64_t> reported;

private:
    HWND m_hwnd = nullptr;
};

TEST(ShownWindowsTest, EveryTopLevelWindowShownDuringAnAnnotationIsReported)
{
    Room room;
    ASSERT_NE(room.hwnd(), nullptr);
    KoBoardStartParm p;
    p.hwndRoom = room.hwnd();
    p.isAnnotate = 1;
    Globals::SetStartParam(p);
    // Shown before the reports start.
    QWidget early;
    early.resize(120, 80);
    early.show();
    Globals::ReportShownWindows();
    EXPECT_TRUE(room.Has(uint64_t(early.winId()))) << "a window shown before";

    const struct {
        const char* name;
        std::function<QWidget*()> make;
    } cases[] = {
        {"a plain window", [] { return new QWidget; }},
        {"a frameless tool", [] { return new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint); }},
        {"a dialog", [] { return static_cast<QWidget*>(new QDialog); }},
        {"a menu", [] {
             auto* m = new QMenu;
             m->addAction(QStringLiteral("清空"));
             return static_cast<QWidget*>(m);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> w(c.make());
        w->resize(std::max(w->width(), 100), std::max(w->height(), 40));
        w->show();
        EXPECT_TRUE(room.Has(uint64_t(w->winId())));
        // A window made anew (new flags) has a new id, named again.
        w->hide();
        w->setWindowFlags(w->windowFlags() | Qt::WindowStaysOnTopHint);
        w->show();
        EXPECT_TRUE(room.Has(uint64_t(w->winId()))) << "made anew";
    }

    // A whiteboard of its own shares the board: nothing is reported.
    room.reported.clear();
    p.isAnnotate = 0;
    Globals::SetStartParam(p);
    QWidget later;
    later.resize(120, 80);
    later.show();
    EXPECT_FALSE(room.Has(uint64_t(later.winId())));
    EXPECT_TRUE(room.reported.empty());
    Globals::SetStartParam(KoBoardStartParm());
}

} // namespace
