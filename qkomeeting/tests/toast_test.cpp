/*
 * Checks the life of a toast from opener to deletion, and which window a tip is placed over. Each
 * opener leaves a record in TipHook, from which the tests fetch the toast, and the QGlobalData hub
 * keeps the list of stacked toasts. An end, by fade, timer or owner, runs through the hub's
 * sigToastRemove, which closes the toast, reports it and leaves the object to a deferred delete.
 * Tests therefore check signals first, call FlushDeletes() and only then expect a QPointer to be
 * null. The last two tests use plain widgets and no toast.
 */
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "tipwindows.h"
#include "toast.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// deleteLater() only posts an event, and a test body runs no event loop that would deliver it. The
// null receiver means pending deletes of all objects are carried out.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Ends every toast a test left behind, through the hub as the toasts do.
class ToastTest : public ::testing::Test {
protected:
    // Without this LastToast() could return a toast of an earlier test.
    void SetUp() override { TipHook::Clear(); }
    void TearDown() override
    {
        for (const TipRecord& r : TipHook::Records()) {
            // Toasts that already ended during the test have no object left and are skipped.
            if (r.tip)
                emit QGlobalData::Instance()->sigToastRemove(qobject_cast<Toast*>(r.tip.data()));
        }
        FlushDeletes();
        TipHook::Clear();
    }

    // Returns null when nothing was recorded or the last tip is gone, so callers check it before
    // use.
    static Toast* LastToast()
    {
        const auto records = TipHook::Records();
        return records.isEmpty() ? nullptr : qobject_cast<Toast*>(records.last().tip.data());
    }
};

// Null means the tip has no fade, which is how a test tells the two ways of ending apart.
QPropertyAnimation* OpacityAnimation(Toast* t)
{
    for (auto* a : t->findChildren<QPropertyAnimation*>()) {
        if (a->propertyName() == "windowOpacity")
            return a;
    }
    return nullptr;
}

} // namespace

// Opacity runs from 0.8 to 0.5. At 3000 ms it holds 0.8 up to 2000 and falls in the last second,
// so 2500 gives 0.65. At 1000 ms it falls from the start: 750 is three quarters of the way, 0.8 -
// 0.3 * 0.75 = 0.575.
TEST_F(ToastTest, OpacityHeldThenFadedForLongTipsAndLinearForShortOnes)
{
    struct Case {
        int timeoutMs;
        std::vector<std::pair<int, double>> samples; // time, opacity
    } cases[] = {
        {3000, {{0, 0.8}, {1000, 0.8}, {2000, 0.8}, {2500, 0.65}, {3000, 0.5}}},
        {1000, {{0, 0.8}, {500, 0.65}, {750, 0.575}, {1000, 0.5}}},
        {2000, {{0, 0.8}, {1000, 0.65}, {2000, 0.5}}}, // the held key falls on the end key
    };
    for (const Case& c : cases) {
        Toast::showTip(QStringLiteral("提示"), nullptr, QString(), c.timeoutMs);
        Toast* t = LastToast();
        ASSERT_NE(t, nullptr);
        QPropertyAnimation* anim = OpacityAnimation(t);
        ASSERT_NE(anim, nullptr);
        EXPECT_EQ(anim->duration(), c.timeoutMs);
        // Stops the real clock, so that the value read belongs to the time set and not to a few ms
        // later.
        anim->pause();
        for (const auto& s : c.samples) {
            anim->setCurrentTime(s.first);
            EXPECT_NEAR(anim->currentValue().toDouble(), s.second, 1e-6) << "T " << c.timeoutMs << " at " << s.first;
        }
    }
}

