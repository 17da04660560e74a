/*
 * Builds the panel frame in code, nested from the outer frame through title bar and content area
 * down to the holder of the hosted widget, and sizes that chain by hand on each resize. Button
 * clicks reach the private slots through the widgets' object names; the float and close slots shut
 * the popup and then emit a signal, so the owner does the actual floating or closing. The second
 * class paints the background of the panel container, whose corners depend on whether it is
 * docked.
 */
#include "resizeablewindowwidget.h"

#include "roomcontrolsresources.h"
#include "common/utility.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {
// The object name is what connectSlotsByName matches, so a button renamed here without its slot
// loses its click handler.
template <typename T>
T* Make(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}
} // namespace

ResizeableWindowWidget::ResizeableWindowWidget(QWidget* parent)
    : QWidget(parent)
{
    InitRoomControlsResources();
    setObjectName(QStringLiteral("ResizeableWindowWidget"));
    resize(400, 305);
    auto* gridLayout_2 = new QGridLayout(this);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(0);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    frame = Make<QFrame>(this, "frame");
    frame->setFrameShape(QFrame::NoFrame);
    frame->setLineWidth(0);
    frame->setAutoFillBackground(true);
    gridLayout_2->addWidget(frame, 0, 0);

    auto* verticalLayout = new QVBoxLayout(frame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widgetTitle = Make<QWidget>(frame, "widgetTitle");
    widgetTitle->setFixedHeight(46);
    labelTitle = Make<QLabel>(widgetTitle, "labelTitle");
    labelTitle->setGeometry(16, 11, 200, 22);
    labelTitle->setText(QStringLiteral("窗口标题"));
    pushButtonTitleClose = Make<QPushButton>(widgetTitle, "pushButtonTitleClose");
    pushButtonTitleClose->setGeometry(364, 13, 20, 20);
    pushButtonDrop = Make<QPushButton>(widgetTitle, "pushButtonDrop");
    pushButtonDrop->setGeometry(334, 12, 22, 22);
    pushButtonDrop->setIcon(QIcon(QStringLiteral(":/Image/video/youcexiala_2x.png")));
    pushButtonDrop->setIconSize(QSize(12, 12));
    verticalLayout->addWidget(widgetTitle);

    frameContent = Make<QFrame>(frame, "frameContent");
    frameContent->setFrameShape(QFrame::StyledPanel);
    frameContent->setLineWidth(0);
    verticalLayout->addWidget(frameContent);
    framePopup = Make<QFrame>(frameContent, "framePopup");
    framePopup->setGeometry(0, 0, 80, 79);
    framePopup->setAutoFillBackground(true);
    pushButtonClose = Make<QPushButton>(framePopup, "pushButtonClose");
    pushButtonClose->setGeometry(0, 8, 80, 32);
    pushButtonClose->setText(QStringLiteral("关闭"));
    pushButtonFloat = Make<QPushButton>(framePopup, "pushButtonFloat");
    pushButtonFloat->setGeometry(0, 40, 80, 32);
    pushButtonFloat->setText(QStringLiteral("弹出"));
    frameAttendee = Make<QFrame>(frameContent, "frameAttendee");
    frameAttendee->setFrameShape(QFrame::StyledPanel);
    frameAttendee->setFrameShadow(QFrame::Raised);
    auto* gridLayout_3 = new QGridLayout(frameAttendee);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setSpacing(0);
    gridLayout_3->setContentsMargins(0, 0, 0, 0);
    auto* verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    widgetNameCircleList = Make<QWidget>(frameAttendee, "widgetNameCircleList");
    verticalLayout_2->addWidget(widgetNameCircleList, 1);
    gridLayout_3->addLayout(verticalLayout_2, 0, 0);
    framePopup->raise();
    // Has to run after the children exist and have their names: it looks them up below this widget
    // and ties, for example, clicked() of pushButtonDrop to on_pushButtonDrop_clicked. A button
    // made after this call would stay unconnected.
    QMetaObject::connectSlotsByName(this);

    SetThemeStyleSheet(this, QStringLiteral(":/qss/resizeablewindowwidget.qss"));
    setAttribute(Qt::WA_TranslucentBackground);
    widgetTitle->hide();
    // Hiding alone would not do, as the sums here and in resizeEvent read widgetTitle->height()
    // even for a hidden bar. With 0 the popup stands at y = 0 + 1 = 1; with the 46 set above it
    // would stand at 47.
    widgetTitle->setFixedHeight(0);
    framePopup->move(width() - framePopup->width() - 1, widgetTitle->height() + 1);
    SetThemeStyleSheet(framePopup, QStringLiteral(":/qss/meetingroom/resizeable_popup.qss"));
    // A child that was never hidden explicitly appears together with its parent, so the popup is
    // closed before the first show.
    HidePopup();
}

void ResizeableWindowWidget::SetTitle(const QString& text)
{
    labelTitle->setText(text);
}

void ResizeableWindowWidget::SetTopStyle()
{
    SetCssProperty(frame, QStringLiteral("top"));
}

// The holder becomes the Qt parent and deletes the widget with itself. The pointer kept here is a
// plain one that resizeEvent reads, so whoever deletes the content earlier has to pass null first.
// Null just drops the pointer and moves nothing.
void ResizeableWindowWidget::SetContentWidget(QWidget* widget)
{
    m_pContent = widget;
    if (!widget)
        return;
    widget->setParent(widgetNameCircleList);
    widget->move(0, 0);
    widget->resize(widgetNameCircleList->size());
    // setParent hides a widget, so it must be shown again.
    widget->show();
}

void ResizeableWindowWidget::ShowPopup()
{
    framePopup->show();
    framePopup->raise();
    SetCssProperty(pushButtonDrop, QStringLiteral("active"));
}

void ResizeableWindowWidget::HidePopup()
{
    framePopup->hide();
    ClearCssProperty(pushButtonDrop);
}

// Toggles the popup. An open one is closed; a closed one is first placed against the whole
// widget's right edge: at a width of 400 and a popup width of 80, x = 400 - 12 - 80 = 308.
void ResizeableWindowWidget::on_pushButtonDrop_clicked()
{
    qDebug() << "[APP]ResizeableWindowWidget popup style:" << m_iPopupStyle;
    if (m_iPopupStyle == 4)
        return;
    if (framePopup->isVisible()) {
        framePopup->hide();
        ClearCssProperty(pushButtonDrop);
        return;
    }
    // Moves the popup out of frameContent, so that the position below counts from this widget's
    // corner. The change of parent also hides it, which is why ShowPopup comes last.
    framePopup->setParent(this);
    framePopup->move(width() - 12 - framePopup->width(), 36);
    framePopup->raise();
    framePopup->activateWindow();
    ShowPopup();
}

void ResizeableWindowWidget::on_pushButtonFloat_clicked()
{
    // The popup is closed before the signal, so a directly connected slot that moves or hides the
    // frame finds it already shut.
    HidePopup();
    emit floatAttendee();
}

void ResizeableWindowWidget::on_pushButtonClose_clicked()
{
    HidePopup();
    emit pushClose();
}

void ResizeableWindowWidget::on_pushButtonTitleClose_clicked()
{
    on_pushButtonClose_clicked();
}

// Sizes go from the outside in, because each step reads the size set by the one before. At 400 x
// 305 with the title collapsed, frameContent gets 398 x 303, and so do frameAttendee, the holder
// and the content, which is in no layout and would otherwise keep its old size.
void ResizeableWindowWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int top = widgetTitle->height() + 1;
    framePopup->move(width() - framePopup->width() - 5, top);
    frame->resize(event->size());
    frameContent->resize(frame->width() - 2, frame->height() - widgetTitle->height() - 2);
    frameAttendee->resize(frameContent->size());
    widgetNameCircleList->resize(frameAttendee->size());
    if (m_pContent)
        m_pContent->resize(frameContent->size());
}

