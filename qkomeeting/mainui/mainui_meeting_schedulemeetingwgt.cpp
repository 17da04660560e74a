#include "mainui_meeting_schedulemeetingwgt.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "common/utility.h"
#include "mainui_cancelappointment.h"
#include "mainuidlg.h"
#include "mainuiformparts.h"
#include "mainuiscrollareas.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kMsgSignalError100005 = 2194;
const char kTipIcon[] = ":/Image/video/tishi_2x.png";

QLabel* Caption(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    return MakeCaptionLabel(parent, name, geometry, text);
}

QLabel* Value(QWidget* parent, const char* name, const QRect& geometry)
{
    return MakeValueLabel(parent, name, geometry);
}

void SetMark(QLabel* mark, bool on)
{
    mark->setStyleSheet(on ? QStringLiteral(" background: transparent; image:url(:/Image/video/mainui_checked.svg);")
                           : QStringLiteral(" background: transparent; image:url(:/Image/video/mainui_unchecked.svg);"));
    mark->setProperty("checked", on);
}

void MoveY(QWidget* widget, int y)
{
    widget->move(widget->x(), y);
}

QString Encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

MainUi_Meeting_ScheduleMeetingWgt::MainUi_Meeting_ScheduleMeetingWgt(QWidget* parent, int appointId)
    : QWidget(parent), m_iAppointId(appointId)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUi_Meeting_ScheduleMeetingWgt"));
    resize(694, 715);
    setMinimumSize(672, 580);
    pbBack = MakeFormChild<QPushButton>(this, "pbBack", QRect(40, 12, 16, 20));
    pbBack->setFlat(true);
    pbBack->setIconSize(QSize(12, 16));
    pushButtonBack = MakeFormChild<QPushButton>(this, "pushButtonBack", QRect(61, 11, 61, 22));
    pushButtonBack->setFlat(true);
    pushButtonBack->setText(tr("会议详情"));
    scrollAreaPlantAppointDetail = MakeFormChild<QScrollArea>(this, "scrollAreaPlantAppointDetail", QRect(40, 40, 641, 531));
    scrollAreaPlantAppointDetail->setWidgetResizable(true);
    scrollAreaPlantAppointDetail->setFrameShape(QFrame::NoFrame);
    scrollAreaWidgetPlantAppointDetailContents = new QWidget();
    scrollAreaWidgetPlantAppointDetailContents->setObjectName(QStringLiteral("scrollAreaWidgetPlantAppointDetailContents"));
    scrollAreaWidgetPlantAppointDetailContents->setGeometry(0, 0, 641, 531);
    scrollAreaWidgetPlantAppointDetailContents->setMinimumHeight(400);
    QWidget* c = scrollAreaWidgetPlantAppointDetailContents;

    labelTitle = Caption(c, "labelTitle", QRect(30, 10, 70, 20), tr("会议主题"));
    titleLabel = Value(c, "titleLabel", QRect(112, 10, 321, 20));
    labelStartTime = Caption(c, "labelStartTime", QRect(30, 50, 70, 20), tr("会议时间"));
    startTimeLabel = Value(c, "startTimeLabel", QRect(112, 50, 441, 20));
    lbCycleInfo = Value(c, "lbCycleInfo", QRect(112, 80, 371, 20));
    lbCycleInfo->setMaximumWidth(380);
    pbOpenCycleInfo = MakeFormChild<QPushButton>(c, "pbOpenCycleInfo", QRect(480, 78, 101, 20));
    pbOpenCycleInfo->setFlat(true);
    pbOpenCycleInfo->setText(tr("查看会议周期"));
    labelMeetNum = Caption(c, "labelMeetNum", QRect(30, 120, 70, 20), tr("会议号"));
    meetingNum = Value(c, "meetingNum", QRect(112, 120, 81, 20));
    pbCopy = MakeFormChild<QPushButton>(c, "pbCopy", QRect(200, 130, 16, 16));
    pbCopy->setFlat(true);
    labelPassword = Caption(c, "labelPassword", QRect(30, 160, 70, 20), tr("入会密码"));
    passwordLabel = Value(c, "passwordLabel", QRect(112, 160, 100, 20));
    labelAutoMute = Caption(c, "labelAutoMute", QRect(30, 200, 70, 20), tr("静音模式"));
    autoMuteLabel = Value(c, "autoMuteLabel", QRect(112, 200, 200, 20));
    labelShareRight = Caption(c, "labelShareRight", QRect(30, 240, 70, 20), tr("共享权限"));
    labelShareRightInfo = Value(c, "labelShareRightInfo", QRect(112, 240, 200, 20));
    labelMeetingScope = Caption(c, "labelMeetingScope", QRect(30, 280, 70, 20), tr("入会范围"));
    labelMeetingScopeInfo = Value(c, "labelMeetingScopeInfo", QRect(112, 280, 200, 20));
    labelMeetingSeetings = Caption(c, "labelMeetingSeetings", QRect(30, 320, 70, 20), tr("会议设置"));
    labelMeetingCloseCameraInfo = MakeFormChild<QLabel>(c, "labelMeetingCloseCameraInfo", QRect(112, 321, 16, 16));
    labelMeetingCloseCamera = Caption(c, "labelMeetingCloseCamera", QRect(134, 320, 221, 20), tr("入会时自动关闭摄像头"));
    labelAdvanceEnterMeetingInfo = MakeFormChild<QLabel>(c, "labelAdvanceEnterMeetingInfo", QRect(112, 361, 16, 16));
    labelAdvanceEnterMeeting =
        Caption(c, "labelAdvanceEnterMeeting", QRect(134, 360, 251, 20), tr("在会议开始前允许加入会议"));
    labelShareWaterInfo = MakeFormChild<QLabel>(c, "labelShareWaterInfo", QRect(112, 401, 16, 16));
    labelShareWater = Caption(c, "labelShareWater", QRect(134, 400, 191, 20), tr("会议水印"));
    labelForbidScreenShotInfo = MakeFormChild<QLabel>(c, "labelForbidScreenShotInfo", QRect(112, 441, 16, 16));
    labelForbidScreenShot = Caption(c, "labelForbidScreenShot", QRect(134, 440, 191, 20), tr("禁止截屏"));
    labelAttendee = Caption(c, "labelAttendee", QRect(30, 480, 56, 20), tr("参会者"));
    attendeeCountLabel = Value(c, "attendeeCountLabel", QRect(112, 480, 81, 20));
    scrollArea = MakeFormChild<MeetingDetailPersonsScrollArea>(c, "scrollArea", QRect(104, 510, 512, 150));
    scrollArea->setStyleSheet(QStringLiteral("border:0px solid rgb(0,0,0);"));
    scrollArea->setWidgetResizable(true);
    scrollAreaPlantAppointDetail->setWidget(c);

    auto* shadow = MakeFormChild<QWidget>(this, "widget", QRect(-1, 495, 691, 8));
    shadow->setStyleSheet(QStringLiteral(
        "opacity: 0.5;\ntransform: scaleY(-1);\nbackground-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 "
        "#00F7F7F7,stop:1 #99EBEBEB);"));
    pushButtonUpdate = MakeFormChild<QPushButton>(this, "pushButtonUpdate", QRect(140, 514, 88, 36));
    pushButtonUpdate->setText(tr("修改预约"));
    pushButtonCancel = MakeFormChild<QPushButton>(this, "pushButtonCancel", QRect(240, 514, 88, 36));
    pushButtonCancel->setText(tr("取消预约"));
    pushButtonShare = MakeFormChild<QPushButton>(this, "pushButtonShare", QRect(340, 514, 88, 36));
    pushButtonShare->setText(tr("分享"));
    pushButtonStart = MakeFormChild<QPushButton>(this, "pushButtonStart", QRect(440, 514, 88, 36));
    pushButtonStart->setText(tr("开始会议"));
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainui_meeting_schedulemeetingwgt.qss"));

    joinButton = MakeFormChild<QPushButton>(this, "schedule_joinMeeting", QRect(340, 514, 88, 36));
    joinButton->setText(tr("加入会议"));
    joinButton->setStyleSheet(QStringLiteral(
        "QPushButton{background:#5998FF;border-radius:6px;font-family:\"Microsoft YaHei\";font-size:14px;"
        "color:#FFFFFF;text-align:center;line-height:16px;}QPushButton:hover{background:#6AA3FF;}"));

    for (QWidget* w : {static_cast<QWidget*>(pushButtonUpdate), static_cast<QWidget*>(pushButtonCancel),
                       static_cast<QWidget*>(pushButtonShare), static_cast<QWidget*>(labelAutoMute),
                       static_cast<QWidget*>(autoMuteLabel), static_cast<QWidget*>(labelMeetingCloseCamera),
                       static_cast<QWidget*>(labelMeetingCloseCameraInfo), static_cast<QWidget*>(pushButtonStart),
                       static_cast<QWidget*>(joinButton)})
        w->hide();

    connect(pbBack, &QPushButton::clicked, this, &MainUi_Meeting_ScheduleMeetingWgt::on_pbBack_clicked);
    connect(pushButtonBack, &QPushButton::clicked, this, &MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonBack_clicked);
    connect(pushButtonUpdate, &QPushButton::clicked, this,
            &MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonUpdate_clicked);
    connect(pushButtonCancel, &QPushButton::clicked, this,
            &MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonCancel_clicked);
    connect(pushButtonShare, &QPushButton::clicked, this, &MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonShare_clicked);
    connect(pushButtonStart, &QPushButton::clicked, this, &MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonStart_clicked);
    connect(pbCopy, &QPushButton::clicked, this, &MainUi_Meeting_ScheduleMeetingWgt::on_pbCopy_clicked);
    connect(pbOpenCycleInfo, &QPushButton::clicked, this,
            &MainUi_Meeting_ScheduleMeetingWgt::on_pbOpenCycleInfo_clicked);
    connect(joinButton, &QPushButton::clicked, this, &MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonJoin_clicked);
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MainUi_Meeting_ScheduleMeetingWgt::on_middleLayerPostMsg);
    connect(QGlobalData::Instance(), &QGlobalData::sigShowShareScheduleMeetingDlg, this,
            &MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonShare_clicked);
    ClearInfo();
}

