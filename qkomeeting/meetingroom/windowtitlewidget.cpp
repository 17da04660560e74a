/*
 * Draws the meeting room's title bar and keeps its duration and network icon current. BuildForm
 * creates the child widgets, then two timers do the running work: one recomputes the duration, the
 * other shows a lost connection and asks for the network level. Button clicks do not change the
 * room window here but go out as signals. The meeting's start tick lives in QGlobalData, so a
 * title bar created later continues the same count. The window-state flags, the button icons and
 * the frame's style belong together and are set by the three state methods.
 */
#include "windowtitlewidget.h"

#include "common/utility.h"
#include "loginwidgets.h"
#include "popnetinfodlg.h"
#include "qglobaldata.h"
#include "toolbarbutton.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <platform/time.h>

#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

#include <atomic>

namespace {

// Kept as one constant because the maximized and full-screen states remove exactly this text from
// the style sheet.
const QString kRoundTop = QStringLiteral("#frame{border-top-left-radius:10px;border-top-right-radius:10px;}");

// One query time for the whole process: several title bars ask one engine.
std::atomic<int64_t> g_lastNetQuery{0};

// The object name does real work: connectSlotsByName ties pushButtonClose to
// on_pushButtonClose_clicked, and Button() searches by it.
QPushButton* MakeButton(QWidget* parent, const char* name, QSize size, const QString& icon = QString())
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(size);
    if (!icon.isEmpty())
        b->setIcon(QIcon(icon));
    return b;
}

} // namespace

