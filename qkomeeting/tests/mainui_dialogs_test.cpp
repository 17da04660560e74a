/*
 * Runs the main window's two modal dialogs and checks the result each button gives. A modal exec()
 * blocks its caller, so the clicks are queued beforehand and run inside the dialog's own loop. The
 * message box is also shown without a loop, to be dragged by mouse events sent to its label.
 */
#include "mainui_confirm.h"
#include "mainui_messagebox.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives null for an unknown name, and most callers click the result unchecked, so the names must
// match the form's.
QPushButton* Button(QWidget* w, const char* name)
{
    return w->findChild<QPushButton*>(QLatin1String(name));
}

// Runs `act` on the dialog as soon as its modal loop runs, and returns exec()'s result.
int ExecWith(QDialog& dialog, const std::function<void()>& act)
{
    // A zero timer set before exec() cannot fire until the dialog's loop is running. The action
    // has to close the dialog in the end, or exec() does not return.
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        ASSERT_TRUE(dialog.isVisible());
        act();
    });
    return dialog.exec();
}

TEST(MainUiConfirmTest, OnlyBindNowAccepts)
{
    struct Case {
        const char* what;
        std::function<void(mainui_confirm&)> act;
        int result;
    };
    const Case cases[] = {
        {"ok", [](mainui_confirm& d) { Button(&d, "pushButtonOk")->click(); }, 1},
        {"cancel", [](mainui_confirm& d) { Button(&d, "pushButtonCancel")->click(); }, 0},
        {"close", [](mainui_confirm& d) { Button(&d, "pushButtonClose")->click(); }, 0},
        {"mac close", [](mainui_confirm& d) { d.onClickMacBtn(0, nullptr); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mainui_confirm dialog;
        EXPECT_EQ(dialog.windowTitle(), CGlobal::Instance().GetAppName());
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(ExecWith(dialog, [&] { c.act(dialog); }), c.result);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(MainUiConfirmTest, OtherMacButtonsAreIgnored)
{
    mainui_confirm dialog;
    bool stillOpen = false;
    // The closing OK is needed because the ignored buttons leave the loop running; visibility is
    // noted before it, while it still tells something.
    const int r = ExecWith(dialog, [&] {
        dialog.onClickMacBtn(1, nullptr);
        dialog.onClickMacBtn(2, nullptr);
        stillOpen = dialog.isVisible();
        Button(&dialog, "pushButtonOk")->click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(r, 1);
}

TEST(MainUiMessageBoxTest, ResultsAndTheLoneCentredOk)
{
    MainUIMessageBox box(QStringLiteral("会议人数已满"));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("lblMessage"))->text(), QStringLiteral("会议人数已满"));
    QPushButton* ok = Button(&box, "pbOk");
    QPushButton* cancel = Button(&box, "pbCancel");
    box.SetTipVisible(false);
    EXPECT_EQ(ExecWith(box, [&] {
                  EXPECT_FALSE(cancel->isVisible());
                  EXPECT_EQ(ok->pos(), QPoint(150, 144));
                  EXPECT_EQ(ok->x() + ok->width() / 2, 200); // the middle of the box
                  ok->click();
              }),
              1);
    // The same box is run again: cancel comes back, but OK keeps the place it was moved to when it
    // stood alone.
    box.SetTipVisible(true);
    EXPECT_EQ(ExecWith(box, [&] {
                  EXPECT_TRUE(cancel->isVisible());
                  EXPECT_EQ(ok->pos(), QPoint(150, 144)); // stays where it was moved
                  Button(&box, "pbClose")->click();
              }),
              0);
    EXPECT_EQ(ExecWith(box, [&] { cancel->click(); }), 0);
}

TEST(MainUiMessageBoxTest, FollowsTheMouseFromALabelUntilReleased)
{
    MainUIMessageBox box(QStringLiteral("<b>x</b>"));
    QLabel* message = box.findChild<QLabel*>(QStringLiteral("lblMessage"));
    // Messages are shown literally, so the tags in this one appear as characters and are not read
    // as markup.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    box.move(100, 100);
    box.show();
    const QPoint start = box.pos();
    const QPoint local(10, 10);
    // Fixed on the screen before any move. The label travels with the box, so send() works out the
    // local position anew for each event.
    const QPoint global = message->mapToGlobal(local);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, message->mapFromGlobal(at), at, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(message, &e);
    };
    send(QEvent::MouseButtonPress, global, Qt::LeftButton);
    send(QEvent::MouseMove, global + QPoint(30, 20), Qt::LeftButton);
    EXPECT_EQ(box.pos(), start + QPoint(30, 20));
    send(QEvent::MouseButtonRelease, global + QPoint(30, 20), Qt::NoButton);
    // Sent after the release with no button held: the box must stay at +30, +20 and not follow to
    // +80, +80.
    send(QEvent::MouseMove, global + QPoint(80, 80), Qt::NoButton);
    EXPECT_EQ(box.pos(), start + QPoint(30, 20));
    box.hide();
}

} // namespace