TEST_F(ToastTest, EndOfLifeHidesRemovesAndDeletes)
{
    QGlobalData* hub = QGlobalData::Instance();
    Toast::showTip(QStringLiteral("已复制"), nullptr, QString(), 3000);
    QPointer<Toast> t = LastToast();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isVisible());
    // New toasts go to the front of the list.
    EXPECT_EQ(hub->m_listToast.first(), t.data());
    QSignalSpy removed(hub, &QGlobalData::sigToastRemove);
    QSignalSpy gone(hub, &QGlobalData::sigToastDelete);
    QSignalSpy closing(t.data(), &Toast::on_close_event);

    QPropertyAnimation* anim = OpacityAnimation(t);
    ASSERT_NE(anim, nullptr);
    anim->setCurrentTime(anim->duration()); // the animation's own clock to its end
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(closing.count(), 1);
    // Has to be checked before the flush, as the QPointer would give null afterwards and the check
    // would prove nothing.
    EXPECT_FALSE(hub->m_listToast.contains(t.data()));
    FlushDeletes();
    EXPECT_TRUE(t.isNull());
}

TEST_F(ToastTest, WithoutFadeATimerEndsTheTip)
{
    QWidget room;
    room.setGeometry(100, 100, 600, 400);
    // The last argument turns the fade off, and a 30 ms timer takes its place.
    Toast* t = Toast::showTipMeetingRoom(QStringLiteral("网络异常，重连中..."), &room, nullptr, QString(), 30, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(OpacityAnimation(t), nullptr);
    QPointer<Toast> watch = t;
    EXPECT_TRUE(SpinUntil([&] {
        // The timer only schedules the deletion, so each round of the wait also has to carry it
        // out.
        FlushDeletes();
        return watch.isNull();
    }));
}

TEST_F(ToastTest, OwnerEndsTheReconnectNoticeEarlyOnce)
{
    QGlobalData* hub = QGlobalData::Instance();
    // A minute is far longer than the test runs, so the end seen below can only come from the
    // owner.
    Toast* t = Toast::showTipMeetingRoom(QStringLiteral("网络异常，重连中..."), nullptr, nullptr, QString(), 60000, false);
    ASSERT_NE(t, nullptr);
    QPointer<Toast> watch = t;
    std::vector<const void*> gone; // addresses only: the toast is gone after
    // Declared after the vector and so destroyed before it, which cuts the connection before the
    // lambda's target is gone.
    QObject ctx;
    QObject::connect(hub, &QGlobalData::sigToastDelete, &ctx, [&](Toast* x) { gone.push_back(x); });
    emit hub->sigToastRemove(t);
    FlushDeletes();
    EXPECT_TRUE(watch.isNull());
    ASSERT_EQ(gone.size(), 1u);
    // Compares the address alone; the object behind it no longer exists.
    EXPECT_EQ(gone.front(), static_cast<const void*>(t));
}

// The list holds five. The sixth tip pushes the oldest out of the list and hides it, but the
// object lives on until its own animation ends. That late end must not take one of the five listed
// toasts with it.
TEST_F(ToastTest, SixthTipHidesTheOldestWhichStillEndsWithItsLife)
{
    QGlobalData* hub = QGlobalData::Instance();
    std::vector<QPointer<Toast>> toasts;
    for (int i = 0; i < 6; ++i) {
        Toast::showTip(QStringLiteral("提示 %1").arg(i), nullptr, QString(), 3000);
        toasts.emplace_back(LastToast());
    }
    ASSERT_EQ(hub->m_listToast.size(), 5);
    EXPECT_FALSE(toasts[0]->isVisible());
    EXPECT_FALSE(hub->m_listToast.contains(toasts[0].data()));
    // Newest on top, each older one below the previous, 10 px apart.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The newest takes the middle of the screen; with tips 44 px high each older one lies 54 px
    // further down.
    EXPECT_EQ(toasts[5]->y(), screen.y() + (screen.height() - 44) / 2);
    for (int i = 4; i >= 1; --i)
        EXPECT_EQ(toasts[i]->y(), toasts[i + 1]->y() + toasts[i + 1]->height() + 10) << i;

    QPropertyAnimation* anim = OpacityAnimation(toasts[0]);
    ASSERT_NE(anim, nullptr);
    anim->setCurrentTime(anim->duration());
    FlushDeletes();
    EXPECT_TRUE(toasts[0].isNull());
    EXPECT_EQ(hub->m_listToast.size(), 5);
}

TEST_F(ToastTest, OpenersRecordTextTimeOutAndPlacement)
{
    QWidget parent;
    parent.setGeometry(50, 60, 500, 300);
    Toast::showTip(QStringLiteral("a"), &parent, QStringLiteral(":/any.png"), 3000);
    // Position, offsets, icon and the 99 ms are passed to show that they have no effect on the
    // record.
    Toast::showTipNew(&parent, QStringLiteral("b"), Toast::POS_BOTTOM_CENTER, -140, -240, QStringLiteral("x"), 99);
    Toast* room = Toast::showTipMeetingRoom(QStringLiteral("c"), &parent, nullptr, QString(), 3000, true);
    Toast::showTipScreenCenter(QStringLiteral("d"), true, QString(), 3000);

    const auto records = TipHook::Records();
    // The loop below indexes four records, so a different count must stop the test here.
    ASSERT_EQ(records.size(), 4);
    struct Want {
        const char* opener;
        const char* text;
        int timeoutMs;
        QWidget* parent;
    } want[] = {
        {"showTip", "a", 3000, &parent},
        {"showTip", "b", 3000, &parent}, // showTipNew shows as showTip with 3000 ms
        {"showTipMeetingRoom", "c", 3000, &parent},
        {"showTipScreenCenter", "d", 3000, nullptr},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].opener, QLatin1String(want[i].opener)) << i;
        EXPECT_EQ(records[i].text, QLatin1String(want[i].text)) << i;
        EXPECT_EQ(records[i].timeoutMs, want[i].timeoutMs) << i;
        EXPECT_EQ(records[i].parent.data(), want[i].parent) << i;
        auto* t = qobject_cast<Toast*>(records[i].tip.data());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Look(), 2);
        EXPECT_TRUE(t->styleSheet().contains(QStringLiteral("QFrame#frame[css=\"meetingroom\"]"))) << "style sheet from resources";
        EXPECT_EQ(t->height(), 44);
        EXPECT_TRUE(t->findChild<QLabel*>(QStringLiteral("toastImageLabel"))->isHidden()) << "text only";
        EXPECT_TRUE(t->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(t->findChild<QWidget*>(QStringLiteral("frame"))->property("css").toString(), QStringLiteral("meetingroom"));
    }
    // showTip ignores its parent; showTipMeetingRoom places over it.
    EXPECT_NE(records[0].placedOver.data(), &parent);
    EXPECT_EQ(records[2].placedOver.data(), &parent);
    // The room tip is two pixels wider than the same text in a plain tip.
    Toast::showTip(QStringLiteral("c"), nullptr, QString(), 3000);
    EXPECT_EQ(room->width(), LastToast()->width() + 2);
}

