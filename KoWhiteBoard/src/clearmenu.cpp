/*
 * Turns a click on one of two labels into a confirmed sgClearContent, and lets a small floating
 * button be dragged or clicked. The menu tags each label with its clear type and filters the
 * labels' events, so the type travels from constructor to question to signal. The button feeds
 * mouse input to a DragTracker, and the release decides between confining it and emitting
 * clicked(). One drag by the user ends what autoPlace does.
 */
#include "clearmenu.h"

#include "floating.h"
#include "globals.h"
#include "menubar.h"
#include "msgboxes.h"

#include <Common/log.h>
#include <platform/msgbus.h>

#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

ClearMenu::ClearMenu(QWidget* parent) : QWidget(parent)
{
    m_texts[0] = QStringLiteral("清除本端批注");
    m_texts[1] = QStringLiteral("清除所有人批注");
    setFixedSize(scale(142), scale(90));
    setWindowFlags(parent ? Qt::FramelessWindowHint : (Qt::FramelessWindowHint | Qt::Tool));
    if (!parent)
        setAttribute(Qt::WA_TranslucentBackground);
    int y = scale(8);
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(m_texts[i], this);
        label->setFixedSize(width() - scale(12), scale(34));
        label->setStyleSheet(QStringLiteral("QLabel:hover{background-color:#F5F5F5;}\nQLabel{background-color:#FFFFFF; "
                                            "border:0px;font-family: \"Microsoft Yahei\"; font-size:%1px; "
                                            "color:#2C3037;padding-left:%2px; padding-top:%3px; padding-bottom:%4px;}\n")
                                 .arg(scale(14))
                                 .arg(scale(16))
                                 .arg(scale(6))
                                 .arg(scale(8)));
        // Row 0 carries 1 and row 1 carries 0, so the type is not the row number; m_texts and
        // m_types must keep the same order.
        label->setProperty("clearType", m_types[i]);
        label->move((width() - label->width()) / 2, y);
        label->installEventFilter(this);
        y += label->height();
        m_entries[i] = label;
    }
    const QPixmap background(QStringLiteral(":/assets/形状结合.png"));
    if (!background.isNull()) {
        m_background = background.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The mask cuts the widget to the picture's opaque shape. It relies on the fixed size set
        // above, as the picture is first scaled to size().
        setMask(m_background.mask());
    }
}

bool ClearMenu::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    hide();
    const int type = label->property("clearType").toInt();
    const QString question = QStringLiteral("是否要%1？").arg(label->text());
    if (Globals::IsTVVersion()) {
        if (ConfirmByMsgBox(parentWidget(), question))
            Q_EMIT sgClearContent(type);
    } else {
        // The answer comes through a callback, with 1 as the confirming result. The lambda holds
        // this, so the menu must still exist when the box is answered.
        ShowSharedMsgBox(QStringLiteral("提示"), question,
                         [this, type](int result, void*) {
                             if (result == 1)
                                 Q_EMIT sgClearContent(type);
                         },
                         parentWidget(), QStringLiteral("确定"), QStringLiteral("取消"));
    }
    return true;
}

void ClearMenu::paintEvent(QPaintEvent*)
{
    if (m_background.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
}

DraggableWgt::DraggableWgt(QWidget* parent) : QToolButton(parent), m_defLeft(scale(42)), m_defTop(scale(955))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setGeometry(m_defLeft, m_defTop, scale(72), scale(72));
    setContentsMargins(0, 0, 0, 0);
    Util::Log::Info(L"DraggableWgt::DraggableWgt", L"m_defLeft=%d, m_defTop=%d", m_defLeft, m_defTop);
    setIcon(QIcon(QStringLiteral(":/assets/编辑.png")));
    setIconSize(QSize(scale(38), scale(38)));
    // arg() fills the lowest-numbered marker first, so the values go by number, not by place in
    // the text: radius 8, shadow 5 and 12, border 1, each scaled.
    setStyleSheet(QStringLiteral("\t\tQToolButton\t\t{\t\t\tbackground: #FFFFFF; \t\t\tborder: %4px solid #D8D8D8; "
                                 "\t\t\tbox-shadow: 0 %2px %3px 0 rgba(105, 105, 105, 0.11); \t\t\tborder-radius: %1px; "
                                 "\t\t}\t")
                      .arg(scale(8))
                      .arg(scale(5))
                      .arg(scale(12))
                      .arg(scale(1)));
}

void DraggableWgt::setMenubar(QWidget* menubar)
{
    m_menubar = menubar;
    Util::Log::Info(L"DraggableWgt::setMenubar", L"menubarWnd=0x%08llx",
                    static_cast<unsigned long long>(menubar ? menubar->winId() : 0));
}

void DraggableWgt::setBounds(int left, int top, int right, int bottom)
{
    if (parentWidget()) {
        left = 0;
        top = 0;
        right = parentWidget()->width();
        bottom = parentWidget()->height();
    }
    m_bounds[0] = left;
    m_bounds[1] = top;
    m_bounds[2] = right;
    m_bounds[3] = bottom;
    // At scale 1, without a parent and with bounds 1920, 0, 3840, 1080, the button is 72 high: top
    // is 1080 - 72 - 40 = 968 and left is 1920 + 42 = 1962. The move happens even after a drag by
    // the user.
    m_defTop = bottom - height() - 40;
    move(left + m_defLeft, m_defTop);
    Util::Log::Info(L"DraggableWgt::setBounds", L"bound rect(%d, %d, %d, %d), move(%d, %d), m_defTop=%d", left, top,
                    right, bottom, left + m_defLeft, m_defTop, m_defTop);
}

void DraggableWgt::fixPos()
{
    // Until setBounds runs, the bounds are four zeros, an empty range that leaves the button where
    // it is when no window is followed.
    kowb::ConfineFloating(this, m_bounds, L"DraggableWgt::fixPos");
}

void DraggableWgt::move2CurScreen()
{
    const KoBoardStartParm& start = Globals::GetStartParam();
    uint64_t reference = reinterpret_cast<uint64_t>(kowb::UnderlayWindow(start));
    if (!IsWindow(kowb::UnderlayWindow(start)))
        reference = Globals::GetCanvasWnd();
    QScreen* s = Globals::GetScreenByWindow(reference);
    if (!s)
        return;
    // right() and bottom() are the last pixels inside. For an available area of 1920 x 1040 at the
    // origin and a 72 x 72 button, x = 1919 / 2 - 36 = 923 and y = 1039 - 72 = 967.
    const QRect a = s->availableGeometry();
    const int x = (a.left() + a.right()) / 2 - width() / 2;
    const int y = a.bottom() - height();
    move(x, y);
    Util::Log::Info(L"DraggableWgt::move2CurScreen", L"move to (%d, %d)", x, y);
}

void DraggableWgt::autoPlace()
{
    if (m_movedByUser)
        return;
    if (Globals::HasUnderlayWindow())
        move2CurScreen();
}

// None of the three mouse handlers calls QToolButton's, so its own clicked(bool) stays silent for
// the mouse; the click is the argument-free signal emitted on release.
void DraggableWgt::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_drag.press(event->globalPos());
}

void DraggableWgt::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint d = m_drag.step(event->globalPos());
    if (d.isNull())
        return;
    move(pos() + d);
    // m_movedByUser is never reset and stops autoPlace; m_dragged lasts for one press and keeps
    // its release from counting as a click.
    m_movedByUser = 1;
    m_dragged = true;
}

void DraggableWgt::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_drag.pressed = false;
    if (m_dragged)
        fixPos();
    else
        Q_EMIT clicked();
    m_dragged = false;
}
