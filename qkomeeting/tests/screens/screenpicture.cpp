#include "screenpicture.h"
#include "buttonwatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace screens {
namespace {

// A connection of the test's own: it sees what the server shows, whatever
// the client's own connection has pending.
struct DisplayCloser {
    void operator()(Display* d) const
    {
        if (d)
            XCloseDisplay(d);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr Open()
{
    const char* name = std::getenv("DISPLAY");
    return DisplayPtr(name ? XOpenDisplay(name) : nullptr);
}

// Colour distance: the sum of the channel differences (0 … 765).
int Distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// A pixel counts as drawn when it differs this much from the background:
// more than anti-aliasing noise, less than the faintest grey text.
constexpr int kDrawn = 36;
// An icon reads as a picture only with this much contrast to what is
// behind it somewhere inside its square.
constexpr int kIconContrast = 90;

QString PathOf(const QWidget* w, const QWidget* window)
{
    QStringList names;
    for (const QWidget* p = w; p && p != window; p = p->parentWidget())
        names.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
    return names.join(QLatin1Char('/'));
}

// The most frequent colour of the ring just outside `r` (inside `limit`).
QRgb RingColour(const QImage& screen, const QRect& r, const QRect& limit, int distance = 2)
{
    std::map<QRgb, int> counts;
    const QRect ring = r.adjusted(-distance, -distance, distance, distance);
    auto add = [&](int x, int y) {
        if (limit.contains(x, y) && screen.rect().contains(x, y) && !r.contains(x, y))
            ++counts[screen.pixel(x, y) | 0xff000000u];
    };
    for (int x = ring.left(); x <= ring.right(); ++x) {
        add(x, ring.top());
        add(x, ring.bottom());
    }
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
        add(ring.left(), y);
        add(ring.right(), y);
    }
    QRgb best = 0;
    int bestCount = -1;
    for (const auto& entry : counts)
        if (entry.second > bestCount) {
            best = entry.first;
            bestCount = entry.second;
        }
    return best;
}

// The most frequent colour of the one-pixel frame just inside `r`.
QRgb FrameColour(const QImage& screen, const QRect& r)
{
    return RingColour(screen, r.adjusted(1, 1, -1, -1), r, 1);
}

int DrawnPixels(const QImage& screen, const QRect& r, QRgb background)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += Distance(screen.pixel(x, y), background) > kDrawn ? 1 : 0;
    return n;
}

int MaxDistance(const QImage& screen, const QRect& r, QRgb background)
{
    int best = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, Distance(screen.pixel(x, y), background));
    return best;
}

// The part of `w` a user can see, in screen coordinates.
QRect VisibleRect(const QWidget* w, const QRect& windowOnScreen)
{
    const QRect local = w->visibleRegion().boundingRect();
    if (local.isEmpty())
        return {};
    return QRect(w->mapToGlobal(local.topLeft()), local.size()) & windowOnScreen;
}

// A widget that must leave a mark: something to read, to press or to type.
bool ShowsSomething(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return !label->text().trimmed().isEmpty() || (label->pixmap() && !label->pixmap()->isNull());
    if (qobject_cast<const QAbstractButton*>(w))
        return true;
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return !edit->text().isEmpty() || !edit->placeholderText().isEmpty();
    if (auto* box = qobject_cast<const QComboBox*>(w))
        return !box->currentText().isEmpty() || !box->placeholderText().isEmpty();
    return false;
}