TEST_F(ToastTest, ShownTipsAreCentredOverTheApplication)
{
    Toast::showTip(QStringLiteral("居中"), nullptr, QString(), 3000);
    Toast* t = LastToast();
    ASSERT_NE(t, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // No client window is visible in the tests: the screen's free area.
    EXPECT_EQ(t->pos(), QPoint(screen.x() + (screen.width() - t->width()) / 2, screen.y() + (screen.height() - t->height()) / 2));
}

TEST_F(ToastTest, MarkupInTheTextIsShownAsText)
{
    Toast::showTip(QStringLiteral("<b>x</b> 已入会"), nullptr, QString(), 3000);
    auto* label = LastToast()->findChild<QLabel*>(QStringLiteral("toastTextLabel"));
    ASSERT_NE(label, nullptr);
    // QLabel's default format detects markup and would render the tags, so the format has to be
    // set explicitly.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>x</b> 已入会"));
}

TEST_F(ToastTest, ChatSavedBarLiesOverTheParentsBottomAndIsNotStacked)
{
    QGlobalData* hub = QGlobalData::Instance();
    QWidget chat;
    chat.resize(400, 300);
    const int stacked = hub->m_listToast.size();
    QPointer<Toast> bar = Toast::showTipChart(QString(), 0, &chat, 3000);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Look(), 3);
    EXPECT_EQ(bar->size(), QSize(400, 32));
    // 300 - 32 would be flush with the bottom edge; the bar lies 5 px higher, at 263.
    EXPECT_EQ(bar->pos(), QPoint(0, 263));
    EXPECT_EQ(bar->parentWidget(), &chat);
    auto* label = bar->findChild<QLabel*>(QStringLiteral("chartTextLabel"));
    auto* button = bar->findChild<QPushButton*>(QStringLiteral("chartLinkButton"));
    ASSERT_TRUE(label && button);
    EXPECT_EQ(label->text(), QStringLiteral("聊天已保存！"));
    EXPECT_EQ(label->geometry(), QRect(16, 6, 100, 20));
    EXPECT_EQ(button->text(), QStringLiteral("打开文件夹"));
    EXPECT_EQ(button->geometry(), QRect(290, 6, 90, 20));
    // The size is the same as before the bar opened, so it takes no place among the five and
    // shifts no other toast.
    EXPECT_EQ(hub->m_listToast.size(), stacked);
    button->click(); // an empty folder opens nothing

    // Unlisted, it is still closed and deleted on removal.
    QSignalSpy closing(bar.data(), &Toast::on_close_event);
    emit hub->sigToastRemove(bar.data());
    EXPECT_EQ(closing.count(), 1);
    FlushDeletes();
    EXPECT_TRUE(bar.isNull());

    QPointer<Toast> lone = Toast::showTipChart(QStringLiteral("/nowhere"), 0, nullptr, 3000);
    ASSERT_TRUE(lone);
    // Without a parent there is no width to fill: the bar shrinks to one pixel and the button sits
    // at the origin.
    EXPECT_EQ(lone->size(), QSize(1, 1));
    EXPECT_EQ(lone->findChild<QPushButton*>()->pos(), QPoint(0, 0));
    emit hub->sigToastRemove(lone.data());
    FlushDeletes();
}

