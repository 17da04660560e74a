#include "toolbarwidget.h"

#include "dlgsharetipbar.h"
#include "dlgsharetoolbar.h"
#include "dlgsharetoolmoremenu.h"

#include "common/utility.h"
#include "dualscreensource.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <platform/time.h>

#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPixmap>

namespace {

void ToastRoom(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

int64_t NowMs()
{
    return static_cast<int64_t>(GetTickCount64());
}

ToolbarButton* MakeButton(QWidget* parent, const char* name, QRect geometry, QSize minimum, QSize maximum,
                          bool checkable)
{
    auto* b = new ToolbarButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setMinimumSize(minimum);
    b->setMaximumSize(maximum);
    b->setIconSize(QSize(28, 28));
    b->setCheckable(checkable);
    return b;
}

} // namespace

ToolBarWidget::ToolBarWidget(QWidget* parent)
    : QWidget(parent)
{
    BuildForm();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("工具条"));
    SetThemeStyleSheet(this, CGlobal::Instance().IsWin7() ? QStringLiteral(":/qss/meetingroom_toolbarwgt_win7.qss")
                                                          : QStringLiteral(":/qss/meetingroom_toolbarwgt.qss"));

    connect(&m_timerCheckHide, &QTimer::timeout, this, &ToolBarWidget::onTimerCheckHide);
    m_frame->setMouseTracking(true);
    m_frame->installEventFilter(this);

    SetMicButtonState(true);
    SetSpeakerButtonState(true);
    SetCameraButtonState(true);
    m_labelNewMsg.setParent(m_btnChat);
    m_labelNewMsg.setAttribute(Qt::WA_TranslucentBackground);
    m_labelNewMsg.setScaledContents(true);
    QPixmap dot;
    QGlobalFunc::GetSvgPixImage(QStringLiteral(":/Image/mnuBottom/reddot.svg"), 32, 32, dot);
    m_labelNewMsg.setPixmap(dot);
    m_labelNewMsg.setGeometry(m_btnChat->width() - 28, 0, 16, 16);
    m_labelNewMsg.hide();

    LayoutDualScreenButton();
    connect(QGlobalData::Instance(), &QGlobalData::sigSwitchDualMode, this, &ToolBarWidget::onSwitchDualScreenMode);
    connect(this, &ToolBarWidget::sigAttendeeButtonCheck, this, &ToolBarWidget::slotAttendeeButtonCheck);

    const QString skin = GetSkinImagePath();
    m_btnMic->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_audiooff2.svg"), QStringLiteral("麦克风"));
    m_btnSpeaker->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_speakoff.svg"),
                                 QStringLiteral("扬声器"));
    m_btnCamera->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_cameraoff.svg"),
                                QStringLiteral("摄像头"));
    m_btnExit->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_end.svg"), QStringLiteral("结束会议"),
                              true);
    m_btnAttendee->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_attendee.svg"),
                                  QStringLiteral("参会者"));
    m_btnShare->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_shareon2.svg"),
                               QStringLiteral("共享屏幕"));
    m_btnChat->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_chat.svg"), QStringLiteral("聊天"));
    m_btnLayout->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_layout.svg"),
                                QStringLiteral("窗口布局"));
    m_btnDualScreen->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_dualscreen.svg"),
                                    QStringLiteral("双屏模式"));
    m_btnMore->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_more.svg"), QStringLiteral("更多"));
    m_btnInvite->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_invate.svg"), QStringLiteral("邀请"));
    m_btnHelp->SetIconAndText(skin + QStringLiteral("VideoSvg/tool_button_help.svg"), QStringLiteral("请求帮助"));
    m_btnMic->SetHasArrow(true);
    m_btnSpeaker->SetHasArrow(true);
    m_btnCamera->SetHasArrow(true);
    connect(m_btnMic, &ToolbarButton::sigBtnArrowClicked, this,
            [this](bool up) { emit sigToolMicMoreClicked(GetPopMenuMicPos(), up); });
    connect(m_btnSpeaker, &ToolbarButton::sigBtnArrowClicked, this,
            [this](bool up) { emit sigToolSpeakerMoreClicked(GetPopMenuSpeakerPos(), up); });
    connect(m_btnCamera, &ToolbarButton::sigBtnArrowClicked, this,
            [this](bool up) { emit sigToolCameraMoreClicked(GetPopMenuCameraPos(), up); });
    connect(m_btnInvite, &ToolbarButton::sigBtnArrowClicked, this, &ToolBarWidget::slotToolBtnInviteCliked);

    InitShareToolbarSlotMap();
    InitSlogMap();
    SetInGroupDiscussion(false);
}

