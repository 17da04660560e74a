/*
 * Shows a small page navigator, the current number and the count between two arrow buttons, for
 * pages 1 to 10. A click only emits switchPage with the neighbouring number; the label, which is
 * the sole store of the current page, changes when setCurPageNo is called, and that call also
 * decides which arrows and numbers look enabled. Shortly after construction the widget moves
 * itself to the bottom right of the display or parent window it belongs to.
 */
#include "tab.h"
#include "boardbuild.h"

#include "globals.h"

#include <Common/log.h>

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

Tab::Tab(QWidget* parent)
    : QWidget(parent), m_prev(new QPushButton()), m_next(new QPushButton()), m_cur(new QLabel(QStringLiteral("0"))),
      m_slash(new QLabel(QStringLiteral("/"))), m_count(new QLabel(QStringLiteral("10"))), m_box(new QFrame(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt::Tool makes this a window of its own even when it has a parent, which is why
    // move2CurScreen asks whether window() is this.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A provisional place in scaled design pixels, held until move2CurScreen runs.
    setGeometry(scale(1465), scale(1000), scale(96), scale(36));
    m_box->setGeometry(0, 0, width(), height());
    m_box->setStyleSheet(QStringLiteral("background: #FFFFFF; border: 1px solid #E6E9ED; border-radius: 6px;"));
    setTextEnabled(m_prev, false);
    setTextEnabled(m_next, false);
    setTextEnabled(m_cur, true);
    setTextEnabled(m_slash, true);
    setTextEnabled(m_count, true);
    setPrevEnabled(false);
    setNextEnabled(false);
    const struct {
        QWidget* w;
        int x, y, width, height;
    } placement[] = {
        {m_prev, 10, 10, 12, 16}, {m_next, 74, 10, 12, 16}, {m_cur, 26, 7, 18, 22},
        {m_slash, 44, 7, 8, 20},  {m_count, 52, 7, 18, 22},
    };
    // The buttons and labels were created without a parent; setParent hands them to m_box, which
    // then owns them and whose top left their positions count from.
    for (const auto& p : placement) {
        p.w->setParent(m_box);
        p.w->setGeometry(scale(p.x), scale(p.y), scale(p.width), scale(p.height));
    }
    m_cur->setAlignment(Qt::AlignCenter);
    m_count->setAlignment(Qt::AlignCenter);
    connect(m_prev, &QPushButton::clicked, this, [this] { Q_EMIT switchPage(curPageNo() - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { Q_EMIT switchPage(curPageNo() + 1); });
    // Such a navigator shows nothing of itself until it is shown.
    if (!parent && kowb::ThisBoardBuild().navigatorOnMeetingDisplay)
        setWindowOpacity(0.0);
    // Runs from the event loop; with this as the context object, the call is dropped if the widget
    // is destroyed first.
    QTimer::singleShot(100, this, &Tab::move2CurScreen);
}

void Tab::showEvent(QShowEvent* event)
{
    // Must test the same condition as the constructor, or a window made transparent there would
    // stay invisible.
    if (!parentWidget() && kowb::ThisBoardBuild().navigatorOnMeetingDisplay)
        setWindowOpacity(1.0);
    QWidget::showEvent(event);
}

QSize Tab::sizeHint() const
{
    return QSize(scale(96), scale(36));
}

int Tab::curPageNo() const
{
    bool ok = false;
    // The initial "0" and any text that is no number both give 0, so a next click would then ask
    // for page 1.
    const int n = m_cur->text().toInt(&ok, 10);
    return ok ? n : 0;
}

void Tab::setCurPageNo(int n)
{
    // A refused number leaves the label and the arrows as they were.
    if (n < 1 || n > 10) {
        Util::Log::Info(L"KoWhiteBoard", L"setCurPageNo: PageNo(%d) invalid, ignore", n);
        return;
    }
    Util::Log::Info(L"KoWhiteBoard", L"setCurPageNo: %d", n);
    setPrevEnabled(n >= 2);
    setNextEnabled(n <= 9);
    m_cur->setText(QString::number(n));
    // The numbers dim together with the arrows: the current one at page 1, the count at page 10.
    setTextEnabled(m_cur, n >= 2);
    setTextEnabled(m_count, n <= 9);
}

void Tab::resetPages()
{
    // Both arrows stay off and the label keeps its old number until setCurPageNo is called;
    // setCurPageNo(1) turns the next arrow on again.
    setPrevEnabled(false);
    setNextEnabled(false);
    Q_EMIT switchPage(1);
}

void Tab::setPrevEnabled(bool enabled)
{
    m_prev->setEnabled(enabled);
    m_prev->setIconSize(QSize(scale(16), scale(16)));
    m_prevIcon = enabled ? QStringLiteral(":/assets/左.png") : QStringLiteral(":/assets/左、无法点击.png");
    m_prev->setIcon(QIcon(m_prevIcon));
}

void Tab::setNextEnabled(bool enabled)
{
    m_next->setEnabled(enabled);
    m_next->setIconSize(QSize(scale(16), scale(16)));
    m_nextIcon = enabled ? QStringLiteral(":/assets/右.png") : QStringLiteral(":/assets/右、无法点击.png");
    m_next->setIcon(QIcon(m_nextIcon));
}

void Tab::setTextEnabled(QWidget* child, bool enabled)
{
    const QString style = enabled ? QStringLiteral("border:none; font: %1px; font-family:Microsoft Yahei;             "
                                                   "color: rgba(84,86,90,100%);")
                                  : QStringLiteral("border:none; font: %1px; font-family:Microsoft Yahei;             "
                                                   "color: rgba(84,86,90,40%);");
    // arg replaces only %1; the percent signs of the colour's opacity have no digit after them and
    // stay.
    child->setStyleSheet(style.arg(scale(16)));
    child->setEnabled(enabled);
}

void Tab::move2CurScreen()
{
    QRect r;
    // An underlay window takes precedence over a parent, and the display is worked out from other
    // windows only when there is neither.
    const uint64_t underlay = reinterpret_cast<uint64_t>(kowb::UnderlayWindow(Globals::GetStartParam()));
    if (underlay != 0) {
        QScreen* s = Globals::GetScreenByWindow(underlay);
        r = s ? s->availableGeometry() : QRect();
    } else if (parentWidget()) {
        QWidget* top = window() == this ? parentWidget()->window() : window();
        r = QRect(QPoint(0, 0), top->size());
    } else {
        // To the meeting window's display: only a window of this process can
        // be located; any other handle gives the primary display.
        QScreen* s = kowb::ThisBoardBuild().navigatorOnMeetingDisplay
                         ? Globals::GetScreenByWindow(static_cast<uint64_t>(
                               reinterpret_cast<uintptr_t>(kowb::RoomWindow(Globals::GetStartParam()))))
                     : windowHandle() && windowHandle()->screen() ? windowHandle()->screen()
                                                                   : screen();
        r = s ? s->availableGeometry() : QRect();
    }
    // QRect::right() is left + width - 1, and bottom() likewise. With a factor of 1, an area of
    // 1920 x 1040 at (0, 0) gives x = 1919 - 96 - 12 = 1811 and y = 1039 - 36 - 5 = 998.
    const int x = r.right() - width() - scale(12);
    const int y = r.bottom() - height() - scale(5);
    Util::Log::Info(L"Tab::move2CurScreen", L"rect(%d,%d,%d,%d) x=%d, y=%d", r.left(), r.top(), r.right(), r.bottom(),
                    x, y);
    move(x, y);
}