WindowTitleWidget::WindowTitleWidget(QWidget* parent)
    : QWidget(parent)
{
    // The order matters: the form must exist before it is styled, and SetNormalStateIcons copies
    // this widget's style sheet into the frame, so the theme is set before it.
    BuildForm();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/windowtitlewgt.qss"));
    SetNormalStateIcons();
    // The frame is watched for double clicks, the signal button also for the cursor entering it.
    for (QWidget* w : {static_cast<QWidget*>(m_frame), static_cast<QWidget*>(m_btnSignal)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    // Has to follow SetNormalStateIcons, which sets the frame's style sheet and would overwrite
    // this one.
    if (CGlobal::Instance().IsWin7())
        m_frame->setStyleSheet(QStringLiteral("#frame{background:#2A2E36;border-radius:0px;}"));
    m_pTimer = new QTimer;
    connect(m_pTimer, &QTimer::timeout, this, &WindowTitleWidget::slotTimeout);
    m_pTimer->start(500);
    m_pSignalTimer = new QTimer;
    connect(m_pSignalTimer, &QTimer::timeout, this, &WindowTitleWidget::slotSignalTimeout);
    // One millisecond more than the limit in UpdateNetStatus, which turns away a query 800 ms or
    // less after the last; at 800 a punctual tick would be refused.
    m_pSignalTimer->start(801);
    if (IsNewSkin()) {
        m_btnLogo->hide();
        m_labelMeetingNum->move(20, m_labelMeetingNum->y());
    }
    m_pLoading = new LoadingWgt(this);
    // The loading widget stands in for the hidden signal button while the connection is lost, so
    // it is watched as well and hovering still opens the network popup.
    m_pLoading->installEventFilter(this);
    m_pLoading->hide();
    m_hboxButtons->insertWidget(0, m_pLoading);
    m_pPopNetInfo = new PopNetInfoDlg(this);
    m_pPopNetInfo->hide();
    connect(m_pPopNetInfo, &PopNetInfoDlg::sigBtnQosMonitorCliked, this, &WindowTitleWidget::sigBtnQosMonitorClicked);
}

WindowTitleWidget::~WindowTitleWidget()
{
    // Both timers were created without a parent, so Qt does not delete them with the widget.
    m_pTimer->stop();
    delete m_pTimer;
    m_pSignalTimer->stop();
    delete m_pSignalTimer;
}

void WindowTitleWidget::BuildForm()
{
    setObjectName(QStringLiteral("WindowTitleWidget"));
    setWindowTitle(QStringLiteral("Form"));
    setMinimumSize(150, 35);
    setMaximumSize(11111, 11111111);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_frame->setMinimumHeight(35);
    auto* row = new QHBoxLayout(m_frame);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(12, 0, 0, 0);
    m_btnLogo = MakeButton(m_frame, "pushButtonLogo", QSize(24, 24));
    m_labelMeetingNum = new QLabel(QStringLiteral("会议号：234567876"), m_frame);
    m_labelMeetingNum->setObjectName(QStringLiteral("labelMeetingNum"));
    m_labelMeetingNum->setMinimumSize(20, 20);
    // Group names and themes are typed by people.
    m_labelMeetingNum->setTextFormat(Qt::PlainText);
    m_labelDuration = new QLabel(QStringLiteral("00:00:00"), m_frame);
    m_labelDuration->setObjectName(QStringLiteral("labelMeetingDuration"));
    m_labelDuration->setAlignment(Qt::AlignCenter);
    m_labelDuration->setMinimumSize(72, 24);
    m_btnSignal = MakeButton(m_frame, "pushButtonSignal", QSize(28, 28), NetLevelIcon(5));
    m_btnSignal->setIconSize(QSize(18, 15));
    m_qstrSignalIcon = NetLevelIcon(5);
    auto* frameBtn = new QFrame(m_frame);
    frameBtn->setObjectName(QStringLiteral("frameBtn"));
    frameBtn->setFixedHeight(35);
    m_hboxButtons = new QHBoxLayout(frameBtn);
    m_hboxButtons->setObjectName(QStringLiteral("hboxLayout"));
    m_hboxButtons->setContentsMargins(m_hboxButtons->contentsMargins().left(), 0, 12, 0);
    m_btnMinimize = MakeButton(frameBtn, "pushButtonMinimize", QSize(16, 16), QStringLiteral(":/Image/login/zuixiao.svg"));
    m_btnMaximize = MakeButton(frameBtn, "pushButtonMaximize", QSize(16, 16));
    m_btnClose = MakeButton(frameBtn, "pushButtonClose", QSize(16, 16), QStringLiteral(":/Image/login/close_16x16.svg"));
    m_hboxButtons->addWidget(m_btnMinimize);
    m_hboxButtons->addWidget(m_btnMaximize);
    m_hboxButtons->addWidget(m_btnClose);
    row->addWidget(m_btnLogo);
    row->addWidget(m_labelMeetingNum);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(m_labelDuration);
    row->addWidget(m_btnSignal);
    row->addWidget(frameBtn);
    // Runs last because it finds the buttons by object name. A renamed button or slot still
    // compiles but no longer connects.
    QMetaObject::connectSlotsByName(this);
}

QPushButton* WindowTitleWidget::Button(const char* objectName) const
{
    // Null when no button has that name.
    return findChild<QPushButton*>(QString::fromLatin1(objectName));
}

QString WindowTitleWidget::MeetingNumberText() const
{
    return m_labelMeetingNum->text();
}

QString WindowTitleWidget::DurationText() const
{
    return m_labelDuration->text();
}

bool WindowTitleWidget::IsDurationShown() const
{
    // isHidden reads the label's own state, so the answer does not depend on the window being on
    // screen.
    return !m_labelDuration->isHidden();
}

void WindowTitleWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The frame is in no layout of this widget, so it has to be resized by hand.
    m_frame->setGeometry(0, 0, width(), height());
}

void WindowTitleWidget::SetMeetingTitle(QString text)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // With a start type other than 0 the passed text is ignored and the meeting theme is shown.
    // Otherwise a group discussion shows the text bare, and a normal meeting puts the number
    // prefix before it.
    if (CGlobal::m_startType != 0)
        m_labelMeetingNum->setText(QString::fromStdString(signal.GetCurrentMeetingTheme()));
    else if (signal.IsInGroupDiscussion())
        m_labelMeetingNum->setText(text);
    else
        m_labelMeetingNum->setText(QStringLiteral("会议号：") + text);
}

void WindowTitleWidget::ToggleMaximized()
{
    // Flag, icons and style are settled before the signals go out, so a slot sees the new state.
    // Only the way back to normal also notifies through QGlobalData.
    m_bMaximized = !m_bMaximized;
    if (m_bMaximized) {
        SetMaximizedStateIcons();
        emit sigMeetingRoomMaximize();
    } else {
        SetNormalStateIcons();
        emit sigMeetingRoomNormal();
        emit QGlobalData::Instance()->sigReiseMeetingRoom(false);
    }
}

