/*
 * Shows a small pop-up card with the connection state, the delay and the loss in both directions.
 * Each show runs UpdateNetInfo, which first asks the meeting room whether its media connection is
 * lost and otherwise takes the figures from the hub's m_stNetStats. The two buttons pass their
 * request on by signal and hide the card, which also hides itself once another window becomes
 * active.
 */
#include "popnetinfodlg.h"

#include "common/utility.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toolbarbutton.h"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <type_traits>

bool IsRoomRtcConnectionLost()
{
    // Asked by name: the room answers once it tracks its media connection.
    QWidget* room = CurrentMeetingRoomWidget();
    // Stays false when there is no room or the room has no invokable method of that name, so both
    // cases count as not lost.
    bool lost = false;
    if (room)
        QMetaObject::invokeMethod(room, "IsRtcConnectionLost", Qt::DirectConnection, Q_RETURN_ARG(bool, lost));
    return lost;
}

namespace {

// Creates a child with its name and geometry. The compile-time branch is needed because QWidget
// and QFrame have no setText; text is applied to labels and push buttons.
template <typename T>
T* Make(QWidget* parent, const char* name, QRect geometry, const QString& text = QString())
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    if constexpr (std::is_base_of<QLabel, T>::value || std::is_base_of<QPushButton, T>::value)
        w->setText(text);
    else
        Q_UNUSED(text);
    return w;
}

} // namespace

PopNetInfoDlg::PopNetInfoDlg(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PopNetInfoDlgClass"));
    resize(200, 195);
    setWindowTitle(QStringLiteral("PopNetInfoDlg"));
    m_widget = Make<QWidget>(this, "widget", {0, 0, 200, 195});
    m_lbTitle = Make<QLabel>(m_widget, "lbTitle", {18, 18, 161, 16}, QStringLiteral("网络连接正常"));
    Make<QLabel>(m_widget, "label_2", {18, 56, 41, 16}, QStringLiteral("延迟"));
    m_lbDelay = Make<QLabel>(m_widget, "lbDelay", {131, 56, 51, 20}, QStringLiteral("50 ms"));
    m_lbDelay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Make<QLabel>(m_widget, "label_5", {18, 91, 41, 16}, QStringLiteral("丢包率"));
    Make<QPushButton>(m_widget, "btnUp", {140, 92, 16, 16})->setFlat(true);
    m_lbUp = Make<QLabel>(m_widget, "lbUp", {160, 90, 35, 20}, QStringLiteral("0.0%"));
    m_lbUp->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Make<QPushButton>(m_widget, "btnDown", {140, 120, 16, 16})->setFlat(true);
    m_lbDown = Make<QLabel>(m_widget, "lbDown", {160, 118, 35, 20}, QStringLiteral("0.0%"));
    m_lbDown->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Make<QLabel>(m_widget, "lbDownload", {123, 120, 20, 20});
    auto* line = Make<QFrame>(m_widget, "line", {0, 154, 200, 1});
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* line2 = Make<QFrame>(m_widget, "line_2", {100, 155, 1, 40});
    line2->setFrameShape(QFrame::VLine);
    line2->setFrameShadow(QFrame::Sunken);
    Make<QPushButton>(m_widget, "btnNetDetect", {22, 165, 56, 20}, QStringLiteral("网络检测"))->setFlat(true);
    Make<QPushButton>(m_widget, "btnQosMonitor", {122, 165, 56, 20}, QStringLiteral("会议质量"))->setFlat(true);
    // Finds the buttons by the object names given above, so it has to follow their creation.
    QMetaObject::connectSlotsByName(this);

    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/PopNetInfoDlg.qss"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    QGlobalFunc::AddShadowFrame(this, m_widget, 8, false, false);
    // The card filters its own events, which is how eventFilter gets to see its activation
    // changes.
    installEventFilter(this);
}

// Activation matters here: the card hides on an activation change, so it has to become the active
// window first.
void PopNetInfoDlg::ShowDlg()
{
    show();
    raise();
    activateWindow();
}

void PopNetInfoDlg::UpdateNetInfo()
{
    if (IsRoomRtcConnectionLost()) {
        m_lbTitle->setText(QStringLiteral("网络断开，正在重连"));
        m_lbDelay->setText(QStringLiteral("-"));
        // Shifts the delay label 16 px left for the dash, from 131 to 115; the normal path below
        // moves it back.
        m_lbDelay->move(115, 56);
        m_lbUp->setText(QStringLiteral("-"));
        m_lbDown->setText(QStringLiteral("-"));
        return;
    }
    m_lbDelay->move(131, 56);
    const stNetStats& stats = QGlobalData::Instance()->m_stNetStats;
    // As used here, entry 0 is non-zero while connected, 1 is the delay in ms, and 4 and 5 are the
    // up and down loss in percent. A 3 in entry 4 shows as "3%".
    m_lbTitle->setText(stats.values[0] != 0 ? QStringLiteral("网络连接正常") : QStringLiteral("网络连接断开"));
    m_lbDelay->setText(QString::number(stats.values[1]) + QStringLiteral(" ms"));
    m_lbUp->setText(QString::number(stats.values[4]) + QStringLiteral("%"));
    m_lbDown->setText(QString::number(stats.values[5]) + QStringLiteral("%"));
}

void PopNetInfoDlg::on_btnQosMonitor_clicked()
{
    emit sigBtnQosMonitorCliked();
    hide();
}

void PopNetInfoDlg::on_btnNetDetect_clicked()
{
    // The signal goes out 100 ms after the click, when the card is already hidden. The cursor
    // position is read at that moment, not at the click, and nothing is emitted if the card is
    // destroyed before then.
    QTimer::singleShot(100, this, [this] { emit QGlobalData::Instance()->sigNetCheck(this, QCursor::pos()); });
    hide();
}

// Gaining activation raises the same event, but then the active window is this card and it stays.
// The base result is returned, so the event still reaches the widget.
bool PopNetInfoDlg::eventFilter(QObject* obj, QEvent* event)
{
    // A click anywhere else takes the activation away: the card goes.
    if (obj && event->type() == QEvent::ActivationChange && QApplication::activeWindow() != this)
        hide();
    return QWidget::eventFilter(obj, event);
}

void PopNetInfoDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateNetInfo();
}