MainUi_Meeting_ScheduleMeetingWgt::~MainUi_Meeting_ScheduleMeetingWgt() = default;

void MainUi_Meeting_ScheduleMeetingWgt::ClearInfo()
{
    SetMeetingTheme(QString());
    m_qstrStartText.clear();
    m_qstrEndText.clear();
    startTimeLabel->clear();
    m_qstrInviter.clear();
    SetPassword(QString());
    SetAttendeeCount(0);
    SetJoinCloseCamera(false);
    autoMuteLabel->setText(tr("不静音"));
    SetAttendeeList({}, {});
    SetMeetingNumber(QString());
}

void MainUi_Meeting_ScheduleMeetingWgt::SetCycleInfo(const QString& recurrence, const std::string& relateId,
                                                     int64_t recurrenceEnd, bool editLocked)
{
    m_qstrRecurrence = recurrence;
    m_strRelateId = relateId;
    m_iRecurrenceEnd = recurrenceEnd;
    m_bEditLocked = editLocked;
    lbCycleInfo->setText(recurrence);
    lbCycleInfo->adjustSize();
    pbOpenCycleInfo->move(lbCycleInfo->x() + lbCycleInfo->width() + 5, pbOpenCycleInfo->y());
}

void MainUi_Meeting_ScheduleMeetingWgt::SetStoredInviteUrl(const QString& url)
{
    m_qstrStoredUrl = url;
}