void WindowTitleWidget::SetNormalStateIcons()
{
    m_btnMaximize->setIcon(QIcon(QStringLiteral(":/Image/login/zuida.svg")));
    // Built from this widget's sheet, not the frame's current one, so repeated calls do not pile
    // up copies of the rule.
    m_frame->setStyleSheet(styleSheet() + QStringLiteral("\n") + kRoundTop);
    for (QPushButton* b : {m_btnMinimize, m_btnMaximize, m_btnClose})
        b->show();
    // Clearing both flags makes this a way out of full screen too, which is why the buttons hidden
    // there are shown again.
    m_bFullScreen = false;
    m_bMaximized = false;
}

void WindowTitleWidget::SetMaximizedStateIcons()
{
    m_btnMaximize->setIcon(QIcon(QStringLiteral(":/Image/login/zuida_restore.svg")));
    m_frame->setStyleSheet(QString(styleSheet()).remove(kRoundTop));
    for (QPushButton* b : {m_btnMinimize, m_btnMaximize, m_btnClose})
        b->show();
    m_bFullScreen = false;
    m_bMaximized = true;
}

void WindowTitleWidget::SetFullScreenState()
{
    m_frame->setStyleSheet(QString(styleSheet()).remove(kRoundTop));
    for (QPushButton* b : {m_btnMinimize, m_btnMaximize, m_btnClose})
        b->hide();
    // m_bMaximized keeps its value here, unlike in the other two state methods. While
    // m_bFullScreen is set, double clicks do not toggle the size.
    m_bFullScreen = true;
}

void WindowTitleWidget::SetConnectionLost(bool lost)
{
    // Called on each signal tick while a room exists, so repeating the same state must do no harm.
    // Exactly one of the two widgets is left unhidden.
    if (lost) {
        m_btnSignal->hide();
        m_pLoading->show();
        m_pLoading->raise();
    } else {
        m_pLoading->hide();
        m_btnSignal->show();
    }
}

void WindowTitleWidget::RefreshNetInfoPopup()
{
    if (m_pPopNetInfo && m_pPopNetInfo->isVisible())
        m_pPopNetInfo->UpdateNetInfo();
}

