/*
 * Turns a manager's requests about this client's microphone and camera into notices, questions and
 * answers. Closing takes effect at once, while opening first asks the user in a box whose callback
 * opens the device and, for the broadcast requests, signals agreement or refusal. Boxes that ask
 * for a device are registered with WatchAsk, and a timer takes them away once that device is open.
 * The invitation to speak works in two steps, OnInviteSpeak filling the shared box and
 * AnswerInviteSpeak reading it back, with m_inviter kept between them.
 */
#include "roomhostactions.h"
#include "roomwords.h"

#include "dlgtormsgbox.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "roomavtoggles.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

// A participant who has no control counts as role 0, which ManagerAsksThisClient turns down like
// any role other than 1 or 2.
int RoleOf(const CCustomerInfo& info)
{
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(UserIdOf(info));
    return ctrl ? ctrl->GetRole() : 0;
}

// Uses find, so looking up an unknown id adds no empty entry to the shared map.
CVideoCtrl* MapControl(const std::string& userId)
{
    QGlobalData* hub = QGlobalData::Instance();
    QMutexLocker lock(&hub->m_mutexUserVideo);
    auto it = hub->m_UserVideoMap.find(userId);
    return it == hub->m_UserVideoMap.end() ? nullptr : it->second;
}

// The word for who asked the local user's microphone or camera.
QString DeviceApplicantWord(const CCustomerInfo& applying)
{
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(UserIdOf(applying));
    // Someone without a control gets the general word. Otherwise role 1 is named as host and every
    // other role as administrator.
    if (!ctrl)
        return Tr("会议管理员");
    return ctrl->GetRole() == 1 ? Tr("主持人") : Tr("管理员");
}

bool ManagerAsksThisClient(const stMsgContent* record)
{
    // The target is checked first, so a request about somebody else is dropped without a log line;
    // the line below is written just for requests that do name this client.
    if (!record || !CKoSignalHelper::GetInstance().IsTargetCustomer(record->target))
        return false;
    const int role = RoleOf(record->acting);
    if (role == 1 || role == 2)
        return true;
    qInfo() << "[APP]a device request that is not from a host or administrator is ignored";
    return false;
}

} // namespace

QString RoomHostActions::ManagerWord(const CVideoCtrl* ctrl, bool muteAll)
{
    // Needs a control that is not null. Role 0 gives "主持人" when muteAll is true and an empty word
    // when it is false; role 3 gives an empty word either way.
    const int role = ctrl->GetRole();
    if (role == 1 || (muteAll && role == 0))
        return Tr("主持人");
    if (role == 2)
        return Tr("管理员");
    return QString();
}

RoomHostActions::RoomHostActions(QWidget* room, std::unique_ptr<RoomHostActionsHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

RoomHostActions::~RoomHostActions() = default;

void RoomHostActions::OnHostCloseCamera()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me || !me->IsOpenCamera())
        return;
    m_host->Notice(Tr("主持人关闭了您的摄像头"));
    m_host->CloseCameraForHost();
}

// A device of this client is switched on only with its user's consent.
void RoomHostActions::OnHostOpenCamera(const stMsgContent* record)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // An already open camera ends this before the sender is looked at, so there is neither a
    // question nor a log line.
    if (!me || me->IsOpenCamera() || !ManagerAsksThisClient(record))
        return;
    m_host->HideToolTip();
    AskToOpenDevice(Tr("主持人请求打开您的摄像头"), true);
}

void RoomHostActions::OnHostOpenMic(const stMsgContent* record)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me || me->IsOpenMic() || !ManagerAsksThisClient(record))
        return;
    AskToOpenDevice(Tr("主持人请求打开您的麦克风"), false);
}

void RoomHostActions::OnHostRequestOpenCamera()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Without a local control the question is still asked, unlike in OnHostOpenCamera.
    if (me && me->IsOpenCamera())
        return;
    AskToOpenDevice(Tr("主持人请求打开您的摄像头"), true);
}