// The first visible window in the list wins. The start window is never shown here and is still
// returned when the other two are hidden, so the last entry is the fallback whether visible or
// not. An empty list gives null.
TEST(TipWindows, MeetingRoomThenMainThenStartWindow)
{
    QWidget room, mainWnd, start;
    struct Case {
        bool roomShown;
        bool mainShown;
        QWidget* want;
    } cases[] = {
        {true, true, &room},
        {false, true, &mainWnd},
        {false, false, &start},
        {true, false, &room},
    };
    for (const Case& c : cases) {
        room.setVisible(c.roomShown);
        mainWnd.setVisible(c.mainShown);
        EXPECT_EQ(PickTipWindow({&room, &mainWnd, &start}), c.want);
    }
    EXPECT_EQ(PickTipWindow({}), nullptr);
}

TEST(TipWindows, CentresOverTheFirstVisibleWindow)
{
    QWidget room, mainWnd;
    room.setGeometry(0, 0, 800, 500);
    mainWnd.setGeometry(100, 50, 400, 300);
    mainWnd.show();
    QWidget tip;
    tip.resize(100, 40);
    // The room has a geometry but is hidden and gets skipped. Without window decorations the tip
    // lands at x 100 + (400 - 100) / 2 = 250 and y 50 + (300 - 40) / 2 = 180. The null last entry
    // must be tolerated.
    MoveToAppCenter(&tip, {&room, &mainWnd, nullptr});
    const QRect f = mainWnd.frameGeometry();
    EXPECT_EQ(tip.pos(), QPoint(f.x() + (f.width() - 100) / 2, f.y() + (f.height() - 40) / 2));
    // Both windows are visible now, and the room wins by its place in the list.
    room.show();
    MoveToAppCenter(&tip, {&room, &mainWnd, nullptr});
    const QRect r = room.frameGeometry();
    EXPECT_EQ(tip.pos(), QPoint(r.x() + (r.width() - 100) / 2, r.y() + (r.height() - 40) / 2));
}
