// The controller's share of the middle layer's messages: those about the
// meeting as a whole, which must work with or without a room window. The
// payload is read during the call only; the listener's holder frees it.
#include "appmsgids.h"
#include "common/utility.h"
#include "cprocesshelper.h"
#include "dlgtormsgbox.h"
#include "meetingcontroller.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "velmoraappmanager.h"
#include "videoctrl.h"

#include <KoMeetingApi/KoMeetingApi.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <thread>
#include <komeetingdll/outsidejson.h>

namespace {

const QString kTipIcon = QStringLiteral(":/Image/video/tishi_2x.png");

// The record stays inside the payload, so the pointer is good only until the handler returns. A
// zero wParam gives a null pointer, which is why each caller tests the result before use.
const stMsgContent* RecordOf(const KoMsgPayload& payload)
{
    return reinterpret_cast<const stMsgContent*>(payload.wParam());
}

} // namespace

// Picks the handler by message number. What wParam and lParam hold depends on that number: a plain
// code, a pointer to C text or a pointer to a record, so a new case has to read them in the form
// its message uses. Numbers without a case are dropped silently.
void MeetingController::on_middleLayerPostMsg(KoMsgPayload payload)
{
    const int msg = payload.msg();
    const uintptr_t wParam = payload.wParam();
    const uintptr_t lParam = payload.lParam();
    switch (msg) {
    case WM_RTC_ERROR:
        OnRtcErrorOutsideMeeting(int(wParam));
        break;
    case WM_SIGNAL_REQUEST_FAILED:
        OnSignalNeedpwd(wParam, lParam);
        break;
    case WM_SIGNAL_USER_JOINED:
        if (const stMsgContent* record = RecordOf(payload))
            OnJoinedMeetingBroadcast(record->joined, 0, record->event_param);
        break;
    case WM_SIGNAL_NICKNAME_CHANGED:
    case WM_SIGNAL_ASSIGN_HOST:
    case WM_SIGNAL_MEETING_PRIVILEGE_010102:
    case WM_SIGNAL_DISCUSS_013600:
    case WM_SIGNAL_DISCUSS_013610:
    case WM_SIGNAL_DISCUSS_013620:
    case WM_SIGNAL_DISCUSS_013630:
    case WM_SIGNAL_START_DISCUSSION:
        // The record is only tested for presence here; the whole payload goes on to
        // ForwardOrDefer, and a message without a record is dropped.
        if (RecordOf(payload))
            ForwardOrDefer(payload);
        break;
    case WM_SIGNAL_MEETING_PRIVILEGE_011000:
        OnCloseSpeechRecognition();
        break;
    case WM_SIGNAL_MEETING_PRIVILEGE_011001:
        OnOpenSpeechRecognition(wParam, lParam);
        break;
    case WM_ONLY_INTERNAL_MEMBER_ALLOWED:
        OnOnlyInternalMemberAllowed();
        break;
    case WM_COMPANY_INFO_CHANGED:
        QDlgMessageBox::GetInstance(nullptr, true)
            ->ShowMessageOverParent(QStringLiteral("组织信息已更改，请重新发起会议"), QStringLiteral("确定"), QString(),
                                    0, QString());
        break;
    case WM_EXIT_MEETING:
        OnExitMeetingNotice(int(wParam));
        break;
    case WM_JOINED_MEETING:
        OnJoinedMeetingMsg(wParam);
        break;
    case WM_RTC_EXIT_ROOM:
        emit QGlobalData::Instance()->sigCanJoinMeeting();
        break;
    case WM_SIGNAL_NORIGHT_TO_SETALL:
        OnNoRightToSetAll();
        break;
    case WM_SIGNAL_MEETING_ONGOING: {
        // Both parameters are addresses of UTF-8 text, and zero stands for an empty string.
        // Conversion to QString makes a copy, so the handler does not depend on the payload's
        // memory.
        QString meetingId = QString::fromUtf8(wParam ? reinterpret_cast<const char*>(wParam) : "");
        QString theme = QString::fromUtf8(lParam ? reinterpret_cast<const char*>(lParam) : "");
        OnMeetingAlreadyExist(meetingId, theme);
        break;
    }
    case WM_SIGNAL_ERROR_100023:
        OnMeetingFull(wParam, lParam);
        break;
    // These three refusals share one step: the room number is recorded under the current customer
    // id, and no message is shown from here.
    case WM_SIGNAL_ERROR_100005:
    case WM_SIGNAL_ERROR_100006:
    case WM_SIGNAL_MEETING_NOT_STARTED:
        // The number still goes into the meeting-number history.
        DataManager::GetInstance().InsertMeetingHistoryRecord(
            m_qstrRoomNo, QString::fromStdString(CKoAccountHelper::GetInstance().GetCustomerId()));
        break;
    case WM_RECORD_FINISHED:
        QDlgMessageBox::GetInstance(nullptr, true)
            ->ShowMessageOverParent(QStringLiteral("录制结束，已自动保存文件，\n稍后可通过设置-存储页面快速打开。"),
                                    QStringLiteral("确定"), QString(), 0, QStringLiteral("提示"));
        break;
    case WM_SIGNAL_NOTIFY_CONNECT_NMAI:
        if (const stMsgContent* record = RecordOf(payload))
            OnAssistantJoined(*record);
        break;
    case WM_SIGNAL_NOTIFY_DISCONNECT_NMAI: {
        CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
        // Undoes what OnAssistantJoined set up: the room id is emptied first, then the audio
        // connection is dropped. The nickname is left as it was.
        assistant.SetRoomId(QString());
        assistant.DisconnectAudio();
        break;
    }
    case IM_CONNECT_SUCCESS:
        OnAssistantConnected();
        break;
    case WM_SIGNAL_DISCUSS_014100:
        if (const stMsgContent* record = RecordOf(payload))
            OnReceiveQualityGroup(*record);
        break;
    case WM_SIGNAL_NOTIFY_TRANSLATION_GROUP:
        if (const stMsgContent* record = RecordOf(payload))
            OnQualityGroupSummary(*record);
        break;
    case IM_CONNECT_FAIL:
        qWarning() << "质量IM群组连接失败 IM_CONNECT_FAIL ";
        break;
    case WM_SIGNAL_TOKEN_INVALID:
        OnTokenInvalid();
        break;
    case WM_SIGNAL_DISCUSSION_ALL_MSG:
        if (const stMsgContent* record = RecordOf(payload))
            OnDiscussionAllMsg(*record);
        break;
    case WM_SIGNAL_SYNC_MEETING_TIME:
        if (const stMsgContent* record = RecordOf(payload))
            OnFreeMeetingTime(*record);
        break;
    case WM_SIGNAL_DURATION_REMINDER:
        if (const stMsgContent* record = RecordOf(payload))
            OnDurationReminder(*record);
        break;
    default:
        break;
    }
}

