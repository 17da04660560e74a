/*
 * Builds one 620 px wide row for a planned meeting and turns its clicks into actions. The
 * constructor lays out an optional day title above the time, theme and button; the setters fill
 * it, and showEvent writes the time line from the stored start, end and number, so SetMeetingInfo
 * has to come before the row is shown. A click on the button goes through on_actionButton_clicked
 * to StartMeeting or EnterMeeting, which hand the stored values to MeetingController. A click
 * elsewhere on the row emits a signal with the appointment id. The click clocks are shared by all
 * rows.
 */
#include "mainuimeetingplannedwgt.h"

#include "commonresources.h"
#include "mainuiformparts.h"
#include "meetingcontroller.h"
#include "qglobalfunc.h"
#include "toast.h"

#include <KoMeetingApi/KoMeetingApi.h>

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Process-wide click clocks; invalid until the first click.
QElapsedTimer& ActionClock()
{
    static QElapsedTimer clock;
    return clock;
}

QElapsedTimer& JoinClock()
{
    // Separate from ActionClock: EnterMeeting is public and can be called without the button, so
    // it has its own limit, and a join by button has to pass both clocks.
    static QElapsedTimer clock;
    return clock;
}

// True when `limitMs` passed since the clock's last start (or it never
// started); the clock then starts again.
bool TakeClick(QElapsedTimer& clock, qint64 limitMs)
{
    // A refused click leaves the clock running from the last accepted one. With a limit of 3000,
    // clicks at 0, 2000 and 3100 ms are accepted, refused and accepted.
    if (clock.isValid() && clock.elapsed() < limitMs)
        return false;
    clock.start();
    return true;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setText(text);
    // Plain text keeps a theme that contains markup from being rendered as rich text, which a
    // QLabel would otherwise guess from the content.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Takes the spaces out of the number that SetMeetingInfo stored in formatted form, for the calls
// to the controller.
QString RoomNumber(const std::string& grouped)
{
    return QString::fromStdString(grouped).remove(QLatin1Char(' '));
}

} // namespace