void MainUi_Meeting_ScheduleMeetingWgt::SetMeetingTheme(const QString& theme)
{
    m_qstrTheme = theme;
    titleLabel->setText(GetDisplayShortStr(theme, titleLabel->width(), titleLabel->font()));
}

void MainUi_Meeting_ScheduleMeetingWgt::SetStartTimeText(const QString& text)
{
    m_qstrStartText = text;
    startTimeLabel->setText(m_qstrStartText + QStringLiteral(" - ") + m_qstrEndText);
}

void MainUi_Meeting_ScheduleMeetingWgt::SetEndTimeText(const QString& text)
{
    m_qstrEndText = text;
    const QString format = QStringLiteral("yyyy年M月d日 hh:mm");
    const QDateTime start = QDateTime::fromString(m_qstrStartText, format);
    const QDateTime end = QDateTime::fromString(m_qstrEndText, format);
    const bool sameDay = start.isValid() && end.isValid() && start.date() == end.date();
    startTimeLabel->setText(m_qstrStartText + QStringLiteral(" - ") +
                            (sameDay ? end.toString(QStringLiteral("hh:mm")) : m_qstrEndText));
}

void MainUi_Meeting_ScheduleMeetingWgt::SetPassword(const QString& password)
{
    m_qstrPassword = password;
    passwordLabel->setText(password.isEmpty() ? tr("无") : password);
}