// The text a widget shows in one line, and the width it has for it; false
// when the widget wraps or elides by itself.
bool OneLineText(const QWidget* w, QString& text, int& room)
{
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->wordWrap() || label->text().contains(QLatin1Char('\n')))
            return false;
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rich) {
            QTextDocument doc;
            doc.setHtml(label->text());
            text = doc.toPlainText();
            if (text.contains(QLatin1Char('\n')))
                return false;
        } else {
            text = label->text();
        }
        const int indent = label->indent() > 0 ? label->indent() : 0;
        room = label->contentsRect().width() - 2 * label->margin() - indent;
        return !text.isEmpty();
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
        // A field one types into scrolls; a read-only one must show it all.
        if (!edit->isReadOnly() || edit->text().isEmpty())
            return false;
        text = edit->text();
        // The rectangle the line edit paints its text into (style sheet
        // padding included), less its own margins of 2 + 2 and the cursor.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect contents =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).marginsRemoved(edit->textMargins());
        room = contents.width() - 4 - 1;
        return true;
    }
    if (auto* button = qobject_cast<const QPushButton*>(w)) {
        if (button->text().isEmpty() || !button->icon().isNull())
            return false;
        text = button->text();
        // The rectangle the style gives the text (style sheet padding and
        // border included).
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        return true;
    }
    return false;
}

// Where a one-line text of `width` pixels lies inside its widget, by the
// widget's alignment.
QRect TextRect(const QWidget* w, int width)
{
    QRect room = w->contentsRect();
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        align = label->alignment();
        room.adjust(label->margin(), 0, -label->margin(), 0);
        // The indent moves the text off the edge it is aligned to.
        const int indent = std::max(0, label->indent());
        if (align & Qt::AlignRight)
            room.adjust(0, 0, -indent, 0);
        else if (!(align & Qt::AlignHCenter))
            room.adjust(indent, 0, 0, 0);
    } else if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
        align = edit->alignment();
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).adjusted(2, 0, -2, 0);
    } else {
        align = Qt::AlignCenter;
    }
    // The ink of one line lies within the font's height, placed by the
    // alignment.
    return QStyle::alignedRect(w->layoutDirection(), align,
                               QSize(width, std::min(room.height(), w->fontMetrics().height())), room);
}

// Where a button draws its icon: centred, at its icon size, or beside the
// text when it has one (then the check is skipped).
QRect IconRect(const QAbstractButton* button)
{
    if (button->icon().isNull() || !button->text().isEmpty())
        return {};
    const QSize size = button->iconSize().boundedTo(button->size());
    const QRect r = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, button->rect());
    return QRect(button->mapToGlobal(r.topLeft()), r.size());
}

} // namespace

QImage GrabScreen()
{
    DisplayPtr display = Open();
    if (!display)
        return {};
    Display* d = display.get();
    const ::Window root = DefaultRootWindow(d);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, root, &attributes))
        return {};
    const int width = attributes.width, height = attributes.height;
    XImage* shot = XGetImage(d, root, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    QImage image;
    if (shot && shot->bits_per_pixel == 32) {
        image = QImage(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), shot->data + size_t(y) * size_t(shot->bytes_per_line), size_t(width) * 4);
    }
    if (shot)
        XDestroyImage(shot);
    return image;
}

int InkIn(const QImage& screen, const QRect& r, QRgb background)
{
    return DrawnPixels(screen, r.intersected(screen.rect()), background);
}

int AsksForNoFrame(QWidget* window)
{
    DisplayPtr display = Open();
    if (!display || !window || !window->isWindow())
        return -1;
    Display* d = display.get();
    const Atom hints = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, ::Window(window->winId()), hints, 0, 5, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success)
        return -1;
    int answer = 0;
    // flags, functions, decorations, input mode, status; bit 1 of the flags
    // says the decorations field counts.
    if (data && format == 32 && count >= 3) {
        const auto* fields = reinterpret_cast<const unsigned long*>(data);
        answer = (fields[0] & 2u) && fields[2] == 0 ? 1 : 0;
    }
    if (data)
        XFree(data);
    return answer;
}

bool HasWindowManager()
{
    DisplayPtr display = Open();
    if (!display)
        return false;
    Display* d = display.get();
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool running = false;
    if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success
        && data && count == 1 && format == 32) {
        const ::Window wm = *reinterpret_cast<const ::Window*>(data);
        XWindowAttributes attributes{};
        // A window manager that died leaves the property naming nothing.
        running = wm != 0 && XGetWindowAttributes(d, wm, &attributes) != 0;
    }
    if (data)
        XFree(data);
    return running;
}

