/*
 * Lets the user enter a share code and join a terminal's meeting through MeetingController.
 * Outside a meeting a click starts at once; during one it only records a pending flag and the
 * current meeting id, and the later sigCanJoinMeeting either starts the share or drops it. The
 * inputs are locked on each start and released by a timer. A successful join is noticed through
 * WM_JOINED_MEETING, which the page passes on as sigScreenShareJoin.
 */
#include "mainuiscreensharewgt.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "common/utility.h"
#include "mainuiformparts.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "toast.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTimer>

namespace {

constexpr int kScreenShareJoined = 65546;


} // namespace

MainUIScreenShareWgt::MainUIScreenShareWgt(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUIScreenShareWgt"));
    setWindowTitle(QStringLiteral("Form"));
    resize(672, 600);
    frmFrameStartMeeting = MakeFormChild<QFrame>(this, "frmFrameStartMeeting", QRect(0, 0, 672, 580));
    frmFrameStartMeeting->setStyleSheet(QStringLiteral("#frmFrameStartMeeting{border:0px solid rgb(0,0,0);}"));
    frmFrameStartMeeting->setFrameShape(QFrame::StyledPanel);
    frmFrameStartMeeting->setFrameShadow(QFrame::Raised);
    QWidget* f = frmFrameStartMeeting;
    lblScreenShare = MakeFormChild<QLabel>(f, "lblScreenShare", QRect(40, 13, 491, 22));
    lblScreenShare->setText(tr("屏幕共享"));
    lblScreenCode = MakeFormChild<QLabel>(f, "lblScreenCode", QRect(199, 162, 201, 20));
    lblScreenCode->setText(tr("投屏码"));
    pbStartScreenShare = MakeFormChild<QPushButton>(f, "pbStartScreenShare", QRect(200, 260, 272, 42));
    pbStartScreenShare->setText(tr("开始共享"));
    leScreenCode = MakeFormChild<QLineEdit>(f, "leScreenCode", QRect(200, 200, 272, 42));
    leScreenCode->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    leScreenCode->setPlaceholderText(tr("请输入6位投屏码"));
    lblScreenShareDescription = MakeFormChild<QLabel>(f, "lblScreenShareDescription", QRect(40, 39, 531, 20));
    lblScreenShareDescription->setText(tr("投屏码在大屏终端共享屏幕菜单中的电脑应用投屏选项中"));
    cbConnectVoice = MakeFormChild<QCheckBox>(f, "cbConnectVoice", QRect(50, 206, 111, 20));
    cbConnectVoice->setText(tr("自动连接语音"));
    connect(pbStartScreenShare, &QPushButton::clicked, this, &MainUIScreenShareWgt::on_pbStartScreenShare_clicked);

    leScreenCode->setContextMenuPolicy(Qt::NoContextMenu);
    // Keeps input method composition out of a field that takes only Latin letters and digits.
    leScreenCode->setAttribute(Qt::WA_InputMethodEnabled, false);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuiscreensharewgt.qss"));
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MainUIScreenShareWgt::on_middleLayerPostMsg);
    // Six characters from older servers, ten from the local cloud's.
    leScreenCode->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[a-zA-Z0-9]{6,10}")), leScreenCode));
    // Same upper bound as the validator's pattern. A text shorter than six characters is an
    // intermediate state to the validator, which is what allows typing the code one character at a
    // time.
    leScreenCode->setMaxLength(10);
    // The box still feeds the logic while hidden. As long as it stays unchecked, shares start
    // without audio and a join sets keep-mute to true.
    cbConnectVoice->hide();
    // The page filters its own events, so it sees presses on its bare area and those its children
    // leave unhandled.
    installEventFilter(this);
    connect(QGlobalData::Instance(), &QGlobalData::sigCanJoinMeeting, this, &MainUIScreenShareWgt::OnCanJoinMeeting);
}

void MainUIScreenShareWgt::ClearCode()
{
    leScreenCode->clear();
}

void MainUIScreenShareWgt::SetInputsEnabled(bool enabled)
{
    pbStartScreenShare->setEnabled(enabled);
    cbConnectVoice->setEnabled(enabled);
    leScreenCode->setEnabled(enabled);
}