QString WindowTitleWidget::FormatDuration(int64_t seconds)
{
    // Hours are not wrapped at a day: 3661 gives "01:01:01" and 360000 gives "100:00:00".
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

QString WindowTitleWidget::NetLevelIcon(int level)
{
    // Any level outside 1 to 5 gets the loading picture, so the path never names a level picture
    // out of range.
    if (level >= 1 && level <= 5)
        return QStringLiteral(":/Image/signal/NetLevel_%1.png").arg(level);
    return QStringLiteral(":/Image/signal/NetLevel_Loading.png");
}

void WindowTitleWidget::slotTimeout()
{
    // 64-bit ticks: a 32-bit count wraps after 49.7 days of uptime.
    const int64_t now = static_cast<int64_t>(GetTickCount64() / 1000);
    QGlobalData* hub = QGlobalData::Instance();
    // A negative tick means the count has not begun, and the first timeout to see it sets the
    // start. If that happens at 5000 s of uptime, then at 5065 s the difference is 65; with 60000
    // ms already in m_i64FreeMeetingElapsed the label shows 125 s, "00:02:05".
    if (hub->m_i64FreeMeetingTick < 0)
        hub->m_i64FreeMeetingTick = now * 1000;
    // Updated before the discussion branch, so the meeting's own count runs on during a group
    // discussion.
    m_iElapsedSeconds = now - hub->m_i64FreeMeetingTick / 1000;
    if (!CKoSignalHelper::GetInstance().IsInGroupDiscussion()) {
        m_labelDuration->setText(FormatDuration(hub->m_i64FreeMeetingElapsed / 1000 + m_iElapsedSeconds));
        m_labelDuration->show();
        return;
    }
    CGlobal& g = CGlobal::Instance();
    int64_t shown = 0;
    // For both remaining counters a positive value is shown, zero hides the label, and a negative
    // one passes to the next source. With -1 and 90 the label reads "00:01:30"; with both negative
    // it shows m_iDiscussSeconds.
    if (g.m_iDiscussRemainSeconds > 0) {
        shown = g.m_iDiscussRemainSeconds;
    } else if (g.m_iDiscussRemainSeconds == 0) {
        m_labelDuration->hide();
        return;
    } else if (g.m_iDiscussSecondRemainSeconds > 0) {
        shown = g.m_iDiscussSecondRemainSeconds;
    } else if (g.m_iDiscussSecondRemainSeconds == 0) {
        m_labelDuration->hide();
        return;
    } else {
        shown = g.m_iDiscussSeconds;
    }
    m_labelDuration->setText(FormatDuration(shown));
    m_labelDuration->show();
}

void WindowTitleWidget::slotSignalTimeout()
{
    // Without a current room the icon and the loading state stay as they are.
    if (!CurrentMeetingRoomWidget())
        return;
    SetConnectionLost(IsRoomRtcConnectionLost());
    UpdateNetStatus();
}

void WindowTitleWidget::UpdateNetStatus()
{
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // The time is shared by all title bars, so a query from one makes the others skip theirs for
    // the next 800 ms.
    if (now - g_lastNetQuery.load() <= 800)
        return;
    const int level = CKoRTCHelper::GetInstance().GetNetLevelStatus();
    // Stored before the level is judged, so a query that brings nothing new also counts against
    // the limit.
    g_lastNetQuery = now;
    // Level 0 keeps the last icon, and an unchanged level avoids loading the same picture again.
    if (level == 0 || level == m_iLastNetLevel)
        return;
    m_iLastNetLevel = level;
    qDebug() << "[APP]UpdateNetStatus, level:" << level;
    m_qstrSignalIcon = NetLevelIcon(level);
    m_btnSignal->setIcon(QIcon(m_qstrSignalIcon));
}

void WindowTitleWidget::on_pushButtonClose_clicked()
{
    qDebug() << "[APP]on_pushButtonClose_clicked";
    emit sigMeetingClose();
}

void WindowTitleWidget::on_pushButtonMaximize_clicked()
{
    ToggleMaximized();
}

void WindowTitleWidget::on_pushButtonMinimize_clicked()
{
    emit sigMeetingRoomMinimize();
}

void WindowTitleWidget::on_pushButtonSignal_clicked()
{
    qDebug() << "on_pushButtonSignal_clicked";
    if (!m_pPopNetInfo)
        return;
    const QPoint g = mapToGlobal(QPoint(0, 0));
    // The button's geometry is relative to its parent, so it is translated into this widget's
    // coordinates before the global offset is added.
    const QRect r = m_btnSignal->geometry().translated(m_btnSignal->parentWidget()->mapTo(this, QPoint(0, 0)));
    const int w = m_pPopNetInfo->width();
    // In full screen the popup's right edge lies 32 px right of the button's; otherwise it is
    // centred under the button and moved 10 px left. With g.x 100, r.x 600, button width 28 and
    // popup width 300, x is 460 in full screen and 554 otherwise.
    const int x = m_bFullScreen ? g.x() + r.x() + r.width() - w + 32 : g.x() + r.x() + r.width() / 2 - w / 2 - 10;
    m_pPopNetInfo->move(x, g.y() + r.y() + r.height());
    m_pPopNetInfo->ShowDlg();
}

void WindowTitleWidget::onClickMacBtn(int iBtnType, QPushButton*)
{
    // Calls the same slots as the bar's own buttons, so both routes behave alike; other codes do
    // nothing.
    switch (iBtnType) {
    case 0: on_pushButtonClose_clicked(); break;
    case 1: on_pushButtonMinimize_clicked(); break;
    case 2: on_pushButtonMaximize_clicked(); break;
    default: break;
    }
}

bool WindowTitleWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && !m_bFullScreen) {
        ToggleMaximized();
    } else if (event->type() == QEvent::Enter && (watched == m_btnSignal || watched == m_pLoading)) {
        auto* w = static_cast<QWidget*>(watched);
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        // The real cursor position is compared with the widget's screen rectangle, so an Enter
        // event alone does not open the popup. One that is already open is not moved or shown
        // again.
        if (global.contains(QCursor::pos()) && m_pPopNetInfo && m_pPopNetInfo->isHidden())
            on_pushButtonSignal_clicked();
    }
    // The base filter returns false, so the watched widgets still receive these events.
    return QWidget::eventFilter(watched, event);
}