// Qt sends show and hide events for a change of an ancestor too, for example when a stacked page
// is switched. visibleSignal therefore tells of real visibility on screen, not just of calls to
// show() or hide() on this widget.
void ResizeableWindowWidget::showEvent(QShowEvent* event)
{
    emit visibleSignal(true);
    QWidget::showEvent(event);
}

void ResizeableWindowWidget::hideEvent(QHideEvent* event)
{
    emit visibleSignal(false);
    QWidget::hideEvent(event);
}

// ---- the attendee-and-chat container ------------------------------------

MeetingRoomDialog_WidgetAttendeeAndChat::MeetingRoomDialog_WidgetAttendeeAndChat(QWidget* parent)
    : QWidget(parent)
    , m_colour(GetWidgetBkColor())
{
    setAttribute(Qt::WA_TranslucentBackground);
}

// The two low bits are set for Qt::Window and Qt::Dialog and clear for a plain child widget. A
// change of flags hides the widget, so the caller has to show it again.
void MeetingRoomDialog_WidgetAttendeeAndChat::SetPanelWindowFlags(Qt::WindowFlags flags)
{
    m_bFloating = (flags & 0x3) != 0;
    setWindowFlags(flags);
}

void MeetingRoomDialog_WidgetAttendeeAndChat::SetBorderColor(QColor colour)
{
    m_colour = colour;
    update();
}

// Fills the whole panel with the one colour and no outline. The translucent background set in the
// constructor leaves the area outside the rounded corners see-through.
void MeetingRoomDialog_WidgetAttendeeAndChat::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    const int w = width();
    const int h = height();
    painter.drawRoundedRect(rect(), 8, 8);
    // Squares the two left corners of a child widget by painting over them.
    if ((windowFlags() & 0x3) == 0)
        painter.drawRect(0, 0, w / 2, h);
    // The top strip squares the upper right corner as well. Docked at 300 x 600, the left 150 px
    // and the top 50 px are painted over, which leaves just the lower right corner round.
    if (!m_bFloating)
        painter.drawRect(0, 0, w, 50);
}