void MainUIScreenShareWgt::ArmReenable()
{
    // The inputs come back 4 s after a start, whatever became of it.
    auto* timer = new QTimer(this);
    // Made anew for each start and deleted after its single shot; as a child of the page it cannot
    // fire after the page is destroyed.
    timer->setObjectName(QStringLiteral("shareReenableTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        SetInputsEnabled(true);
        timer->deleteLater();
    });
    timer->start(4000);
}

// The pending state is cleared first, so a later sigCanJoinMeeting cannot start the same share
// again. The code and audio flag must be stored in the controller before the join, because
// MyJoinByShareCode takes no arguments. When the environment test returns false, no join is made
// here.
void MainUIScreenShareWgt::StartShare(const QString& code, bool shareAudio)
{
    m_bSharePending = false;
    m_pendingMeetingId.clear();
    MeetingController* controller = MeetingController::GetInstance();
    controller->SetShareCodeParam(code, shareAudio);
    if (controller->TestRoomNoOrShareCodeIsPrivateEnv(code, true, false))
        controller->MyJoinByShareCode();
}

// An empty code returns before the inputs are locked, so the user can type straight away. A
// missing app manager counts as not being in a meeting.
void MainUIScreenShareWgt::on_pbStartScreenShare_clicked()
{
    qDebug() << "[APP]User Clicked CShareWithCodeDlg::OnBtnStartShareClicked";
    const bool shareAudio = cbConnectVoice->isChecked();
    const QString code = leScreenCode->text();
    if (code.isEmpty()) {
        Toast::showTipNew(this, tr("请输入投屏码"), Toast::POS_BOTTOM_CENTER, 0, -160,
                          QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
        return;
    }
    SetInputsEnabled(false);
    VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
    if (manager && manager->IsInMeeting()) {
        qDebug() << "InMeeting cant sharescreen";
        m_bSharePending = true;
        // Ties the request to this meeting; OnCanJoinMeeting compares it before starting anything.
        m_pendingMeetingId = CGlobal::Instance().m_strACurMeetingID;
    } else {
        qDebug() << "[APP]sharecode:" << code << ",bShareAudio: " << shareAudio;
        StartShare(code, shareAudio);
    }
    ArmReenable();
}

// Without a pending share the signal merely unlocks the inputs.
void MainUIScreenShareWgt::OnCanJoinMeeting()
{
    if (!m_bSharePending) {
        SetInputsEnabled(true);
        return;
    }
    // Used up before the comparison, so a request gets one chance whichever way it goes: pending
    // for meeting A while the current id is B means it is dropped. A match relies on
    // m_strACurMeetingID still naming the meeting that ended when the signal arrives.
    m_bSharePending = false;
    // Only the end of the meeting that held the share starts it.
    if (m_pendingMeetingId != CGlobal::Instance().m_strACurMeetingID) {
        qWarning() << "[APP]pending share dropped: another meeting ended";
        m_pendingMeetingId.clear();
        SetInputsEnabled(true);
        return;
    }
    // Only the flag and the meeting id were kept, so the code and audio choice are read afresh,
    // and an edit made while waiting takes effect.
    const bool shareAudio = cbConnectVoice->isChecked();
    const QString code = leScreenCode->text();
    SetInputsEnabled(false);
    qDebug() << " sigCanJoinMeeting, qstrShareCode:" << code << ", bShareAudio:" << shareAudio;
    StartShare(code, shareAudio);
    ArmReenable();
}

// Joins that happen while the page is hidden, or that carry a zero wParam, are not reported as
// screen shares.
void MainUIScreenShareWgt::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    if (!isVisible() || payload.msg() != WM_JOINED_MEETING || payload.wParam() == 0)
        return;
    // Set before the signal, so directly connected receivers already find the mute choice in
    // place.
    CGlobal::Instance().SetCurKeepMute(!cbConnectVoice->isChecked());
    emit sigScreenShareJoin(kScreenShareJoined, payload.wParam());
}

void MainUIScreenShareWgt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    leScreenCode->setFocus();
}

bool MainUIScreenShareWgt::eventFilter(QObject* watched, QEvent* event)
{
    // A press beside the field takes the focus away from it; the event is then passed on and not
    // consumed.
    if (watched == this && event->type() == QEvent::MouseButtonPress)
        leScreenCode->clearFocus();
    return QWidget::eventFilter(watched, event);
}