// Tells a user who is not in a meeting that a device permission is missing. Two codes count, 3005
// for the microphone and 3001 for the camera; others leave without a trace. A missing application
// manager is treated as being outside a meeting.
void MeetingController::OnRtcErrorOutsideMeeting(int code)
{
    VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
    if (manager && manager->IsInMeeting())
        return;
    const bool microphone = code == 3005;
    if (!microphone && code != 3001)
        return;
    // A reference to the member itself, so the assignment below fills the right one. Each device
    // has its own pointer, so a microphone box does not keep a camera box from opening.
    QPointer<DlgTORMsgBox>& box = microphone ? m_pMicPermissionBox : m_pCameraPermissionBox;
    // While a box for this device is still open, a repeated error opens no second one. The pointer
    // turns null when the box is deleted or when its callback clears it, and the next error may
    // then show it again.
    if (!box) {
        // There is no settings page to open on Linux: the box tells the user
        // what to allow in the desktop's privacy settings.
        const QString message =
            microphone ? QStringLiteral("当前无权限使用麦克风，可前往电脑系统“设置-隐私-麦克风权限”中开启设备权限。")
                       : QStringLiteral("当前无权限使用摄像头，可前往电脑系统“设置-隐私-摄像头权限”中开启设备权限。");
        // The box can outlive this controller, so the callback holds a guarded pointer and tests
        // it before it touches the members.
        QPointer<MeetingController> self(this);
        box = DlgTORMsgBox::ShowSingleMsgBoxOn(
            QStringLiteral("提示"), message,
            [self, microphone](int result, void*) {
                qInfo() << "[APP]OnWebRtcError DlgTORMsgBox iType:" << result;
                if (self)
                    (microphone ? self->m_pMicPermissionBox : self->m_pCameraPermissionBox) = nullptr;
            },
            nullptr, false, QStringLiteral("前往设置"), QStringLiteral("取消"));
    }
    // Sent on each microphone error that gets this far, even when the box was already open; the
    // camera has no such signal here.
    if (microphone)
        emit QGlobalData::Instance()->sigRtcErrAudio();
}