void MainUi_Meeting_ScheduleMeetingWgt::SetAttendeeCount(int count)
{
    m_iAttendeeCount = count;
    attendeeCountLabel->setText(QStringLiteral("%1%2").arg(count).arg(tr("人")));
}

void MainUi_Meeting_ScheduleMeetingWgt::SetJoinCloseCamera(bool on)
{
    SetMark(labelMeetingCloseCameraInfo, on);
}

void MainUi_Meeting_ScheduleMeetingWgt::SetAutoMuteMode(int mode)
{
    if (mode == 0)
        autoMuteLabel->setText(tr("不静音"));
    else if (mode == 1)
        autoMuteLabel->setText(tr("加入会议自动静音"));
    else if (mode == 2)
        autoMuteLabel->setText(tr("超过6人后自动静音"));
}

void MainUi_Meeting_ScheduleMeetingWgt::SetAttendeeList(const QList<QString>& names, const QList<int>& colours)
{
    FillContactGrid(scrollArea, names, colours, 12, 0);
}

void MainUi_Meeting_ScheduleMeetingWgt::SetMeetingNumber(const QString& number)
{
    m_qstrNumber = number;
    meetingNum->setText(QString::fromStdString(QGlobalFunc::FormatMeetingNumber(number.toStdString())));
    meetingNum->adjustSize();
    pbCopy->move(meetingNum->x() + meetingNum->width() + 5, meetingNum->y() + 2);
}

bool MainUi_Meeting_ScheduleMeetingWgt::SetAppointInfo(AppointmentInfoAll* record, bool buildLink)
{
    if (!record)
        return false;
    m_iAppointId = int(record->appointment_id);
    qDebug() << "[APP]MainUi_Meeting_ScheduleMeetingWgt::SetAppointInfo, m_AppointId:" << m_iAppointId;
    const AppointmentInfoV2& detail = record->detail;
    SetMeetingTheme(QString::fromStdString(record->theme));
    m_start = QDateTime::fromMSecsSinceEpoch(record->start_time);
    m_end = QDateTime::fromMSecsSinceEpoch(record->end_time);
    const QString format = QStringLiteral("yyyy年MM月dd日 hh:mm");
    m_qstrEndText.clear();
    SetStartTimeText(QLocale().toString(m_start, format));
    SetEndTimeText(QLocale().toString(m_end, format));
    m_qstrInviter = QGlobalFunc::GetLastJoinName();
    if (m_qstrInviter.isEmpty())
        m_qstrInviter = tr("电脑用户");
    SetPassword(QString::fromStdString(record->password));
    SetAttendeeCount(int(detail.attendees.size()));
    SetJoinCloseCamera(detail.video_mute == 2);
    SetAutoMuteMode(detail.mute_mode);
    SetMeetingNumber(QString::fromStdString(record->meeting_id));
    m_qstrShareTheme = QString::fromStdString(detail.theme);
    labelMeetingScopeInfo->setText(detail.meeting_scope == 1 ? tr("组织内成员") : tr("所有人"));
    labelShareRightInfo->setText(detail.share_right != 0 ? tr("所有人") : tr("主持人和管理员"));
    SetMark(labelShareWaterInfo, detail.share_watermark == 1);
    SetMark(labelAdvanceEnterMeetingInfo, detail.advance_entry == 1);
    SetMark(labelForbidScreenShotInfo, detail.forbid_screenshot == 1);

    QList<QString> names;
    QList<int> colours;
    for (const AppointmentAttendee& attendee : detail.attendees) {
        names << QString::fromStdString(attendee.name);
        colours << QGlobalData::Instance()->GetHeadColorIndex(attendee.customer_id, std::string(), attendee.customer_id);
    }
    SetAttendeeList(names, colours);

    int base = 90;
    const bool recurring = !m_qstrRecurrence.isEmpty();
    lbCycleInfo->setVisible(recurring);
    pbOpenCycleInfo->setVisible(recurring);
    pushButtonBack->setText(recurring ? tr("周期会议详情") : tr("会议详情"));
    if (recurring)
        base = 120;
    pushButtonBack->adjustSize();

    m_bCreator = int64_t(CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID()) == detail.creator_id;
    LayOut(base);
    if (buildLink)
        BuildInviteUrl();
    m_record = *record;
    scrollAreaPlantAppointDetail->verticalScrollBar()->setValue(0);
    return true;
}