namespace {
bool MovePointer(Display* d, QPoint to)
{
    return XTestFakeMotionEvent(d, -1, to.x(), to.y(), CurrentTime) != 0;
}

// Until the client has seen what the server sent: its own connection is
// read through the event loop.
void Deliver()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

namespace {
using km::test::ButtonWatch;

// Until the application's windows have been sent the button (a click on
// none of them is never seen: false after the limit).
bool Seen(const int& count, int want)
{
    QElapsedTimer waited;
    waited.start();
    while (count < want) {
        if (waited.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    Deliver();
    return true;
}
} // namespace

bool ClickAt(QPoint global)
{
    DisplayPtr display = Open();
    if (!display)
        return false;
    Display* d = display.get();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor))
        return false;
    ButtonWatch watch;
    bool ok = MovePointer(d, global);
    XSync(d, False);
    Deliver();
    ok = ok && XTestFakeButtonEvent(d, 1, True, CurrentTime) != 0;
    XSync(d, False);
    const bool pressed = ok && Seen(watch.presses, 1);
    // Released whatever was seen: the server's button is never left down.
    ok = XTestFakeButtonEvent(d, 1, False, CurrentTime) != 0 && ok;
    XSync(d, False);
    return ok && pressed && Seen(watch.releases, 1);
}

bool Click(QWidget* widget)
{
    return widget && Click(widget, widget->rect().center());
}

bool Click(QWidget* widget, QPoint local)
{
    return widget && ClickAt(widget->mapToGlobal(local));
}

bool ParkPointer()
{
    DisplayPtr display = Open();
    if (!display)
        return false;
    Display* d = display.get();
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &attributes);
    const bool ok = MovePointer(d, QPoint(attributes.width - 1, attributes.height - 1));
    XSync(d, False);
    Deliver();
    return ok;
}

bool MovePointerTo(QPoint to, int step, const std::function<bool()>& each)
{
    DisplayPtr display = Open();
    if (!display)
        return false;
    Display* d = display.get();
    ::Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
    const QPoint from(x, y);
    const int distance = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    const int steps = step > 0 ? std::max(1, (distance + step - 1) / step) : 1;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        if (!MovePointer(d, at))
            return false;
        XSync(d, False);
        Deliver();
        if (each && !each())
            return false;
    }
    return true;
}

QImage Settle(QWidget* window)
{
    // Reads of the whole screen compared within the window's rectangle:
    // settled once two reads a frame apart agree.
    QImage previous;
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 15000) {
        Deliver();
        QImage now = GrabScreen();
        if (now.isNull())
            return {};
        const QRect r = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) & now.rect();
        if (!previous.isNull() && previous.copy(r) == now.copy(r))
            return now;
        previous = now;
    }
    return {};
}

namespace {
// A check box's indicator must read as a box: something drawn along each of
// its four sides.
bool IndicatorDrawn(const QImage& screen, const QRect& box, QRgb background)
{
    const int band = std::max(2, box.width() / 5);
    const QRect sides[] = {QRect(box.left(), box.top(), box.width(), band),
                           QRect(box.left(), box.bottom() - band + 1, box.width(), band),
                           QRect(box.left(), box.top(), band, box.height()),
                           QRect(box.right() - band + 1, box.top(), band, box.height())};
    for (const QRect& side : sides)
        if (DrawnPixels(screen, side & screen.rect(), background) == 0)
            return false;
    return true;
}

QRect IndicatorRect(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    option.icon = box->icon();
    option.iconSize = box->iconSize();
    option.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
    const QRect r = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    return QRect(box->mapToGlobal(r.topLeft()), r.size());
}
} // namespace