void MeetingController::OnOnlyInternalMemberAllowed()
{
    qInfo() << "WM_ONLY_INTERNAL_MEMBER_ALLOWED";
    const QString company = CKoSignalHelper::GetInstance().GetMeetingCompanyName();
    // Both places are filled by one call with two arguments. Two chained calls would search the
    // first company name for place markers as well, so a name containing "%2" would be altered.
    const QString message = QStringLiteral("您正在加入%1内部会议，只有%2成员才可入会").arg(company, company);
    // With a start type other than 0 the text goes out through the process helper, and none of the
    // dialogs below is opened.
    if (CGlobal::m_startType != 0) {
        CProcessHelper::GetInstance()->DisplayKLMsg(message);
        return;
    }
    ConnectEndDlgMsg();
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, false);
    // The private room is tested before the logon state, so a logged-on user refused by a private
    // room still gets variant 19. For other rooms, 20 is shown to logged-on users and 21, which
    // offers a logon, to the rest.
    if (CGlobal::Instance().IsPrivateRoom(m_qstrRoomNo))
        box->ShowMessageOverParent(message, QStringLiteral("登录Velmora账号"), QStringLiteral("知道了"), 19, QString());
    else if (CKoAccountHelper::GetInstance().IsUserLogon())
        box->ShowMessageOverParent(message, QStringLiteral("知道了"), QString(), 20, QStringLiteral("提示"));
    else
        box->ShowMessageOverParent(message, QStringLiteral("登录内部账号"), QStringLiteral("知道了"), 21, QString());
}

void MeetingController::OnExitMeetingNotice(int status)
{
    // One arming lets one notice through. The flag is cleared before the status is examined, so
    // repeated exit messages do not stack up dialogs, and a status without a text uses up the
    // arming too.
    if (!m_bExitNoticeArmed)
        return;
    m_bExitNoticeArmed = false;
    QString text;
    if (status == 501)
        text = QStringLiteral("网络异常，请检查网络");
    else if (status == 100006)
        text = QStringLiteral("主持人结束会议");
    else if (status == 100044)
        text = QStringLiteral("主持人将您请出会议");
    if (text.isEmpty())
        return;
    // In a chat meeting all three texts go to the process helper. Elsewhere only 100006 and 100044
    // open a dialog.
    if (CGlobal::Instance().IsKoChatMeeting()) {
        CProcessHelper::GetInstance()->DisplayKLMsg(text);
        return;
    }
    // Outside the chat application a network loss shows nothing here.
    if (status != 501)
        QDlgMessageBox::GetInstance(nullptr, false)
            ->ShowMessageOverParent(text, QStringLiteral("确定"), QString(), 0, QString());
}

void MeetingController::OnJoinedMeetingMsg(uint64_t wParam)
{
    qInfo() << "WM_JOINED_MEETING wParam:" << wParam;
    // A zero parameter ends the handling before anything is saved or passed on.
    if (!wParam)
        return;
    if (!m_bAppointMeeting)
        QGlobalFunc::SaveLastJoinName(m_qstrJoinName);
    // Done before OnJoinedMeeting, so the test sees whether a room window existed when the message
    // arrived.
    if (!GetMeetingRoom())
        CKoSignalHelper::GetInstance().SetShareCustomerInfo();
    OnJoinedMeeting(wParam);
}

void MeetingController::OnNoRightToSetAll()
{
    qInfo() << "[APP]WM_SIGNAL_NORIGHT_TO_SETALL == msg";
    // The configured tip takes precedence; the built-in sentence is used only when that tip is
    // empty.
    QString text = CGlobal::Instance().GetSignalSysCfgSelectRoomRangeTips(true);
    if (text.isEmpty())
        text = QStringLiteral("您只能发起组织内成员可加入的会议，如需调整请联系公司会议管理员");
    if (IsNewSkin()) {
        CProcessHelper::GetInstance()->DisplayKLMsg(text);
        return;
    }
    QDlgMessageBox::GetInstance(nullptr, false)
        ->ShowMessageOverParent(text, QStringLiteral("好的"), QString(), 0, QStringLiteral("提示"));
}

void MeetingController::OnMeetingFull(uint64_t wParam, uint64_t lParam)
{
    // Without a room window the refusal is handled by OnSignalRightInsufficient, which gets both
    // parameters unchanged. With one, a toast is shown and the signal follows from a thread that
    // captures nothing, so it does not depend on this controller's lifetime.
    if (!GetMeetingRoom()) {
        OnSignalRightInsufficient(wParam, lParam);
        return;
    }
    Toast::showTip(QStringLiteral("加入会议失败,当前会议已达到最大会议容量"), nullptr, kTipIcon, 3000);
    // Queued to the UI thread like every signal from a helper thread.
    std::thread([] { emit SDKSignal::GetInstance()->sigMeetingNotStartOrEnd(false); }).detach();
}