ToolBarWidget::~ToolBarWidget()
{
    delete m_pInviteTip;
    // The other two belong to the bar's parent; a bar without one owns them.
    for (MessageTip* tip : {m_pGroupDiscussTip.data(), m_pHelpTip.data()})
        if (tip && !tip->parent())
            delete tip;
}

void ToolBarWidget::BuildForm()
{
    setObjectName(QStringLiteral("ToolBarWidget"));
    resize(1159, 83);
    setMinimumSize(0, 76);
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("ToolBarWidgetFrame"));
    m_frame->setFrameShape(QFrame::NoFrame);
    m_frame->setFrameShadow(QFrame::Plain);
    grid->addWidget(m_frame, 0, 0);

    m_btnMic = MakeButton(m_frame, "toolButtonMic", {0, 9, 75, 60}, {36, 60}, {75, 60}, false);
    m_btnSpeaker = MakeButton(m_frame, "toolButtonSpeaker", {76, 9, 75, 60}, {40, 40}, {75, 60}, false);
    m_btnCamera = MakeButton(m_frame, "toolButtonCamera", {152, 9, 75, 60}, {40, 40}, {75, 60}, false);
    m_btnExit = MakeButton(m_frame, "toolButtonExitMeeting", {1032, 10, 75, 60}, {50, 60}, {100, 60}, false);

    m_frameCenter = new QFrame(m_frame);
    m_frameCenter->setObjectName(QStringLiteral("frameCenter"));
    m_frameCenter->setFrameShape(QFrame::StyledPanel);
    m_frameCenter->setFrameShadow(QFrame::Raised);
    m_frameCenter->setGeometry(260, 10, 601, 60);
    m_frameCenter->setFixedHeight(60);
    m_frameCenter->setStyleSheet(QStringLiteral("#frameCenter{\n\tborder:0px;\n\tbackground-color: #00FFFFFF;\n}"));
    const QSize centreMin(60, 60);
    const QSize centreMax(90, 60);
    m_btnInvite = MakeButton(m_frameCenter, "toolButtonInvite", {5, 0, 72, 60}, centreMin, {80, 60}, true);
    m_btnAttendee = MakeButton(m_frameCenter, "toolButtonAttendee", {78, 0, 72, 60}, centreMin, centreMax, true);
    m_btnShare = MakeButton(m_frameCenter, "toolButtonShareScreen", {151, 0, 72, 60}, centreMin, {100, 60}, true);
    m_btnChat = MakeButton(m_frameCenter, "toolButtonChat", {225, 0, 72, 60}, centreMin, centreMax, true);
    m_btnLayout = MakeButton(m_frameCenter, "toolButtonWindowLayout", {298, 0, 72, 60}, centreMin, centreMax, false);
    m_btnHelp = MakeButton(m_frameCenter, "toolButtonHelp", {371, 0, 72, 60}, centreMin, centreMax, true);
    m_btnDualScreen =
        MakeButton(m_frameCenter, "toolButtonDoubleScreenMode", {445, 0, 72, 60}, centreMin, centreMax, false);
    m_btnMore = MakeButton(m_frameCenter, "toolButtonMore", {518, 0, 72, 60}, centreMin, centreMax, true);
    QMetaObject::connectSlotsByName(this);
}

ToolbarButton* ToolBarWidget::Button(const char* objectName) const
{
    return findChild<ToolbarButton*>(QString::fromLatin1(objectName));
}

int ToolBarWidget::LocalRole() const
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->m_iRole : 0;
}

bool ToolBarWidget::IsDiscussViewer()
{
    // Asked by name: the room answers once it knows its discussion role.
    QWidget* room = CurrentMeetingRoomWidget();
    QString auth;
    if (!room || !QMetaObject::invokeMethod(room, "GetDiscussAuth", Qt::DirectConnection, Q_RETURN_ARG(QString, auth)))
        return false;
    return auth == QStringLiteral("VIEWER");
}