void RoomHostActions::AskToOpenDevice(const QString& question, bool camera)
{
    // The answer arrives later, when this object may be gone; the QPointer is then null and the
    // callback does nothing. The device's state is checked again too, since the user may have
    // opened it while the question was up.
    QPointer<RoomHostActions> self(this);
    DlgTORMsgBox* box = DlgTORMsgBox::ShowSingleMsgBoxOn(
        Tr("提示"), question,
        [self, camera](int answer, void*) {
            if (answer != 1 || !self || DeviceOpen(camera))
                return;
            if (camera)
                self->m_host->OpenCamera();
            else
                self->m_host->OpenMic();
        },
        m_room, true, Tr("同意"), Tr("不同意"));
    WatchAsk(box, camera);
}

bool RoomHostActions::DeviceOpen(bool camera)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Without a local control the device counts as closed, so a watched question stays up.
    return me && (camera ? me->IsOpenCamera() : me->IsOpenMic());
}

void RoomHostActions::WatchAsk(QWidget* box, bool camera, int msgId)
{
    if (!box)
        return;
    // The box is held by a QPointer, so one that is deleted reads as null in CheckAsks and its
    // entry drops out.
    m_asks.push_back({box, camera, msgId});
    if (!m_askWatch) {
        // The device's state has no signal of its own: looked at while a
        // question about it is up, and only then.
        m_askWatch = new QTimer(this);
        m_askWatch->setInterval(250);
        connect(m_askWatch, &QTimer::timeout, this, &RoomHostActions::CheckAsks);
    }
    m_askWatch->start();
}

void RoomHostActions::CheckAsks()
{
    // The questions still waiting are gathered aside, so m_asks is not changed while the loop
    // walks it.
    std::vector<Ask> open;
    for (Ask& ask : m_asks) {
        auto* shared = qobject_cast<QDlgMessageBox*>(ask.box.data());
        // The shared box can be refilled with another question, so being visible is not enough:
        // its type must still be the one watched. Two entries for the same box and type also end
        // here, as the first hides the box and the second finds it hidden.
        if (!ask.box || !ask.box->isVisible() || (shared && shared->GetMsgType() != ask.msgId))
            continue; // answered, or asking something else now
        if (!DeviceOpen(ask.camera)) {
            open.push_back(ask);
            continue;
        }
        qInfo() << "[APP]the device asked for is open: the question closes";
        if (shared)
            shared->hide();
        else
            ask.box->close();
    }
    m_asks = std::move(open);
    if (m_asks.empty())
        m_askWatch->stop();
}

// The answering participant's name directly followed by the answer's text.
void RoomHostActions::ShowApplyAnswer(const CCustomerInfo& applying, int applyType, const char* agreed,
                                      const char* refused)
{
    CKoRTCHelper::GetInstance().WriteLog("MeetingRoomDialog::OnInviteSpeakApply");
    QString text = m_host->DisplayName(UserIdOf(applying));
    // Type 0 from OnOpenMicApply turns the name "A" into "A已打开麦克风", and type 1 into "A拒绝打开麦克风".
    // Any other value shows the name alone.
    if (applyType == 0)
        text += Tr(agreed);
    else if (applyType == 1)
        text += Tr(refused);
    Toast::showTipMeetingRoom(text, m_room, nullptr, QString(), 3000, true);
}

void RoomHostActions::OnInviteSpeakApply(const CCustomerInfo& applying, int applyType)
{
    ShowApplyAnswer(applying, applyType, "已同意您的邀请发言", "已拒绝您的邀请发言");
}

void RoomHostActions::OnOpenMicApply(const CCustomerInfo& applying, int applyType)
{
    ShowApplyAnswer(applying, applyType, "已打开麦克风", "拒绝打开麦克风");
}

void RoomHostActions::OnOpenOtherCameraApply(const CCustomerInfo& applying, int applyType)
{
    ShowApplyAnswer(applying, applyType, "已打开摄像头", "拒绝打开摄像头");
}