namespace {
// What a window leaves transparent shows black on a server without a
// compositing manager: pure black along the edge of what it shows (a
// window's own pictures, a QR code say, may well be black inside).
void CheckBlackBlocks(QWidget* window, const QImage& screen, const QRect& onScreen, std::vector<Fault>& faults)
{
    if (!window->testAttribute(Qt::WA_TranslucentBackground) || onScreen.width() < 8 || onScreen.height() < 8)
        return;
    const QRegion shown = window->mask().isEmpty() ? QRegion(onScreen)
                                                    : window->mask().translated(onScreen.topLeft()) & onScreen;
    int ring = 0, ringBlack = 0;
    for (const QRect& r : shown)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const bool edge = !shown.contains(QPoint(x - 1, y)) || !shown.contains(QPoint(x + 1, y))
                    || !shown.contains(QPoint(x, y - 1)) || !shown.contains(QPoint(x, y + 1));
                if (!edge)
                    continue;
                ++ring;
                ringBlack += (screen.pixel(x, y) & 0xffffffu) == 0 ? 1 : 0;
            }
    if (ring > 0 && ringBlack * 10 > ring * 3)
        faults.push_back({QStringLiteral("black"), QString::fromLatin1(window->metaObject()->className()),
                          QStringLiteral("%1 of %2 edge pixels are black").arg(ringBlack).arg(ring)});
}
} // namespace

std::vector<Fault> CheckPicture(QWidget* window, const QImage& screen, const std::vector<Painted>& painted)
{
    std::vector<Fault> faults;
    const QRect onScreen = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) & screen.rect();
    CheckBlackBlocks(window, screen, onScreen, faults);
    // The window's own pop-ups (a date picker, a list's drop-down) are
    // pictured with it: their edges are checked too.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible() && top->parentWidget() && top->parentWidget()->window() == window)
            CheckBlackBlocks(top, screen, QRect(top->mapToGlobal(QPoint(0, 0)), top->size()) & screen.rect(), faults);
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisible() || w->window() != window || w->width() < 4 || w->height() < 4)
            continue;
        const QRect r = VisibleRect(w, onScreen);
        if (r.width() < 4 || r.height() < 4)
            continue;
        const QString path = PathOf(w, window);
        const QWidget* parent = w->parentWidget();
        const QRect parentRect = parent ? VisibleRect(parent, onScreen) : onScreen;

        // Missing: nothing in its rectangle stands out from what surrounds it.
        if (ShowsSomething(w)) {
            const QRgb around = RingColour(screen, r, parentRect.isEmpty() ? onScreen : parentRect);
            const int drawn = DrawnPixels(screen, r, around);
            if (drawn < std::max(3, r.width() * r.height() / 500))
                faults.push_back({QStringLiteral("missing"), path,
                                  QStringLiteral("%1 drawn pixels in %2x%3").arg(drawn).arg(r.width()).arg(r.height())});
        }

        // An empty list box must still say something: its placeholder.
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            const QRect textArea = r.adjusted(4, 3, -26, -3);
            if (box->currentText().isEmpty() && !box->placeholderText().isEmpty() && textArea.width() > 8
                && textArea.height() > 4) {
                const QRgb fill = FrameColour(screen, textArea);
                if (DrawnPixels(screen, textArea, fill) < 3)
                    faults.push_back({QStringLiteral("missing"), path,
                                      QStringLiteral("placeholder \"%1\" not drawn").arg(box->placeholderText())});
            }
        }

        // Clipped: the text is wider than the room the widget gives it.
        QString text;
        int room = 0;
        if (OneLineText(w, text, room)) {
            const int needed = w->fontMetrics().horizontalAdvance(text);
            if (needed > room + 1)
                faults.push_back({QStringLiteral("clipped"), path,
                                  QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(room)});
            // Or cut by a sibling drawn over the text itself, or by the
            // edge of its parent (a child is drawn only inside it).
            if (parent) {
                const QRect inked = TextRect(w, needed).translated(w->pos());
                if (inked.left() < 0 || inked.right() >= parent->width())
                    faults.push_back({QStringLiteral("clipped"), path,
                                      QStringLiteral("\"%1\" runs past the edge of %2")
                                          .arg(text, PathOf(parent, window))});
                const QObjectList& siblings = parent->children();
                for (int i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
                    auto* over = qobject_cast<QWidget*>(siblings[i]);
                    if (over && over->isVisible() && !over->isWindow() && over->geometry().intersects(inked))
                        faults.push_back({QStringLiteral("clipped"), path,
                                          QStringLiteral("\"%1\" is covered by %2").arg(text, PathOf(over, window))});
                }
            }
        }

        // A check box whose box is not drawn.
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            const QRect indicator = IndicatorRect(box) & r;
            if (indicator.width() >= 6 && indicator.height() >= 6
                && !IndicatorDrawn(screen, indicator, RingColour(screen, indicator, r, 1)))
                faults.push_back({QStringLiteral("indicator"), path, QStringLiteral("the box is not drawn on every side")});
        }

        // An icon drawn in the colour behind it.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const QRect icon = IconRect(button) & r;
            if (icon.width() >= 4 && icon.height() >= 4) {
                const QRgb behind = FrameColour(screen, r);
                const int contrast = MaxDistance(screen, icon, behind);
                if (contrast < kIconContrast)
                    faults.push_back({QStringLiteral("icon"), path,
                                      QStringLiteral("contrast %1 against #%2")
                                          .arg(contrast)
                                          .arg(behind & 0xffffff, 6, 16, QLatin1Char('0'))});
            }
        }
    }
    for (const Painted& p : painted) {
        if (!p.widget || !p.widget->isVisible())
            continue;
        const QRect r = VisibleRect(p.widget, onScreen);
        const QRect icon = QRect(p.widget->mapToGlobal(p.rect.topLeft()), p.rect.size()) & r;
        if (icon.width() < 4 || icon.height() < 4)
            continue;
        const QRgb behind = FrameColour(screen, r);
        const int contrast = MaxDistance(screen, icon, behind);
        if (contrast < kIconContrast)
            faults.push_back({QStringLiteral("icon"), PathOf(p.widget, window),
                              QStringLiteral("painted picture, contrast %1 against #%2")
                                  .arg(contrast)
                                  .arg(behind & 0xffffff, 6, 16, QLatin1Char('0'))});
    }
    return faults;
}