bool ToolBarWidget::IsDualScreenMode()
{
    // The display manager, once registered, answers; the plain source never
    // is in dual mode.
    return DualScreenSource::Current()->IsDualScreenMode();
}

// ---- device buttons -----------------------------------------------------------

void ToolBarWidget::SetDeviceFace(ToolbarButton* button, const QString& icon, const QString& caption, int status)
{
    button->SetIconAndText(GetSkinImagePath() + icon, caption);
    QGlobalData* hub = QGlobalData::Instance();
    if (button == m_btnMic)
        emit hub->sigLocalMicStatus(status);
    else if (button == m_btnSpeaker)
        emit hub->sigLocalSpeakerStatus(status);
    else
        emit hub->sigLcoalCameraStatus(status);
}

void ToolBarWidget::SetMicButtonState(bool open)
{
    SetDeviceFace(m_btnMic,
                  open ? QStringLiteral("VideoSvg/tool_button_audioon2.svg")
                       : QStringLiteral("VideoSvg/tool_button_audiooff2.svg"),
                  QStringLiteral("麦克风"), open ? 1 : 0);
}

void ToolBarWidget::SetSpeakerButtonState(bool open)
{
    SetDeviceFace(m_btnSpeaker,
                  open ? QStringLiteral("VideoSvg/tool_button_speakon.svg")
                       : QStringLiteral("VideoSvg/tool_button_speakoff.svg"),
                  QStringLiteral("扬声器"), open ? 1 : 0);
}

void ToolBarWidget::SetCameraButtonState(bool open)
{
    SetDeviceFace(m_btnCamera,
                  open ? QStringLiteral("VideoSvg/tool_button_cameraon.svg")
                       : QStringLiteral("VideoSvg/tool_button_cameraoff.svg"),
                  QStringLiteral("摄像头"), open ? 1 : 0);
}

void ToolBarWidget::OpenLocalMic(bool bOpenMic)
{
    qDebug() << "[APP]bOpenMic:" << bOpenMic;
    m_bMicOpen = bOpenMic;
    CGlobal::Instance().m_bLocalMicMuted = !bOpenMic;
    // The speech helper reads this one: no captions are sent for a closed microphone.
    CGlobal::Instance().m_b_currMeetingMute = !bOpenMic;
    if (CKoRTCHelper::GetInstance().HasMic())
        SetMicButtonState(bOpenMic);
}

void ToolBarWidget::OpenLocalSpeaker(bool bOpenSpeak)
{
    qDebug() << "[APP]bOpenSpeak:" << bOpenSpeak;
    m_bSpeakerOpen = bOpenSpeak;
    QGlobalData::Instance()->m_bLocalSpeakerOpen = bOpenSpeak;
    if (CKoRTCHelper::GetInstance().HasSpeaker())
        SetSpeakerButtonState(bOpenSpeak);
}

void ToolBarWidget::OpenLocalCamera(bool bOpenCamera)
{
    qDebug() << "[APP]bOpenCamera:" << bOpenCamera;
    m_bCameraOpen = bOpenCamera;
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
        me->m_bCameraOpen = bOpenCamera;
    if (CKoRTCHelper::GetInstance().HasCamera())
        SetCameraButtonState(bOpenCamera);
}

void ToolBarWidget::SetMicPresent(bool present)
{
    if (present)
        SetMicButtonState(m_bMicOpen);
    else
        SetDeviceFace(m_btnMic, QStringLiteral("VideoSvg/tool_button_audionone.svg"), QStringLiteral("麦克风"), 2);
}

void ToolBarWidget::SetSpeakerPresent(bool present)
{
    if (present)
        SetSpeakerButtonState(m_bSpeakerOpen);
    else
        SetDeviceFace(m_btnSpeaker, QStringLiteral("mainUiSvg/NoDev_Speaker3.svg"), QStringLiteral("扬声器"), 2);
}

void ToolBarWidget::SetCameraPresent(bool present)
{
    if (present)
        SetCameraButtonState(m_bCameraOpen);
    else
        SetDeviceFace(m_btnCamera, QStringLiteral("VideoSvg/tool_button_cameranone.svg"), QStringLiteral("摄像头"), 2);
}