void MainUi_Meeting_ScheduleMeetingWgt::LayOut(int base)
{
    struct Row {
        QList<QWidget*> widgets;
        QWidget* mark;
    };
    QList<Row> rows;
    const Row number{{labelMeetNum, meetingNum}, nullptr};
    const Row password{{labelPassword, passwordLabel}, nullptr};
    const Row share{{labelShareRight, labelShareRightInfo}, nullptr};
    const Row attendees{{labelAttendee, attendeeCountLabel}, nullptr};
    const QList<QWidget*> creatorOnly = {labelAutoMute,           autoMuteLabel,
                                         labelMeetingScope,       labelMeetingScopeInfo,
                                         labelMeetingCloseCamera, labelMeetingCloseCameraInfo,
                                         labelShareWater,         labelShareWaterInfo};
    if (m_bCreator) {
        rows = {number,
                password,
                {{labelAutoMute, autoMuteLabel}, nullptr},
                share,
                {{labelMeetingScope, labelMeetingScopeInfo}, nullptr},
                {{labelMeetingSeetings, labelMeetingCloseCamera}, labelMeetingCloseCameraInfo},
                {{labelAdvanceEnterMeeting}, labelAdvanceEnterMeetingInfo},
                {{labelShareWater}, labelShareWaterInfo},
                {{labelForbidScreenShot}, labelForbidScreenShotInfo},
                attendees};
        for (QWidget* w : creatorOnly)
            w->show();
        joinButton->hide();
        pushButtonShare->show();
        pushButtonStart->show();
        const bool locked = !m_qstrRecurrence.isEmpty() || m_bEditLocked;
        pushButtonUpdate->setVisible(!locked);
        pushButtonCancel->setVisible(!locked);
        pushButtonShare->move(locked ? 240 : 340, 514);
        pushButtonStart->move(locked ? 340 : 440, 514);
    } else {
        rows = {number,
                password,
                share,
                {{labelMeetingSeetings, labelAdvanceEnterMeeting}, labelAdvanceEnterMeetingInfo},
                {{labelForbidScreenShot}, labelForbidScreenShotInfo},
                attendees};
        for (QWidget* w : creatorOnly)
            w->hide();
        pushButtonUpdate->hide();
        pushButtonCancel->hide();
        pushButtonStart->hide();
        pushButtonShare->show();
        pushButtonShare->move(240, 514);
        joinButton->show();
        joinButton->move(340, 514);
    }
    int y = base;
    for (const Row& row : rows) {
        for (QWidget* w : row.widgets)
            MoveY(w, y);
        if (row.mark)
            MoveY(row.mark, y + 3);
        y += 40;
    }
    pbCopy->move(pbCopy->x(), base + 2);
    MoveY(scrollArea, y - 40 + 24);
}

void MainUi_Meeting_ScheduleMeetingWgt::showEvent(QShowEvent* event)
{
    const int top = pushButtonBack->y() + pushButtonBack->height() + 20;
    const int count = int(m_record.detail.attendees.size());
    const int shrink = count <= 10 ? 100 : (count <= 20 ? 70 : 0);
    const bool creator =
        int64_t(CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID()) == m_record.detail.creator_id;
    scrollAreaPlantAppointDetail->setGeometry(20, top, 648, creator ? height() - top - 78 : 450);
    scrollAreaWidgetPlantAppointDetailContents->setFixedHeight(scrollArea->y() + scrollArea->height() + 20 - shrink);
    pushButtonBack->adjustSize();
    QWidget::showEvent(event);
}

void MainUi_Meeting_ScheduleMeetingWgt::BuildInviteUrl()
{
    m_qstrShortUrl.clear();
    const QString base = CGlobal::Instance().GetSignalSysCfgInvitationUrl();
    // Every value is percent-encoded: a theme or name could otherwise add
    // parameters of its own to the link.
    const QString query = QStringLiteral("meetingId=") + Encoded(m_qstrNumber) + QStringLiteral("&nickname=") +
                          Encoded(m_qstrInviter) + QStringLiteral("&pwd=") + Encoded(m_qstrPassword) +
                          QStringLiteral("&title=") + Encoded(m_qstrTheme) + QStringLiteral("&appointmentId=") +
                          QString::number(m_iAppointId);
    m_qstrLongUrl = base + QStringLiteral("?") + query;
    m_bShortUrlPending = true;
    CKoSignalHelper::GetInstance().GetShortURL(m_qstrLongUrl.toUtf8().constData(), 1);
}