int SpreadIn(const QImage& screen, const QRect& area)
{
    const QRect r = area & screen.rect();
    if (r.isEmpty())
        return 0;
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[screen.pixel(x, y) | 0xff000000u];
    QRgb most = 0;
    int mostCount = -1;
    for (const auto& entry : counts)
        if (entry.second > mostCount) {
            most = entry.first;
            mostCount = entry.second;
        }
    return DrawnPixels(screen, r, most);
}

QString SaidBy(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            QTextDocument doc;
            doc.setHtml(label->text());
            return doc.toPlainText();
        }
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text().isEmpty() ? w->accessibleName() : button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    if (auto* box = qobject_cast<const QComboBox*>(w))
        return box->currentText().isEmpty() ? box->placeholderText() : box->currentText();
    return w->accessibleName();
}

namespace {
// The widget's whole rectangle on the screen: what covers it counts as what
// it shows, as a user sees it.
QRect ScreenRect(const QWidget* w, const QRect& windowOnScreen)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) & windowOnScreen;
}

// Drawn: more than faint noise stands out from the widget's own main colour
// (text, a picture), or the widget is a block of a colour of its own against
// what surrounds it (a level segment, a video area).
bool Drawn(const QImage& screen, const QRect& r, const QRect& limit)
{
    const int enough = std::max(3, r.width() * r.height() / 400);
    return SpreadIn(screen, r) >= enough || DrawnPixels(screen, r, RingColour(screen, r, limit)) >= enough;
}

// A text's glyphs as the widget's own font draws them, in the colours it
// stands in (text on its ground, so the rasteriser's blending is the same):
// the points off the ground, cropped to where there are any.
struct Glyphs {
    int width = 0, height = 0;
    std::vector<QPoint> ink;
    std::vector<uint8_t> near; // 1 within one pixel of ink
};