void ToolBarWidget::ResetMicArrow()
{
    m_btnMic->ResetArrow();
}

void ToolBarWidget::ResetSpeakerArrow()
{
    m_btnSpeaker->ResetArrow();
}

void ToolBarWidget::ResetCameraArrow()
{
    m_btnCamera->ResetArrow();
}

int ToolBarWidget::GetPopMenuMicPos()
{
    return ButtonCentreX(m_btnMic, "GetPopMenuMicPos");
}

int ToolBarWidget::GetPopMenuSpeakerPos()
{
    return ButtonCentreX(m_btnSpeaker, "GetPopMenuSpeakerPos");
}

int ToolBarWidget::GetPopMenuCameraPos()
{
    return ButtonCentreX(m_btnCamera, "GetPopMenuCameraPos");
}

int ToolBarWidget::ButtonCentreX(ToolbarButton* button, const char* what)
{
    const int x = button->x() + button->width() / 2;
    qDebug() << "[APP]" << what << ":" << x;
    return x;
}

int ToolBarWidget::GetMoreMenuPos()
{
    const int x = m_frameCenter->mapTo(this, m_btnMore->pos()).x() + m_btnMore->width() / 2;
    qDebug() << "[APP]GetMoreMenuPos:" << x;
    return x;
}

QPoint ToolBarWidget::GetAttendeeButtonPos()
{
    QPoint p = m_frameCenter->mapTo(this, m_btnAttendee->pos());
    p.rx() += m_btnAttendee->width() / 2;
    return p;
}

int ToolBarWidget::GetAttendeeButtonX()
{
    return m_frameCenter->mapTo(this, m_btnAttendee->pos()).x();
}

void ToolBarWidget::UpdateAttendeeCount()
{
    const int n = std::min(QGlobalData::Instance()->GetAttendeeCount(), 9999);
    m_btnAttendee->SetText(QStringLiteral("参会者(%1)").arg(n));
}

void ToolBarWidget::SetAttendeeChecked(bool check)
{
    m_btnAttendee->setChecked(check);
}

void ToolBarWidget::SetChatChecked(bool check)
{
    m_btnChat->setChecked(check);
    if (check)
        m_labelNewMsg.hide();
}

void ToolBarWidget::ShowNewMessageMark()
{
    if (!m_btnChat->isChecked())
        m_labelNewMsg.show();
}

void ToolBarWidget::UncheckMore()
{
    m_btnMore->setChecked(false);
}

void ToolBarWidget::UncheckInvite()
{
    m_btnInvite->setChecked(false);
}

void ToolBarWidget::UncheckShare()
{
    m_btnShare->setChecked(false);
}

void ToolBarWidget::setFloatStyle()
{
    qDebug() << "[APP]setFloatStyle";
    m_bFloatStyle = true;
    SetCssProperty(m_frame, QStringLiteral("float"));
}

void ToolBarWidget::setFullBottomStyle()
{
    qDebug() << "[APP]setFullBottomStyle";
    m_bFloatStyle = false;
    ClearCssProperty(m_frame);
}

// ---- layout ---------------------------------------------------------------------

void ToolBarWidget::LayoutBar()
{
    const int h = height();
    m_btnMic->move(35, (h - m_btnMic->height()) / 2);
    m_btnSpeaker->move(m_btnMic->x() + m_btnMic->width(), (h - m_btnSpeaker->height()) / 2);
    m_btnCamera->move(m_btnSpeaker->x() + m_btnSpeaker->width(), (h - m_btnCamera->height()) / 2);
    m_btnExit->move(width() - 40 - m_btnExit->width(), (h - m_btnExit->height()) / 2);
    const int cameraRight = m_btnCamera->x() + m_btnCamera->width();
    int x = cameraRight + ((m_btnExit->x() - cameraRight) - m_frameCenter->width()) / 2;
    if (m_bDiscussGroupMode) {
        m_btnInvite->hide();
        x -= 73;
    } else {
        m_btnInvite->show();
    }
    x = std::max(x, cameraRight + 12);
    m_frameCenter->move(x, (h - m_frameCenter->height()) / 2);
}

void ToolBarWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutBar();
    showInvateTip(false);
}