MainUiMeetingPlannedWgt::MainUiMeetingPlannedWgt(QWidget* parent, int iAppointID) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUiMeetingPlannedWgt"));
    resize(620, 126);
    setFixedWidth(620);
    setStyleSheet(QStringLiteral("border-radius:8px;"));
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    wgtTitleDate = new QWidget(this);
    wgtTitleDate->setObjectName(QStringLiteral("wgtTitleDate"));
    wgtTitleDate->setFixedSize(620, 60);
    lbTitleDay = MakeLabel(wgtTitleDate, "lbTitleDay", QRect(16, 34, 31, 16), QStringLiteral("今天"));
    lbTitleDate = MakeLabel(wgtTitleDate, "lbTitleDate", QRect(54, 34, 81, 16), QStringLiteral("| 6月12日"));
    lbTitleDate->setStyleSheet(
        QStringLiteral("font-size:14px;color:#5A5F6A;font-weight:400;font-family:\"微软雅黑\";"));
    line = new QFrame(wgtTitleDate);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(20, 11, 591, 1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("background: #F5F5F5;"));
    verticalLayout->addWidget(wgtTitleDate);

    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setMinimumSize(620, 64);
    widget->setMaximumWidth(620);
    widget->setAttribute(Qt::WA_StyledBackground);
    auto* horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setSpacing(0);
    // The side margins and the three fixed widths fill the row exactly: 16 + 450 + 62 + 80 + 12 =
    // 620, so widening one part means narrowing another.
    horizontalLayout->setContentsMargins(16, 6, 12, 6);
    infoWidget = new QWidget(widget);
    infoWidget->setObjectName(QStringLiteral("infoWidget"));
    infoWidget->setFixedWidth(450);
    infoWidget->setMinimumHeight(50);
    infoWidget->setMaximumHeight(100);
    dateTimeLabel = MakeLabel(infoWidget, "dateTimeLabel", QRect(0, 0, 160, 16), QStringLiteral("日期"));
    dateTimeLabel->setStyleSheet(QStringLiteral(
        "font-size:14px;color:#83878F;font-weight:400;line-height:14px;font-family:\"微软雅黑\";"));
    titleLabel = MakeLabel(infoWidget, "titleLabel", QRect(0, 28, 450, 21), QStringLiteral("主题"));
    titleLabel->setMinimumWidth(450);
    pbCycleMeet = new QPushButton(infoWidget);
    pbCycleMeet->setObjectName(QStringLiteral("pbCycleMeet"));
    pbCycleMeet->setGeometry(240, 4, 46, 18);
    pbCycleMeet->setFlat(true);
    middleWidget = new QWidget(widget);
    middleWidget->setObjectName(QStringLiteral("middleWidget"));
    middleWidget->setFixedWidth(62);
    middleWidget->setMinimumHeight(50);
    middleWidget->setMaximumHeight(100);
    actionWidget = new QWidget(widget);
    actionWidget->setObjectName(QStringLiteral("actionWidget"));
    actionWidget->setFixedWidth(80);
    actionWidget->setMinimumHeight(50);
    actionWidget->setMaximumHeight(100);
    actionButton = new QPushButton(actionWidget);
    actionButton->setObjectName(QStringLiteral("actionButton"));
    actionButton->setGeometry(20, 10, 60, 32);
    actionButton->setFixedSize(60, 32);
    actionButton->setText(tr("开始"));
    actionButton->setStyleSheet(QStringLiteral("background:#5998FF;border-radius:6px;width:60px;height:32px;"
                                               "font-family:\"微软雅黑\";font-size:14px;color:#FFFFFF;"));
    horizontalLayout->addWidget(infoWidget);
    horizontalLayout->addWidget(middleWidget);
    horizontalLayout->addWidget(actionWidget);
    verticalLayout->addWidget(widget);
    connect(actionButton, &QPushButton::clicked, this, &MainUiMeetingPlannedWgt::on_actionButton_clicked);

    m_iAppointID = iAppointID;
    // Replaces the header's 0, which on_actionButton_clicked would treat as a join.
    m_action = 1;
    for (QWidget* part : {actionWidget, infoWidget, middleWidget})
        part->installEventFilter(this);
    pbCycleMeet->setStyleSheet(QStringLiteral("image: url(:/Image/mainUiSvg/cycle_meeting.svg);"));
    titleLabel->setStyleSheet(QStringLiteral(
        "#titleLabel{color:#2C3037;font-family:Microsoft YaHei;font-size:16px;font-weight:400;line-height:16px;}"));
    lbTitleDay->setStyleSheet(QStringLiteral(
        "#lbTitleDay{color:#2C3037;font-family:Microsoft YaHei;font-size:14px;font-weight:400;line-height:18px;}"));
}

// Only 2 selects joining; any other value falls back to starting. The caption changes in the same
// step, so the button text and the action stay together.
void MainUiMeetingPlannedWgt::SetActionType(int iType)
{
    m_action = iType == 2 ? 2 : 1;
    actionButton->setText(m_action == 1 ? tr("开始") : tr("加入"));
}

// Stores what the button and showEvent use later. No label changes here, so on a row already shown
// the new time and number appear with the next show event.
void MainUiMeetingPlannedWgt::SetMeetingInfo(std::string szAMeetingID, std::string strUnicode,
                                             std::string strPassword, QDateTime start, QDateTime end)
{
    qDebug() << "szAMeetingID:" << QString::fromStdString(szAMeetingID) << ",this:" << this;
    m_strAMeetingID = QGlobalFunc::FormatMeetingNumber(szAMeetingID);
    m_strUnicode = std::move(strUnicode);
    m_strPassword = std::move(strPassword);
    m_startTime = std::move(start);
    m_endTime = std::move(end);
}

void MainUiMeetingPlannedWgt::SetTitleDay(const QString& text)
{
    lbTitleDay->setText(text);
}

void MainUiMeetingPlannedWgt::SetTitleDate(const QString& text)
{
    lbTitleDate->setText(text);
}

void MainUiMeetingPlannedWgt::ShowTitleDate(bool show)
{
    m_bShowTitleDate = show;
    wgtTitleDate->setVisible(show);
    // The fixed width of 620 limits the resize, so only the height changes: 126 with the title, 82
    // without.
    resize(626, show ? 126 : 82);
}

// Shortens the text to the label's current width and keeps only the shortened form; the full theme
// can't be read back from the row.
void MainUiMeetingPlannedWgt::SetTitle(const QString& text)
{
    titleLabel->setText(titleLabel->fontMetrics().elidedText(text, Qt::ElideRight, titleLabel->width()));
}