Glyphs GlyphsOf(const QFont& font, const QString& text, QRgb ground, QRgb pen, QImage::Format format)
{
    Glyphs g;
    const QFontMetrics fm(font);
    // In a backing store's format (an opaque window's or a translucent
    // one's): the same glyph cache, hinting and blending.
    QImage run(fm.horizontalAdvance(text) + 8, fm.height() + 8, format);
    run.fill(QColor(ground | 0xff000000u));
    {
        QPainter p(&run);
        p.setFont(font);
        p.setPen(QColor(pen | 0xff000000u));
        p.drawText(4, 4 + fm.ascent(), text);
    }
    const auto inked = [&run, ground](int x, int y) { return Distance(run.pixel(x, y), ground) > kDrawn; };
    int l = run.width(), t = run.height(), r = -1, b = -1;
    for (int y = 0; y < run.height(); ++y)
        for (int x = 0; x < run.width(); ++x)
            if (inked(x, y))
                l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    if (r < 0)
        return g;
    g.width = r - l + 1;
    g.height = b - t + 1;
    g.near.assign(size_t(g.width) * size_t(g.height), 0);
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) {
            if (!inked(x, y))
                continue;
            g.ink.push_back(QPoint(x - l, y - t));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x - l + dx, ny = y - t + dy;
                    if (nx >= 0 && ny >= 0 && nx < g.width && ny < g.height)
                        g.near[size_t(ny) * size_t(g.width) + size_t(nx)] = 1;
                }
        }
    return g;
}

// Whether the glyphs stand somewhere in `r` in that colour: the widget drew
// them with the same rasteriser, so nearly every glyph point is off the
// ground on the screen at one place, and what is off the ground in that box
// lies on or beside the glyphs (their anti-aliased edges), not a border, a
// block or another text.
bool GlyphsAt(const QImage& screen, const QRect& r, const std::vector<uint8_t>& ink, Glyphs g, int* bestHit)
{
    const int w = r.width(), h = r.height();
    // A run longer than its widget is elided or wrapped: its start is looked for.
    if (g.width > w) {
        const int keep = w * 2 / 3;
        std::vector<QPoint> kept;
        for (QPoint q : g.ink)
            if (q.x() < keep)
                kept.push_back(q);
        std::vector<uint8_t> near(size_t(keep) * size_t(g.height));
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < keep; ++x)
                near[size_t(y) * size_t(keep) + size_t(x)] = g.near[size_t(y) * size_t(g.width) + size_t(x)];
        g.ink = std::move(kept);
        g.near = std::move(near);
        g.width = keep;
    }
    if (g.ink.empty() || g.height > h)
        return false;
    const int points = int(g.ink.size());
    // Leeway for a rasteriser's own small differences (a bold weight made up,
    // a glyph's edge a shade off), far below what a different text shares.
    const int allowedMisses = points * 15 / 100;
    for (int oy = 0; oy + g.height <= h; ++oy)
        for (int ox = 0; ox + g.width <= w; ++ox) {
            int misses = 0;
            for (QPoint q : g.ink)
                if (!ink[size_t(oy + q.y()) * size_t(w) + size_t(ox + q.x())] && ++misses > allowedMisses)
                    break;
            *bestHit = std::max(*bestHit, (points - misses) * 100 / points);
            if (misses > allowedMisses)
                continue;
            int there = 0, theirs = 0;
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x)
                    if (ink[size_t(oy + y) * size_t(w) + size_t(ox + x)]) {
                        ++there;
                        theirs += g.near[size_t(y) * size_t(g.width) + size_t(x)];
                    }
            if (theirs * 10 >= there * 8)
                return true;
        }
    return false;
}