void ToolBarWidget::LayoutDualScreenButton()
{
    ToolbarButton* anchor = IsDiscussViewer() ? m_btnHelp : m_btnLayout;
    if (IsDualScreenMode()) {
        m_btnDualScreen->show();
        m_btnDualScreen->move(anchor->x() + 73, anchor->y());
        m_btnMore->move(m_btnDualScreen->x() + 73, anchor->y());
    } else {
        m_btnDualScreen->hide();
        m_btnMore->move(anchor->x() + 73, anchor->y());
    }
}

void ToolBarWidget::onSwitchDualScreenMode(bool)
{
    LayoutDualScreenButton();
}

void ToolBarWidget::SetInGroupDiscussion(bool inGroup)
{
    m_bDiscussGroupMode = inGroup;
    LayoutBar();
    if (inGroup)
        m_btnExit->SetIconAndText(GetSkinImagePath() + QStringLiteral("VideoSvg/tool_button_exitgroup.svg"),
                                  QStringLiteral("离开讨论组"), true);
    else
        m_btnExit->SetIconAndText(GetSkinImagePath() + QStringLiteral("VideoSvg/tool_button_end.svg"),
                                  QStringLiteral("结束会议"), true);
    ToolbarButton* anchor = m_btnLayout;
    if (IsDiscussViewer()) {
        m_btnHelp->show();
        SetHelpRequested(!QGlobalData::Instance()->m_strHelpRequestId.isEmpty());
        anchor = m_btnHelp;
    } else {
        m_btnHelp->hide();
        if (m_pHelpTip)
            m_pHelpTip->hide();
    }
    if (IsDualScreenMode()) {
        m_btnDualScreen->move(anchor->x() + 73, anchor->y());
        anchor = m_btnDualScreen;
    }
    m_btnMore->move(anchor->x() + 73, anchor->y());
}

void ToolBarWidget::UpdateInviteButtonLayout()
{
    const int role = LocalRole();
    if (IsNewSkin() && role > 0 && role < 3) {
        m_btnInvite->move(15, 0);
        m_btnInvite->setFixedWidth(56);
        m_btnInvite->SetHasArrow(true);
    } else {
        m_btnInvite->move(5, 0);
        m_btnInvite->setFixedWidth(72);
        m_btnInvite->SetHasArrow(false);
    }
    update();
}

// ---- buttons ------------------------------------------------------------------

void ToolBarWidget::on_toolButtonMic_clicked()
{
    slotCloseMessageTip();
    if (!CGlobal::Instance().CanOpenMic()) {
        qDebug() << "[APP]没有打开麦克风权限";
        return;
    }
    OnOpenMic();
}

void ToolBarWidget::OnOpenMic()
{
    if (!CKoRTCHelper::GetInstance().HasMic()) {
        ToastRoom(QStringLiteral("未检测到可用麦克风，请插入设备后重试"));
        return;
    }
    const QString dots(49, QLatin1Char('.'));
    if (m_bMicOpen) {
        qDebug().noquote() << QStringLiteral("Mute") + dots;
        QGlobalFunc::InitCfgDevMic(false);
    } else {
        qDebug().noquote() << QStringLiteral("unMute") + dots;
        QGlobalFunc::InitCfgDevMic(true);
    }
    if (QGlobalData::Instance()->IsNeedRequestpermissionSpeech()) {
        if (m_bMicOpen)
            ToastRoom(QStringLiteral("麦克风已关闭"));
        emit sigToolbarMicClicked(!m_bMicOpen);
        return;
    }
    emit sigToolbarMicClicked(!m_bMicOpen);
    ToastRoom(m_bMicOpen ? QStringLiteral("麦克风已打开") : QStringLiteral("麦克风已关闭"));
}

void ToolBarWidget::on_toolButtonSpeaker_clicked()
{
    qDebug() << "[APP]toolbar speaker clicked";
    slotCloseMessageTip();
    if (!CKoRTCHelper::GetInstance().HasSpeaker()) {
        ToastRoom(QStringLiteral("未检测到可用扬声器，请插入设备后重试"));
        return;
    }
    emit sigSpeakerClicked(!m_bSpeakerOpen);
    ToastRoom(m_bSpeakerOpen ? QStringLiteral("扬声器已打开") : QStringLiteral("扬声器已关闭"));
}