void RoomHostActions::OnInviteSpeak(const CCustomerInfo& applying, const CCustomerInfo& target,
                                    const std::string& requestId)
{
    if (!CKoSignalHelper::GetInstance().IsTargetCustomer(target))
        return;
    QString label = Tr("会议管理员");
    if (CVideoCtrl* inviter = QGlobalData::Instance()->GetVideoCtrlByUserID(UserIdOf(applying)))
        label = inviter->GetRole() == 1 ? Tr("主持人") : Tr("管理员");
    // A second invitation refills the one box and replaces what it answers.
    m_inviter = CCustomerInfo();
    m_inviter.customer_id = applying.customer_id;
    m_inviter.device_id = applying.device_id;
    m_inviter.device_type = applying.device_type;
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(m_room, true);
    box->ShowMessage(label + Tr(" 邀请您发言"), Tr("同意"), Tr("不同意"), MsgDlgBox_InviteSpeak, Tr("提示"));
    box->SetRequestID(QString::fromStdString(requestId));
    // The box gets the address of the member, which outlives this call as a local copy would not.
    // AnswerInviteSpeak also takes a pointer that is not null as the sign of an unanswered
    // invitation.
    box->SetUserData(&m_inviter);
    box->SetCustomerInfo(m_inviter);
}

void RoomHostActions::AnswerInviteSpeak(bool accepted)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(m_room, true);
    // The box holds the inviter only while the invitation is unanswered.
    const bool hasInviter = box->GetUserData() != nullptr;
    // The id and the inviter are taken out before the box is cleared, and all of that happens
    // before anything is opened or sent. A second answer to the same invitation therefore finds no
    // inviter and sends no signal.
    const std::string requestId = box->GetRequestID().toStdString();
    const CCustomerInfo inviter = std::exchange(m_inviter, CCustomerInfo());
    box->SetUserData(nullptr);
    box->SetRequestID(QString());
    // Accepting opens the microphone even when no inviter is held; just the signal is left out.
    // Refusing without an inviter does nothing.
    if (accepted) {
        m_host->OpenMic();
        if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
            me->SetOpenMic(true);
        if (hasInviter)
            signal.AgreeOpenMic(requestId, inviter);
        else
            qInfo() << "getUserDataPtr return null";
    } else if (hasInviter) {
        signal.RefuseOpenMic(requestId, inviter);
    }
}

void RoomHostActions::AskForDevice(const QString& text, const char* logLine, const CCustomerInfo& applying,
                                   bool camera, std::function<void()> open, Answer agree, Answer refuse)
{
    // Copied because `applying` is a reference that may no longer be valid when the user answers.
    const CCustomerInfo asker = applying;
    QPointer<RoomHostActions> self(this);
    DlgTORMsgBox* box = DlgTORMsgBox::ShowSingleMsgBoxOn(
        Tr("提示"), text,
        [self, asker, logLine, open = std::move(open), agree, refuse, camera](int result, void*) {
            qInfo() << logLine << result;
            CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
            // Opened meanwhile by the user's own hand: what was asked is done.
            if (DeviceOpen(camera)) {
                (signal.*agree)(asker);
                return;
            }
            // The check of `self` must come before open(), as the callers' functions capture a
            // plain `this`. The refusal needs just the signal helper and the copied asker, so it
            // can go out after this object is gone.
            if (result != 1 || !self) {
                (signal.*refuse)(asker);
                return;
            }
            open();
            (signal.*agree)(asker);
        },
        m_room, true, Tr("同意"), Tr("不同意"));
    WatchAsk(box, camera);
}