// Whether the text stands in `area` as the font draws it: on the area's
// main colour, in one of the colours drawn most there (a widget's rectangle
// may hold a neighbour's text too).
bool GlyphsDrawn(const QImage& screen, const QRect& area, const QFont& font, const QString& text, QString* best)
{
    const QRect r = area & screen.rect();
    const QString said = text.simplified();
    if (said.isEmpty())
        return true;
    if (r.width() < 2 || r.height() < 2)
        return false;
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[screen.pixel(x, y) | 0xff000000u];
    QRgb ground = 0;
    int most = -1;
    for (const auto& entry : counts)
        if (entry.second > most)
            ground = entry.first, most = entry.second;
    // The candidates for the text's colour: the most frequent well off the ground.
    std::vector<std::pair<int, QRgb>> pens;
    for (const auto& entry : counts)
        if (Distance(entry.first, ground) > 2 * kDrawn)
            pens.push_back({entry.second, entry.first});
    std::sort(pens.begin(), pens.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (pens.size() > 3)
        pens.resize(3);
    const int w = r.width(), h = r.height();
    std::vector<uint8_t> ink(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ink[size_t(y) * size_t(w) + size_t(x)] = Distance(screen.pixel(r.left() + x, r.top() + y), ground) > kDrawn;
    int bestHit = 0;
    for (const auto& pen : pens)
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
            if (GlyphsAt(screen, r, ink, GlyphsOf(font, said, ground, pen.second, format), &bestHit))
                return true;
    if (best)
        *best = pens.empty() ? QStringLiteral("nothing off #%1").arg(ground & 0xffffff, 6, 16, QLatin1Char('0'))
                             : QStringLiteral("at best %1% of the glyph points").arg(bestHit);
    return false;
}

QWidget* ShownNamed(QWidget* window, const QString& name)
{
    if (window->objectName() == name)
        return window;
    for (QWidget* w : window->findChildren<QWidget*>(name))
        if (w->isVisible() && w->window() == window)
            return w;
    return nullptr;
}
} // namespace

std::vector<Fault> CheckShows(QWidget* window, const QImage& screen, const Shows& must)
{
    std::vector<Fault> faults;
    const QRect onScreen = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) & screen.rect();
    const QString windowName = QString::fromLatin1(window->metaObject()->className());
    if (onScreen.isEmpty() || SpreadIn(screen, onScreen) < std::max(50, onScreen.width() * onScreen.height() / 200))
        faults.push_back({QStringLiteral("blank"), windowName,
                          QStringLiteral("%1 drawn pixels in %2x%3")
                              .arg(SpreadIn(screen, onScreen))
                              .arg(onScreen.width())
                              .arg(onScreen.height())});
    for (const QString& name : must.widgets) {
        QWidget* w = ShownNamed(window, name);
        if (!w) {
            faults.push_back({QStringLiteral("missing"), name, QStringLiteral("not shown")});
            continue;
        }
        const QRect r = ScreenRect(w, onScreen);
        if (r.width() < 2 || r.height() < 2)
            faults.push_back({QStringLiteral("missing"), PathOf(w, window), QStringLiteral("outside the window")});
        else if (!Drawn(screen, r, onScreen))
            faults.push_back({QStringLiteral("blank"), PathOf(w, window),
                              QStringLiteral("%1 drawn pixels in %2x%3")
                                  .arg(SpreadIn(screen, r))
                                  .arg(r.width())
                                  .arg(r.height())});
    }
    for (const QString& text : must.texts) {
        std::vector<QWidget*> saying;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isVisible() && w->window() == window && SaidBy(w).contains(text))
                saying.push_back(w);
        if (saying.empty()) {
            faults.push_back({QStringLiteral("text"), text, QStringLiteral("no shown widget says it")});
            continue;
        }
        // Read in the pixels: the text's glyphs in the font of the widget
        // that says it, where that widget stands.
        bool drawn = false;
        QString best;
        for (QWidget* w : saying)
            drawn = drawn || GlyphsDrawn(screen, ScreenRect(w, onScreen), w->font(), text, &best);
        if (!drawn)
            faults.push_back({QStringLiteral("text"), text,
                              QStringLiteral("said by %1, its glyphs not drawn (%2)")
                                  .arg(PathOf(saying.front(), window), best)});
    }
    return faults;
}

QString Describe(const std::vector<Fault>& faults)
{
    QStringList lines;
    for (const Fault& f : faults)
        lines << QStringLiteral("%1 %2: %3").arg(f.kind, f.widget, f.detail);
    return lines.join(QLatin1Char('\n'));
}

QString SavePicture(QWidget* window, const QImage& screen, const QString& page)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(folder);
    const QRect r = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) & screen.rect();
    const QString path = folder + QLatin1Char('/') + page + QStringLiteral(".png");
    return screen.copy(r).save(path) ? QDir::cleanPath(path) : QString();
}

} // namespace screens