void ToolBarWidget::on_toolButtonCamera_clicked()
{
    slotCloseMessageTip();
    if (!CKoRTCHelper::GetInstance().HasCamera()) {
        ToastRoom(QStringLiteral("未检测到可用摄像头，请插入设备后重试"));
        return;
    }
    qDebug() << "[APP]toolbar camera clicked m_bCameraOpen:" << m_bCameraOpen;
    if (!CGlobal::Instance().CanOpenCamera()) {
        qDebug() << "[APP]没有打开摄像头权限";
        return;
    }
    OnOpenCamera();
}

void ToolBarWidget::OnOpenCamera()
{
    const bool wasOpen = m_bCameraOpen;
    emit cameraClicked(!m_bCameraOpen, false);
    qDebug() << "[APP]OnOpenCamera wasOpen:" << wasOpen << "now:" << m_bCameraOpen;
    const int role = LocalRole();
    // A refused camera was already told by the room.
    if (!wasOpen && role != 1 && role != 2 && !CKoSignalHelper::GetInstance().IsAllowOpenLocalCamera())
        return;
    ToastRoom(m_bCameraOpen ? QStringLiteral("摄像头已打开") : QStringLiteral("摄像头已关闭"));
}

void ToolBarWidget::on_toolButtonAttendee_clicked()
{
    qDebug() << "[APP]tool button attendee clicked";
    emit sigAttendeeBtnClicked(m_btnAttendee->isChecked());
}

void ToolBarWidget::on_toolButtonChat_clicked()
{
    qDebug() << "[APP]tool button chat clicked";
    slotCloseMessageTip();
    if (m_btnChat->isChecked())
        m_labelNewMsg.hide();
    emit sigChatClicked(m_btnChat->isChecked());
}

void ToolBarWidget::on_toolButtonWindowLayout_clicked()
{
    qDebug() << "[APP]window layout clicked";
    slotCloseMessageTip();
    emit QGlobalData::Instance()->sigLayoutSelectionClick();
}

void ToolBarWidget::on_toolButtonDoubleScreenMode_clicked()
{
    qDebug() << "window DoubleScreenMode clicked";
    slotCloseMessageTip();
    if (QGlobalData::Instance()->IsMySelfShare())
        ToastRoom(QStringLiteral("正在共享中,不能切换双屏模式。"));
    else
        emit sigDoubleScreenModeClicked();
}

void ToolBarWidget::on_toolButtonMore_clicked()
{
    qDebug() << "more clicked";
    slotCloseMessageTip();
    if (m_pGroupDiscussTip)
        m_pGroupDiscussTip->hide();
    if (m_pHelpTip)
        m_pHelpTip->hide();
    emit sigMoreMenuClicked();
}

void ToolBarWidget::on_toolButtonExitMeeting_clicked()
{
    qDebug() << "[APP]exit meeting clicked";
    slotCloseMessageTip();
    emit sigExitMeetingClicked();
}

void ToolBarWidget::slotAttendeeButtonCheck(bool)
{
    m_btnAttendee->setChecked(false);
}

// ---- signals from elsewhere -------------------------------------------------------

