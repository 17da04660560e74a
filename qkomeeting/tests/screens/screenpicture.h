#pragma once
// Pictures of the client's windows as the X server shows them: pixels read
// back from the server (never a widget's own repaint), after real input
// made through the XTEST extension and an event loop that has settled.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace screens {

// The whole screen of $DISPLAY as the server holds it; null when there is
// no server.
QImage GrabScreen();

// Real pointer input at a point of the screen, or at the centre of a widget
// (or at `local` inside it).
bool ClickAt(QPoint global);
bool Click(QWidget* widget);
bool Click(QWidget* widget, QPoint local);
// Moves the pointer out of the way (bottom right corner).
bool ParkPointer();
// Real pointer motion to a point of the screen, in steps of at most `step`
// pixels with the event loop run between them; `each` is asked after every
// step and stops the travel (false) when it answers false.
bool MovePointerTo(QPoint to, int step = 0, const std::function<bool()>& each = {});

// Runs the event loop until the server's picture of `window` stops
// changing (two reads in a row the same); returns that screen. Bounded:
// a null image when it never settles.
QImage Settle(QWidget* window);

// What a user notices first in a picture of a window.
struct Fault {
    QString kind;   // "missing", "clipped", "icon", "indicator", "black"
    QString widget; // object name (or class) path
    QString detail;
};
// A picture a widget paints itself (no QIcon tells where): its rectangle in
// the widget, checked like an icon.
struct Painted {
    QWidget* widget;
    QRect rect;
};
std::vector<Fault> CheckPicture(QWidget* window, const QImage& screen, const std::vector<Painted>& painted = {});
QString Describe(const std::vector<Fault>& faults);

// What a page must show: the widgets of these object names, each shown and
// drawn (its pixels on the screen spread beyond one colour), and these
// texts, each said by a shown widget whose pixels show it drawn. A window
// whose picture is one colour is blank ("blank"); a widget not shown is
// "missing", one shown but not drawn "blank", a text nobody draws "text".
struct Shows {
    QStringList widgets;
    QStringList texts;
};
std::vector<Fault> CheckShows(QWidget* window, const QImage& screen, const Shows& must);
// Pixels of `r` (screen coordinates) away from its own most frequent colour.
int SpreadIn(const QImage& screen, const QRect& r);
// The text a widget says to its user (label, button, field, list box, or
// the accessible name of one that paints itself).
QString SaidBy(const QWidget* w);

// Pixels of `r` (screen coordinates) that stand out from `background`.
int InkIn(const QImage& screen, const QRect& r, QRgb background);

// What the window asks the window manager through _MOTIF_WM_HINTS: 1 when
// it asks for no decorations, 0 when it asks for some or says nothing, -1
// when the window or the server cannot be read.
int AsksForNoFrame(QWidget* window);

// Whether a window manager runs on $DISPLAY (_NET_SUPPORTING_WM_CHECK on the
// root names a live window).
bool HasWindowManager();

// Saves the window's part of the screen as <build>/screens/<page>.png;
// the path, or an empty text when it could not be written.
QString SavePicture(QWidget* window, const QImage& screen, const QString& page);

} // namespace screens