void RoomHostActions::OnMicBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target, bool open)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (!CKoSignalHelper::GetInstance().IsTargetCustomer(target)) {
        // Nothing changes on this client's own devices here; the other participant's marks are
        // refreshed if they have a control.
        if (CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(UserIdOf(target))) {
            m_host->ParticipantChanged(ctrl, 6);
            m_host->ParticipantChanged(ctrl, 2);
        }
        return;
    }
    const QString word = DeviceApplicantWord(applying);
    if (!open) {
        m_host->Notice(word + Tr("关闭您的麦克风 "));
        if (CVideoCtrl* me = hub->GetMyVideoCtrl())
            me->SetOpenMic(false);
        m_host->SwitchMicrophone(false, true);
        return;
    }
    AskForDevice(word + Tr("请求打开您的麦克风"), "[APP]OnOpenUserMicBroadcast iType:", applying, false,
                 [this] {
                     if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
                         me->SetOpenMic(true);
                     m_host->SwitchMicrophone(true, false);
                 },
                 &CKoSignalHelper::AgreeHostOrAdminOpenMic, &CKoSignalHelper::RefuseHostOrAdminOpenMic);
}

void RoomHostActions::OnCameraBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target, bool open)
{
    if (!CKoSignalHelper::GetInstance().IsTargetCustomer(target))
        return;
    const QString word = DeviceApplicantWord(applying);
    if (!open) {
        m_host->Notice(word + Tr("关闭您的摄像头 "));
        if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
            me->SetOpenCamera(false);
        m_host->SetLocalCamera(false);
        // Set along with the camera in both directions: true here, and false once the user agrees
        // to open it.
        CGlobal::Instance().SetCurKeepCameraOff(true);
        return;
    }
    AskForDevice(word + Tr("请求打开您的摄像头"), "[APP]OnOpenUserCameraBroadcast iType:", applying, true,
                 [this] {
                     if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
                         me->SetOpenCamera(true);
                     CGlobal::Instance().SetCurKeepCameraOff(false);
                     m_host->SetLocalCamera(true);
                 },
                 &CKoSignalHelper::AgreeHostOrAdminOpenCamera, &CKoSignalHelper::RefuseHostOrAdminOpenCamera);
}

void RoomHostActions::OnAllMicsClosed(const CCustomerInfo& applying)
{
    // Later joins and re-joins start muted, whoever receives this.
    CGlobal::Instance().SetTempEnterMeetingMode(1);
    CKoSignalHelper::GetInstance().SetJoinMeetingMute(true);
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // The join settings above are already made when roles 0, 1 and 2 leave here with their
    // microphone as it was. Role 3 and above go on to be muted, as does a client without a local
    // control.
    if (me && me->GetRole() < 3)
        return;
    CVideoCtrl* ctrl = MapControl(UserIdOf(applying));
    // ManagerWord reads the control's role, so a null one must not reach it.
    if (!ctrl)
        return;
    m_host->Notice(ManagerWord(ctrl, true) + Tr("将全体静音"));
    m_host->SwitchMicrophone(false, true);
    if (me) {
        me->SetOpenMic(false);
        m_host->ParticipantChanged(me, 6);
    }
}

void RoomHostActions::OnAllMicsOpened(const CCustomerInfo& applying)
{
    // Comes before the returns below, so it also runs for whoever lifted the mute and for a
    // microphone that is already open.
    RoomAvToggles::DropApplySpeechQuestion();
    CVideoCtrl* ctrl = MapControl(UserIdOf(applying));
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // The host who lifted the mute all hears it too: nothing to ask itself.
    if (!ctrl || ctrl == me || (me && me->IsOpenMic()))
        return;
    QDlgMessageBox* box = QDlgMessageBox::GetGlobalMsgBox(m_room);
    box->ShowMessage(ManagerWord(ctrl, false) + Tr("请求打开您的麦克风"), Tr("同意"), Tr("不同意"),
                     MsgDlgBox_HostOpenMic, Tr("提示"));
    // The type passed here lets CheckAsks tell this question from a later one in the same box,
    // which it must not hide when the microphone opens.
    WatchAsk(box, false, MsgDlgBox_HostOpenMic);
}