// Sizes the time label to its text and lines up the rest from it. For a label at x 0 measuring 150
// by 19, the series mark goes to x 158 and the theme to y 25. SetCycleMeeting only stores its
// flag, so the mark appears or disappears here.
void MainUiMeetingPlannedWgt::SetDateTimeText(const QString& text)
{
    dateTimeLabel->setText(text);
    dateTimeLabel->resize(dateTimeLabel->sizeHint());
    dateTimeLabel->move(dateTimeLabel->x(), 2);
    pbCycleMeet->move(dateTimeLabel->x() + dateTimeLabel->width() + 8, dateTimeLabel->y());
    titleLabel->move(titleLabel->x(), dateTimeLabel->height() + 6);
    pbCycleMeet->setVisible(m_bCycleMeeting);
}

void MainUiMeetingPlannedWgt::HideTitleLine()
{
    line->hide();
}

// Rebuilds the time line on every show, for example 09:00-10:30 followed by two spaces and the
// number, and so replaces any text set earlier through SetDateTimeText.
void MainUiMeetingPlannedWgt::showEvent(QShowEvent* event)
{
    qDebug() << "m_strAMeetingID:" << QString::fromStdString(m_strAMeetingID) << ", this:" << this;
    SetDateTimeText(QStringLiteral("%1-%2  %3")
                        .arg(m_startTime.toString(QStringLiteral("hh:mm")), m_endTime.toString(QStringLiteral("hh:mm")),
                             QString::fromStdString(m_strAMeetingID)));
    QWidget::showEvent(event);
}

bool MainUiMeetingPlannedWgt::eventFilter(QObject* watched, QEvent* event)
{
    ApplyRowHover(this, event->type());
    return QWidget::eventFilter(watched, event);
}

void MainUiMeetingPlannedWgt::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->globalPos();
    QWidget::mousePressEvent(event);
}

void MainUiMeetingPlannedWgt::mouseReleaseEvent(QMouseEvent* event)
{
    // Counts as a click only if the pointer is released on the exact pixel where it was pressed,
    // so a drag opens nothing. The signal goes out before the base call, hence a directly
    // connected slot must not delete the row at once.
    if (event->globalPos() == m_pressPos)
        emit meetingPlannedWgtSignalScheduleDetail(m_iAppointID);
    QWidget::mouseReleaseEvent(event);
}

void MainUiMeetingPlannedWgt::on_actionButton_clicked()
{
    qDebug() << "[APP]on_actionButton_clicked m_action:" << m_action;
    if (!TakeClick(ActionClock(), 3000))
        return;
    qDebug() << "[APP]on_actionButton_clicked enter";
    if (m_action == 1)
        StartMeeting();
    else
        EnterMeeting();
}

void MainUiMeetingPlannedWgt::StartMeeting()
{
    qDebug() << "[APP]MainUiMeetingPlannedWgt::StartMeeting";
    QString password = QString::fromStdString(m_strPassword);
    QString room = RoomNumber(m_strAMeetingID);
    int scope = 0;
    int mute = 0;
    // Without a unicode there is no detail to ask for, and the meeting starts with scope and mute
    // at 0.
    if (!m_strUnicode.empty()) {
        AppointmentInfoV2 detail;
        const int ret = MeetingApi_GetAppointInfoByUnicodeV2(m_strUnicode, &detail, nullptr);
        if (ret != 0) {
            // Without its detail the meeting would start open to everyone.
            qWarning() << "[APP]appointment detail not fetched, ret:" << ret;
            Toast::showTip(tr("获取会议信息失败，请稍后重试"), this, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
            return;
        }
        scope = detail.meeting_scope;
        mute = detail.mute_mode;
    }
    if (MeetingController* controller = MeetingController::GetInstance())
        controller->StartScheduleMeeting(password, m_iAppointID, m_strUnicode, scope, room, mute, this);
}

void MainUiMeetingPlannedWgt::EnterMeeting()
{
    qDebug() << "[APP]MainUiMeetingPlannedWgt::EnterMeeting";
    if (!TakeClick(JoinClock(), 2000))
        return;
    QString password = QString::fromStdString(m_strPassword);
    QString room = RoomNumber(m_strAMeetingID);
    // The end time comes before the start time in this call; both are QDateTime, so a swap would
    // still compile.
    if (MeetingController* controller = MeetingController::GetInstance())
        controller->EnterScheduleMeeting(m_endTime, m_startTime, room, password, m_iAppointID, this);
}