void MeetingController::OnTokenInvalid()
{
    // Start type 0 renews the token in this process. For other start types the request is sent out
    // as "fresh_token" through the process helper, and without a room window the program exits
    // after 3 s; with one it keeps running.
    if (CGlobal::m_startType == 0) {
        CKoAccountHelper::GetInstance().FreshToken();
        return;
    }
    Toast::showTip(QStringLiteral("账号异常，请稍后重试"), nullptr, kTipIcon, 3000);
    qInfo() << "WM_SIGNAL_TOKEN_INVALID";
    CProcessHelper::GetInstance()->SendShareData(QStringLiteral("fresh_token"));
    if (!GetMeetingRoom())
        Schedule(3000, [this] { AppExit(); });
}

void MeetingController::OnDiscussionAllMsg(const stMsgContent& record)
{
    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(QByteArray::fromStdString(record.event_param), doc);
    if (!parsed)
        return;
    const QJsonObject object = doc.object();
    // A missing key, or a value that is not a string, gives an empty string rather than an error.
    const QString message = object.value(QStringLiteral("msg")).toString();
    QString sender = object.value(QStringLiteral("u_n")).toString();

    IMeetingRoom* room = GetMeetingRoom();
    // Messages that arrive before the room is ready are dropped, not kept for later.
    if (!room || !room->IsRoomReady())
        return;
    // Who sent it is the signalling layer's word, not the payload's: the
    // name a participant writes never makes a line the user's own.
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const bool own = room->GetDiscussAuth() == QLatin1String("HOST") && signal.IsTargetCustomer(record.acting);
    if (own) {
        sender = QStringLiteral("我");
    } else {
        // The name is looked up in two steps, from the acting id to the meeting user id and from
        // there to the display name. Only when that yields nothing is the name in the payload
        // used.
        const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(record.acting);
        const QString known = QGlobalData::Instance()->GetUserNameByUserID(QString::fromStdString(userId));
        if (!known.isEmpty()) {
            sender = known;
        } else {
            // The payload's name may be encrypted. A result of 0 means the buffer holds the plain
            // name; with any other result the sender stays as it was received.
            char plain[128] = {};
            if (MeetingApi_DecryptMessage(sender.toUtf8().constData(), plain, sizeof plain, 3) == 0)
                sender = QString::fromUtf8(plain);
        }
    }
    room->AddChatMessage(message, sender, QStringLiteral("全体讨论组"), 2, own);
}

bool MeetingController::IsMyMicOpen() const
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Without a video control for this user the microphone counts as closed.
    return me && me->m_bMicOpen;
}

void MeetingController::OnAssistantJoined(const stMsgContent& record)
{
    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(QByteArray::fromStdString(record.event_param), doc);
    if (!parsed)
        return;
    // Valid JSON can also be an array, which would read as an object without keys; it is logged
    // and refused here instead.
    if (!doc.isObject()) {
        qWarning() << "json parser failed";
        return;
    }
    const QJsonValue roomId = doc.object().value(QStringLiteral("room_id"));
    // A missing or non-string room_id leaves the assistant's nickname and room untouched.
    if (!roomId.isString())
        return;
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Name and room are set before the audio test, so they are in place when it starts. With the
    // microphone closed they are still stored, but no audio test is made.
    assistant.SetNickName(me ? me->m_qstrName : QString());
    assistant.SetRoomId(roomId.toString());
    if (IsMyMicOpen())
        assistant.TestConnectAudio();
}

void MeetingController::OnDurationReminder(const stMsgContent& record)
{
    bool ok = false;
    // The whole trimmed text must be a number: " 90 " gives 90, while "90s" and an empty text
    // fail.
    const int seconds = QString::fromStdString(record.event_param).trimmed().toInt(&ok);
    // A text that is no number of seconds gives no reminder.
    if (!ok || seconds < 0)
        return;
    // Minutes are rounded down and start above 60: 60 shows 60 seconds, 90 shows 1 minute and 150
    // shows 2 minutes.
    const QString text = seconds > 60 ? QStringLiteral("会议将于%1分钟后自动结束").arg(seconds / 60)
                                      : QStringLiteral("会议将于%1秒后自动结束").arg(seconds);
    DlgTORMsgBox::ShowSingleMsgBox(QStringLiteral("提示"), text, nullptr, true, QStringLiteral("我知道了"), QString());
}