QString MainUi_Meeting_ScheduleMeetingWgt::ShareUrl() const
{
    if (!m_qstrStoredUrl.isEmpty())
        return m_qstrStoredUrl;
    return m_qstrShortUrl.isEmpty() ? m_qstrLongUrl : m_qstrShortUrl;
}

void MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonShare_clicked()
{
    MeetingInviteInfo info;
    info.inviter = m_qstrInviter;
    info.joinUrl = ShareUrl();
    info.meetingNumber = m_qstrNumber;
    info.password = m_qstrPassword;
    info.theme = m_qstrShareTheme;
    info.start = m_start;
    info.end = m_end;
    if (!m_qstrRecurrence.isEmpty()) {
        const QString until =
            m_iRecurrenceEnd <= 0
                ? tr("无截止时间")
                : tr("截止到") +
                      QDateTime::fromMSecsSinceEpoch(m_iRecurrenceEnd).toString(QStringLiteral("yyyy-MM-dd"));
        info.recurrence = QStringLiteral("%1，%2").arg(until, m_qstrRecurrence);
    }
    emit QGlobalData::Instance()->sigShareMeetingInviteInfo(&info);
}

void MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonStart_clicked()
{
    pushButtonStart->setEnabled(false);
    CKoRTCHelper::GetInstance().WriteLog("User Click CViewConferenceBookingDlg::OnBnClickedBtnSponsor");
    QString password = m_qstrPassword;
    QString number = m_qstrNumber;
    const AppointmentInfoV2& detail = m_record.detail;
    MeetingController::GetInstance()->StartScheduleMeeting(password, m_iAppointId, detail.appointment_code,
                                                          detail.meeting_scope, number, detail.mute_mode, this);
    QTimer::singleShot(2000, this, [this] { pushButtonStart->setEnabled(true); });
}

void MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonJoin_clicked()
{
    CKoRTCHelper::GetInstance().WriteLog("User Click CViewConferenceBookingDlg::OnBnClickedBtnEnter");
    QString password = m_qstrPassword;
    QString number = m_qstrNumber;
    MeetingController::GetInstance()->EnterScheduleMeeting(m_end, m_start, number, password, m_iAppointId, this);
}

void MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonCancel_clicked()
{
    auto* dialog = new mainui_cancelappointment(this);
    emit showGrayWindow();
    const int result = dialog->exec();
    emit hideGrayWindow();
    if (result == 1)
        emit scheduleMeetingSignalCancel(m_iAppointId);
    delete dialog;
}

void MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonUpdate_clicked()
{
    emit sigScheduleMeetingSignalUpdate(m_iAppointId, &m_record);
}

void MainUi_Meeting_ScheduleMeetingWgt::on_pbBack_clicked()
{
    emit scheduleMeetingSignalBack(m_iAppointId);
}

void MainUi_Meeting_ScheduleMeetingWgt::on_pushButtonBack_clicked()
{
    emit scheduleMeetingSignalBack(m_iAppointId);
}

void MainUi_Meeting_ScheduleMeetingWgt::on_pbCopy_clicked()
{
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->setText(meetingNum->text());
    Toast::showTipNew(this, tr("复制成功"), Toast::POS_CENTER, 0, 0, QString::fromLatin1(kTipIcon), 3000);
}

void MainUi_Meeting_ScheduleMeetingWgt::on_pbOpenCycleInfo_clicked()
{
    emit QGlobalData::Instance()->sigShowMeetingCycle(m_qstrTheme, m_qstrRecurrence, m_iRecurrenceEnd,
                                                      QString::fromStdString(m_strRelateId),
                                                      m_start.toMSecsSinceEpoch());
}

void MainUi_Meeting_ScheduleMeetingWgt::on_middleLayerPostMsg(KoMsgPayload payload)
{
    if (payload.msg() == kMsgSignalError100005 && isVisible()) {
        Toast::showTipNew(this, tr("会议未开始，请与会议发起人确认"), Toast::POS_CENTER, 0, 0,
                          QString::fromLatin1(kTipIcon), 3000);
    } else if (payload.msg() == WM_GET_SHORT_URL && m_bShortUrlPending) {
        // Other windows ask for short links too: only the answer to this
        // page's own request is taken.
        m_bShortUrlPending = false;
        m_qstrShortUrl = QString::fromStdString(CKoSignalHelper::GetInstance().m_strShortUrl);
    }
}
