// The side panel's drop menu on its own: a plain widget for the room and a
// host that counts the entries' calls.
#include "roompaneldropmenu.h"

#include "testenv.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Kept apart from the host because the menu takes ownership of the host; the test can still read
// and reset the counts here.
struct HostRecord {
    int popOuts = 0;
    int closes = 0;
    bool menuShownAtCall = false;
};

class RecordingHost : public RoomPanelDropMenuHost {
public:
    // The window comes in as a reference to the fixture's pointer. That pointer is still null when
    // the host is built and is read at the time of a call.
    RecordingHost(HostRecord& record, QWidget*& menu) : r(record), m(menu) {}
    void PopOutPanel() override
    {
        ++r.popOuts;
        r.menuShownAtCall = m->isVisible();
    }
    void ClosePanel() override
    {
        ++r.closes;
        r.menuShownAtCall = m->isVisible();
    }

private:
    HostRecord& r;
    QWidget*& m;
};

class RoomPanelDropMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        room.resize(800, 600);
        room.show();
        // The host must exist before the menu does, so the window is filled in on the next line. A
        // host call before that would go through a null pointer.
        menu = std::make_unique<RoomPanelDropMenu>(&room, std::make_unique<RecordingHost>(host, window));
        window = menu->Window();
    }
    // Matches the button's whole text and gives null when no button has it, so the caller asserts
    // before clicking.
    QPushButton* Entry(const char* text) const
    {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(text))
                return b;
        return nullptr;
    }

    // Members are destroyed from the last to the first: the menu and its host go before the
    // record, the pointer and the room they refer to.
    QWidget room;
    HostRecord host;
    QWidget* window = nullptr;
    std::unique_ptr<RoomPanelDropMenu> menu;
};

TEST_F(RoomPanelDropMenuTest, TheDropButtonOpensTheMenuLeftOfTheCursorAndShutsItAgain)
{
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isHidden());
    menu->Toggle(QPoint(500, 300));
    ASSERT_TRUE(window->isVisible());
    // The cursor marks the menu's top right corner: a menu 120 wide opened at x 500 stands at x
    // 380.
    EXPECT_EQ(window->pos(), QPoint(500 - window->width(), 300));
    menu->Toggle(QPoint(10, 10));
    EXPECT_TRUE(window->isHidden());
}

TEST_F(RoomPanelDropMenuTest, APressOutsideShutsTheMenuAndOneInsideLeavesIt)
{
    EXPECT_FALSE(menu->ShutOnPressOutside(QPoint(0, 0))) << "nothing open";
    menu->Toggle(QPoint(500, 300));
    const QPoint corner = window->pos();
    // Offsets run up to width - 1 and height - 1 inside the menu; the column at width and the row
    // at -1 are the first ones outside.
    const struct {
        QPoint at;
        bool shuts;
    } cases[] = {{corner + QPoint(5, 5), false},
                 {corner + QPoint(window->width() - 1, window->height() - 1), false},
                 {corner + QPoint(window->width(), 5), true},
                 {corner + QPoint(5, -1), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        // Toggle would shut a menu that the last case left open, so it is called only after a case
        // that shut it.
        if (!window->isVisible())
            menu->Toggle(QPoint(500, 300));
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(menu->ShutOnPressOutside(c.at), c.shuts);
        EXPECT_EQ(window->isVisible(), !c.shuts);
    }
}

TEST_F(RoomPanelDropMenuTest, EachEntryShutsTheMenuThenActs)
{
    const struct {
        const char* entry;
        int popOuts, closes;
    } cases[] = {{"弹出", 1, 0}, {"关闭", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Assigned in place, so the host's reference stays good while the counts start again at 0.
        host = HostRecord();
        menu->Toggle(QPoint(500, 300));
        QPushButton* entry = Entry(c.entry);
        ASSERT_NE(entry, nullptr);
        entry->click();
        EXPECT_EQ(host.popOuts, c.popOuts);
        EXPECT_EQ(host.closes, c.closes);
        // False is also the record's starting value; the counts above prove that the host was
        // called at all.
        EXPECT_FALSE(host.menuShownAtCall);
        EXPECT_TRUE(window->isHidden());
    }
}

} // namespace