void ToolBarWidget::InitShareToolbarSlotMap()
{
    // The floating bars of a local share (share tip bar, share tool bar and
    // its more menu) join here once they exist; the tips join on creation.
    connect(this, &ToolBarWidget::sigShowToolbar, this, &ToolBarWidget::slotShowToolbar);
    DlgShareToolBar* share = DlgShareToolBar::GetInstance();
    const auto inMeeting = [] {
        VelmoraAppManager* app = QGlobalData::Instance()->m_pAppManager;
        return app != nullptr && app->IsInMeeting();
    };
    connect(share, &DlgShareToolBar::sigShareToolEndShare, this, [this, inMeeting] {
        if (inMeeting())
            on_toolButtonShareScreen_clicked();
    });
    // An engine error only ever turns an open device off.
    connect(share, &DlgShareToolBar::sigShareToolClickMic, this, [this, inMeeting](bool bForRTCError) {
        if (inMeeting() && (!bForRTCError || m_bMicOpen))
            on_toolButtonMic_clicked();
    });
    connect(share, &DlgShareToolBar::sigShareToolClickCamera, this, [this, inMeeting](bool bForRTCError) {
        if (inMeeting() && (!bForRTCError || m_bCameraOpen))
            on_toolButtonCamera_clicked();
    });
    connect(share, &DlgShareToolBar::sigShareToolClickSpeaker, this, &ToolBarWidget::on_toolButtonSpeaker_clicked);
    connect(share, &DlgShareToolBar::sigShareToolClickAttendee, this, [this] { emit sigAttendeeBtnClicked(true); });
    DlgShareToolMoreMenu* more = DlgShareToolMoreMenu::GetInstance();
    connect(more, &DlgShareToolMoreMenu::sigShareToolMoreMenuClickInvate, this,
            &ToolBarWidget::on_toolButtonInvite_clicked);
    connect(more, &DlgShareToolMoreMenu::sigShareToolMoreMenuClickChat, this, [this] { emit sigChatClicked(true); });
    connect(more, &DlgShareToolMoreMenu::sigShareToolMoreMenuClickLayout, this,
            &ToolBarWidget::on_toolButtonWindowLayout_clicked);
    connect(more, &DlgShareToolMoreMenu::sigShareToolMoreMenuClickEndMeeting, this,
            &ToolBarWidget::on_toolButtonExitMeeting_clicked);
    connect(DlgShareTipBar::GetInstance(), &DlgShareTipBar::sigClickMsgTip, m_btnChat, &QToolButton::click);
}

void ToolBarWidget::InitSlogMap()
{
    connect(SDKSignal::GetInstance(), &SDKSignal::sigMeetingLock, this, [this](bool bLock) {
        qDebug() << "sigMeetingLock， bLock:" << bLock;
        m_btnAttendee->SetIconAndText(GetSkinImagePath() + (bLock ? QStringLiteral("VideoSvg/meeting_lock_attendee.svg")
                                                                  : QStringLiteral("VideoSvg/tool_button_attendee.svg")),
                                      QStringLiteral("参会者"));
        UpdateAttendeeCount();
    });
}

// ---- auto-hide and events --------------------------------------------------------

void ToolBarWidget::onTimerCheckHide()
{
    const int64_t now = NowMs();
    const QPoint p = QCursor::pos();
    bool due = false;
    if (std::abs(p.x() - m_ptLastCursor.x()) <= 4 && std::abs(p.y() - m_ptLastCursor.y()) <= 4) {
        if (now - m_i64LastActivity > 5000) {
            due = true;
            m_i64LastActivity = now;
        }
    } else {
        m_i64LastActivity = now;
        m_ptLastCursor = p;
        // Moves over the video tiles reach no widget of the room (the tiles
        // belong to the screen module): the moving cursor itself brings the
        // resting bar back while it is over the room.
        if (isHidden() && window() != this && window()->frameGeometry().contains(p))
            slotShowToolbar();
    }
    if (!due)
        return;
    for (MessageTip* tip : {m_pInviteTip.data(), m_pGroupDiscussTip.data(), m_pHelpTip.data()})
        if (tip && tip->isVisible())
            return;
    // The open more panel belongs to the bar: a pointer resting on one of
    // its items is a user reading it, and hiding the bar would close it.
    if (m_btnMore && m_btnMore->isChecked())
        return;
    hide();
}

void ToolBarWidget::slotShowToolbar()
{
    m_i64LastActivity = NowMs();
    showNormal();
    raise();
}

bool ToolBarWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame) {
        if (event->type() == QEvent::HoverLeave) {
            emit hideToolTip();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            if (IsNewSkin()) {
                const QPoint pos = static_cast<QMouseEvent*>(event)->pos();
                const QRect invite(m_frameCenter->mapTo(m_frame, m_btnInvite->pos()), m_btnInvite->size());
                if (!invite.contains(pos))
                    slotCloseMessageTip();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ToolBarWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    emit QGlobalData::Instance()->sigToolbarClicked();
}

void ToolBarWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    showInvateTip(false);
}

void ToolBarWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateInviteButtonLayout();
    m_timerCheckHide.start(500);
    emit QGlobalData::Instance()->sigUpdateV2Subtitle();
}

void ToolBarWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit hideAllPopMenus();
    emit QGlobalData::Instance()->sigUpdateV2Subtitle();
}
