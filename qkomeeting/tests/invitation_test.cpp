/*
 * Checks the round contact avatar and the invitation pop-up that contains one. The avatar tests
 * build widgets directly and read their child labels by object name, so those names are part of
 * what is tested. The pop-up tests compare its place on the screen with a static position
 * function, then drive its countdown by calling the tick slot instead of waiting. Because the
 * pop-up deletes itself later, its lifetime is followed through QPointer after the pending deletes
 * have been run.
 */
#include "contactwgt.h"
#include "mainui_invitationdlg.h"
#include "testenv.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString Letters(ContactWgt& w)
{
    return w.findChild<QLabel*>(QStringLiteral("surnameLabel"))->text();
}

// Samples half way across but only a quarter of the way down: (36, 18) in a 72 px picture.
QColor CircleCentre(ContactWgt& w)
{
    const QPixmap p = w.findChild<QLabel*>(QStringLiteral("circleLable"))->pixmap(Qt::ReturnByValue);
    return QColor(p.toImage().pixel(p.width() / 2, p.height() / 4));
}

// Runs the deferred deletes the pop-up asked for.
void Settle()
{
    // processEvents() alone leaves deferred deletes pending when no event loop is running, and the
    // QPointer checks would then still see the pop-up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

TEST(ContactWgtTest, LettersByFormAndName)
{
    struct Case {
        QString name;
        QString fixed; // 36 px form
        QString sized; // sized form
    };
    // The 36 px form shows up to two characters in upper case, picked from the start or the end
    // depending on the script; the sized form shows just the first character as written. An empty
    // name gives 我 in both.
    const Case cases[] = {
        {QString(), QStringLiteral("我"), QStringLiteral("我")},
        {QStringLiteral("alice"), QStringLiteral("AL"), QStringLiteral("a")},
        {QStringLiteral("欧阳明"), QStringLiteral("阳明"), QStringLiteral("欧")},
        {QStringLiteral("bob7"), QStringLiteral("B"), QStringLiteral("b")},
        {QStringLiteral("<i>"), QStringLiteral("<"), QStringLiteral("<")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ContactWgt fixed(3, c.name);
        ContactWgt sized(48, 3, c.name);
        EXPECT_EQ(Letters(fixed), c.fixed);
        EXPECT_EQ(Letters(sized), c.sized);
        EXPECT_EQ(fixed.size(), QSize(36, 36));
        EXPECT_EQ(sized.size(), QSize(48, 48));
        EXPECT_EQ(sized.findChild<QLabel*>(QStringLiteral("surnameLabel"))->geometry(), QRect(0, 0, 48, 48));
    }
}

TEST(ContactWgtTest, CircleColoursAndClick)
{
    struct Case {
        int index;
        QColor centre;
    };
    // Indexes 0 to 3 have their own colours and 4 is pale grey. 7 shows the colour of 1, so larger
    // indexes do not simply wrap by four, which would give 3.
    const Case cases[] = {{0, QColor(0x8E, 0x6C, 0xEF)}, {1, QColor(0x59, 0x98, 0xFF)}, {2, QColor(0x3C, 0xC4, 0x8A)},
                          {3, QColor(0xF0, 0x6E, 0x9C)}, {4, QColor(0xF5, 0xF5, 0xF5)}, {7, QColor(0x59, 0x98, 0xFF)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ContactWgt w(9, QStringLiteral("Ann"), nullptr, c.index);
        EXPECT_EQ(CircleCentre(w), c.centre);
        // The picture is 72 px although the widget is 36 px wide.
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("circleLable"))->pixmap(Qt::ReturnByValue).size(),
                  QSize(72, 72));
    }
    ContactWgt w(9, QStringLiteral("Ann"));
    w.SetCircleSize(QSize(36, 36));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("surnameLabel"))->geometry(), QRect(0, 0, 36, 36));
    QSignalSpy clicks(&w, &ContactWgt::ItemClick);
    // A release without a press is enough to emit the click, which carries the id given to the
    // constructor.
    QTest::mouseRelease(&w, Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.first().first().toInt(), 9);
}

TEST(InvitationPopupTest, CornerAboveTheTaskBar)
{
    struct Case {
        QRect screen;
        QRect available;
        QPoint corner;
    };
    // The corner is the screen size less the 360x180 pop-up, raised by the height the bar takes:
    // 1080 - 180 - 40 = 860, and 768 - 180 - 30 = 558. Only the height of the available area
    // matters here, not its top edge.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {1560, 860}}, // 40 px task bar: 220 px above the bottom
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {1560, 900}}, // none
        {{0, 0, 1366, 768}, {0, 30, 1366, 738}, {1006, 558}},  // a bar at the top counts the same
    };
    for (const Case& c : cases)
        EXPECT_EQ(mainui_invitationdlg::CornerPosition(c.screen, c.available), c.corner);

    // On the real (offscreen) screen.
    const QRect first = QGuiApplication::screens().first()->geometry();
    const QRect available = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    auto* popup = new mainui_invitationdlg(nullptr, QStringLiteral("alice"), QStringLiteral("Alice 邀请您"));
    // The pop-up places itself while being constructed; it is not shown in this test.
    EXPECT_EQ(popup->pos(), mainui_invitationdlg::CornerPosition(first, available));
    EXPECT_EQ(popup->size(), QSize(360, 180));
    ASSERT_NE(popup->avatar(), nullptr);
    EXPECT_EQ(popup->avatar()->geometry(), QRect(20, 20, 48, 48));
    EXPECT_EQ(Letters(*popup->avatar()), QStringLiteral("a"));
    EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("nameLabel"))->text(), QStringLiteral("Alice 邀请您"));
    // It has no parent and has not been asked to close, so the test deletes it.
    delete popup;
}

TEST(InvitationPopupTest, GoneAfterFiveTicksOrAButton)
{
    QPointer<mainui_invitationdlg> popup = new mainui_invitationdlg(nullptr, QStringLiteral("a"), QStringLiteral("A"));
    popup->show();
    ASSERT_TRUE(popup->stayTimer()->isActive());
    EXPECT_EQ(popup->stayTimer()->interval(), 1000);
    // Four ticks leave it visible; the fifth, after the loop, makes it delete itself.
    for (int tick = 1; tick < 5; ++tick) {
        popup->myStay();
        Settle();
        ASSERT_FALSE(popup.isNull()) << tick;
        EXPECT_TRUE(popup->isVisible());
    }
    popup->myStay();
    Settle();
    EXPECT_TRUE(popup.isNull());

    // A pop-up opened right after starts from zero.
    QPointer<mainui_invitationdlg> next = new mainui_invitationdlg(nullptr, QStringLiteral("b"), QStringLiteral("B"));
    next->show();
    // Four ticks again: a count carried over from the first pop-up would have closed this one
    // already.
    for (int tick = 1; tick < 5; ++tick)
        next->myStay();
    Settle();
    ASSERT_FALSE(next.isNull());

    // Either button removes its pop-up at once, without a tick.
    for (const char* button : {"refuseButton", "joinButton"}) {
        QPointer<mainui_invitationdlg> p = new mainui_invitationdlg(nullptr, QStringLiteral("c"), QStringLiteral("C"));
        p->show();
        p->findChild<QPushButton*>(QLatin1String(button))->click();
        Settle();
        EXPECT_TRUE(p.isNull()) << button;
    }
    // Still one tick short of closing itself, so it has to be deleted here.
    delete next.data();
}
