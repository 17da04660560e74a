// The older tool bar on a real X server, driven through the X test
// extension: a drag that starts on a button leaves the bar where the server
// shows it (and is no click), while a drag on its background in an annotation
// over the desktop carries the bar along.
#include "globals.h"
#include "menubar.h"

#include <platform/x11grab.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "buttonwatch.h"
#include "ownboardfolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using km::test::ButtonWatch;

bool SpinUntil(const std::function<bool()>& done, int limitMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Button 1 down at `from`, the pointer to `to` in steps, the event loop run
// after each step so the bar sees every one; up at `to`.
bool RealDrag(QPoint from, QPoint to, int steps)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto sync = [&] { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    auto move = [&](QPoint p) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(p.x()), int16_t(p.y()), 0);
        sync();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    ButtonWatch watch;
    move(from);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
    const bool pressed = SpinUntil([&] { return watch.presses >= 1; });
    for (int i = 1; i <= steps; ++i)
        move(from + (to - from) * i / steps);
    // Released whatever was seen: the server's button is never left down.
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok && pressed && SpinUntil([&] { return watch.releases >= 1; });
}

QPoint ServerPosition(platform::x11::Grabber& x, const QWidget& w)
{
    int left = 0, top = 0, width = 0, height = 0;
    if (!x.WindowArea(uintptr_t(w.winId()), left, top, width, height))
        return QPoint(-1, -1);
    return QPoint(left, top);
}

// Share of the pixels of two pictures of one size that are the same.
double SameShare(const platform::x11::Image& a, const platform::x11::Image& b)
{
    if (a.width != b.width || a.height != b.height || a.bgra.empty())
        return 0;
    size_t same = 0;
    for (size_t i = 0; i + 3 < a.bgra.size(); i += 4)
        same += a.bgra[i] == b.bgra[i] && a.bgra[i + 1] == b.bgra[i + 1] && a.bgra[i + 2] == b.bgra[i + 2];
    return double(same) / double(a.bgra.size() / 4);
}

class MenuBarV1OnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        m_x = platform::x11::Grabber::Open(nullptr, &why);
        ASSERT_TRUE(m_x) << why;
        // An annotation over the desktop: a drag on the bar's background
        // carries it step by step.
        KoBoardStartParm p;
        p.isInitiator = 1;
        p.isAnnotate = 1;
        Globals::SetStartParam(p);
        Globals::SetBoardTypeName(QStringLiteral("批注"));
        WbSettings s;
        s.bIsLayer = true;
        Globals::SetSettings(s);
        ASSERT_TRUE(Globals::HasUnderlayDesktop());
    }
    void TearDown() override
    {
        Globals::SetStartParam(KoBoardStartParm());
        Globals::SetSettings(WbSettings{});
    }
    // The bar shown at `at`, as the server has it.
    std::unique_ptr<MenuBar> ShowBar(QPoint at)
    {
        auto bar = std::make_unique<MenuBar>(nullptr);
        bar->move(at);
        bar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
        EXPECT_TRUE(SpinUntil([&] { return ServerPosition(*m_x, *bar) == at; }));
        return bar;
    }
    platform::x11::Image Picture(QPoint at, QSize size)
    {
        platform::x11::Image image;
        EXPECT_TRUE(m_x->GrabArea(at.x(), at.y(), size.width(), size.height(), image));
        return image;
    }

    OwnBoardFolders m_folders;
    std::unique_ptr<platform::x11::Grabber> m_x;
};

} // namespace

TEST_F(MenuBarV1OnScreen, ADragStartedOnAButtonLeavesTheBarInPlaceAndIsNoClick)
{
    const QPoint at(300, 300);
    auto bar = ShowBar(at);
    QSignalSpy saves(bar.get(), &MenuBar::saveCurPage);
    QWidget* save = bar->button(MenuBar::kSave);
    const QPoint button = save->mapToGlobal(save->rect().center());

    // The input reaches the button: a press and release without moving is
    // its click.
    ASSERT_TRUE(RealDrag(button, button, 1));
    ASSERT_TRUE(SpinUntil([&] { return saves.count() == 1; }));
    SpinUntil([&] { return false; }, 200);
    const platform::x11::Image before = Picture(at, bar->size());

    // Pressed on the button and carried 160 px right and 240 px down, off
    // the bar: the server still shows the bar where it was.
    ASSERT_TRUE(RealDrag(button, button + QPoint(160, 240), 16));
    SpinUntil([&] { return false; }, 200);
    EXPECT_EQ(bar->pos(), at);
    EXPECT_EQ(ServerPosition(*m_x, *bar), at);
    EXPECT_GT(SameShare(before, Picture(at, bar->size())), 0.97);
    EXPECT_EQ(saves.count(), 1) << "a drag is no click";
}

// The same gesture on the bar's background moves it: the check above would
// see a moving bar.
TEST_F(MenuBarV1OnScreen, ADragOnTheBackgroundCarriesTheBar)
{
    const QPoint at(300, 300);
    auto bar = ShowBar(at);
    SpinUntil([&] { return false; }, 200);
    const platform::x11::Image before = Picture(at, bar->size());
    // Inside the frame, above the row of buttons.
    const QPoint background = bar->mapToGlobal(QPoint(bar->frameMargin() + 3, 3));
    QWidget* under = QApplication::widgetAt(background);
    ASSERT_NE(under, nullptr);
    ASSERT_EQ(under->window(), bar.get());
    ASSERT_EQ(qobject_cast<QToolButton*>(under), nullptr) << "not on a button";

    const QPoint by(160, 240);
    ASSERT_TRUE(RealDrag(background, background + by, 16));
    ASSERT_TRUE(SpinUntil([&] { return ServerPosition(*m_x, *bar) == at + by; }))
        << "at " << ServerPosition(*m_x, *bar).x() << "," << ServerPosition(*m_x, *bar).y();
    SpinUntil([&] { return false; }, 200);
    EXPECT_GT(SameShare(before, Picture(at + by, bar->size())), 0.97);
}
