// The middle layer's signals the room reacts to: share pauses, device and
// network reports, chat-application invitees, the meeting's end and the
// moves into discussion-group rooms.
#include "meetingroomdialog.h"
#include "roomwords.h"
#include "meetingroomdialog_form.h"

#include "chatwidget.h"
#include "devicesharemanager.h"
#include "dlgshareothertipbar.h"
#include "dlgtormsgbox.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "sharedesktopscreenframe.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThread>

namespace {

// Connects the middle layer's signals to the room, to its own share and to the hub, mostly through
// short lambdas that fetch current state from singletons when the signal arrives. The meeting's
// end is handled differently from the rest: its emitter is held until the room has dealt with it,
// on whichever thread it was emitted. That handler either leaves the meeting or returns the user
// from a discussion group to the main meeting, carrying the microphone and camera state along.
void ShowUserWeakNetwork(const QString& userId, int streamType, int direct, int level)
{
    qInfo() << "[APP]sigRTCUserWeakNetwork user:" << userId << "stream:" << streamType << "direct:" << direct
            << "level:" << level;
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId.toStdString());
    if (!ctrl)
        return;
    // Levels 1 to 5 pass unchanged and anything else becomes 0: 3 stays 3, while 6 or -1 gives 0.
    // Stream type and direction are only logged.
    ctrl->SetNetWeak(level >= 1 && level <= 5 ? level : 0, false);
}

} // namespace

// The connections to SDKSignal and the hub's not-joined list; made once.
void MeetingRoomDialog::InitRoomSignalMap()
{
    // Without this guard a second call would double the connections, and each signal would run its
    // handlers twice.
    if (!m_passage->FirstTime(RoomPassage::Once::SignalMap))
        return;
    SDKSignal* sdk = SDKSignal::GetInstance();
    QGlobalData* hub = QGlobalData::Instance();
    connect(sdk, &SDKSignal::sigMeetingLockError, this, [this] { on_ExitMeeting(EXIT_CODE_LEAVE); });
    connect(sdk, &SDKSignal::sigUserStreamAvailable, this, [this](QString userId, bool mic, bool camera) {
        OnUserStreamAvailable(userId.toStdString(), mic, camera);
    });
    // The share is also the receiver of the connections below, so Qt removes them when it is
    // destroyed and the lambdas never run with a dangling pointer.
    RoomShare* own = &m_sharing->Share();
    connect(sdk, &SDKSignal::sigShareWndPause, own, [own] { own->OnSharedWindowPaused(true); });
    connect(sdk, &SDKSignal::sigShareWndResume, own, [own] { own->OnSharedWindowPaused(false); });
    connect(sdk, &SDKSignal::sigWindowCaptureEventNotify, this, &MeetingRoomDialog::OnWindowCaptureEventNotify);
    connect(DeviceShareManager::GetInstance(), &DeviceShareManager::sigHDMIValid, own, &RoomShare::OnHdmiValid);
    connect(DeviceShareManager::GetInstance(), &DeviceShareManager::sigVCDStartError, own,
            &RoomShare::OnVcdStartError);
    // Another participant's share shows or hides the watching bar over the title.
    connect(MeetingRoomShareManager::Instance(), &MeetingRoomShareManager::sigShowShareTipBar, this, [this](bool show) {
        qInfo() << "[APP]sigShowShareTipBar bShow:" << show;
        DlgShareOtherTipBar* bar = GetShareOtherTipBar();
        if (show) {
            const QString sharer = MeetingRoomShareManager::Instance()->GetShareUserID();
            // A sharer without a video control leaves the bar with the name it had before; the bar
            // is still shown.
            if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(sharer.toStdString()))
                bar->SetShareName(ctrl->GetName());
        }
        bar->Show(show);
    });
    // One handler serves both devices and tells them apart by the last argument: true here for the
    // camera, false below for the microphone.
    connect(sdk, &SDKSignal::sigHasCameraBroadcast, this, [](bool present, SharedEventRecord record) {
        RoomDevices::OnHasDeviceBroadcast(present, record.get(), true);
    });
    connect(sdk, &SDKSignal::sigHasMicBroadcast, this, [](bool present, SharedEventRecord record) {
        RoomDevices::OnHasDeviceBroadcast(present, record.get(), false);
    });
    connect(sdk, &SDKSignal::sigKoChatInviteJoinBroadcast, hub, &QGlobalData::parseKoChatInviteJoinBroadcast);
    connect(sdk, &SDKSignal::sigKoChatInViteJoinRep, hub, &QGlobalData::parseKoChatInviteJoinResp);
    connect(sdk, &SDKSignal::sigKoChatJoined, hub, &QGlobalData::parseKoChatJoined);
    connect(sdk, &SDKSignal::sigKoChatCallTimeout, hub, &QGlobalData::parseKoChatCallTimeout);
    connect(sdk, &SDKSignal::sigKoChatCallCancel, hub, &QGlobalData::parseKoChatCallCancel);
    connect(sdk, &SDKSignal::sigKoChatCallReject, hub, &QGlobalData::parseKoChatCallReject);
    connect(sdk, &SDKSignal::sigKoChatDelUnjoin, hub, &QGlobalData::parseKoChatDelUnJoined);
    connect(sdk, &SDKSignal::sigChangeMeetingPwd, this, [this] {
        // The password is read from the signal helper on delivery, not taken from the signal, so
        // the invitation gets the value valid at that moment.
        m_peopleArea->Invite().ApplyPassword(QString::fromStdString(CKoSignalHelper::GetInstance().GetMeetingPwd()));
    });
    m_checkIn->ListenToSignIn();
    connect(sdk, &SDKSignal::sigRTCUserWeakNetwork, this, &ShowUserWeakNetwork);
    // The emitter waits until the room has shown its box or started leaving.
    // A blocking hop from the room's own thread would wait for itself, so
    // that case runs at once.
    // The meeting is over (left with a reason), or only the discussion group
    // the user is in (back to the main meeting).
    const auto notStartOrEnd = [this] {
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        const QString mainId = signal.GetMainMeetingId();
        const QString current = QString::fromStdString(CGlobal::Instance().m_strACurMeetingID);
        qInfo() << "[APP]sigMeetingNotStartOrEnd main:" << mainId << "current:" << current;
        // With no main id, or main "A" and current "A", the meeting itself is over. Main "A" with
        // current "B" means only the group has ended.
        if (mainId.isEmpty() || mainId == current) {
            m_passage->SetEndMessage(Tr("会议已经结束"));
            on_ExitMeeting(EXIT_CODE_NOT_STARTED);
            return;
        }
        // No callback is passed, so the return to the main meeting below does not depend on the
        // user's answer.
        DlgTORMsgBox::ShowSingleMsgBox(Tr("提示"), Tr("分组讨论已结束"), nullptr, true, Tr("我知道了"), QString());
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        // Open is sent as 2, closed or no video control as 1. An open microphone with a closed
        // camera therefore gives 2 and 1 in the call below, which takes the microphone first.
        const int camera = me && me->IsOpenCamera() ? 2 : 1;
        const int mic = me && me->IsOpenMic() ? 2 : 1;
        // Set before the return starts, so the flag is already in place when the main meeting is
        // entered.
        CGlobalSubtitleData::bCheckLangChange = true;
        signal.ReturnMasterPlace(mainId.toStdString(), signal.GetMainGlobalMeetingId().toStdString(),
                                 signal.GetMeetingRoomName().toStdString(), mic, camera);
    };
    // The direct connection runs the lambda on the emitting thread, which the thread test needs.
    // An automatic connection would queue it from another thread, and the emitter would go on
    // without waiting.
    connect(
        sdk, &SDKSignal::sigMeetingNotStartOrEnd, this,
        [this, notStartOrEnd](bool) {
            if (QThread::currentThread() == thread()) {
                notStartOrEnd();
                return;
            }
            // notStartOrEnd holds a plain pointer to the room, so this guarded one is tested on
            // the room's thread just before it is used.
            QPointer<MeetingRoomDialog> self(this);
            QMetaObject::invokeMethod(
                this,
                [self, notStartOrEnd] {
                    if (self)
                        notStartOrEnd();
                },
                Qt::BlockingQueuedConnection);
        },
        Qt::DirectConnection);
    connect(sdk, &SDKSignal::sigExitRTCBeforeJoinGroup, this, [this](const SharedEventRecord& record) {
        qInfo() << "[APP]sigExitRTCBeforeJoinGroup";
        m_passage->SwitchGroup(record);
    });
    connect(hub, &QGlobalData::sigKoChatUnJoinListUpdate, this, &MeetingRoomDialog::HandleKoChatUnJoinPeson);
    // The caption switch shows or hides the caption column.
    connect(hub, &QGlobalData::sigSubtitleOpenSubtitle, this,
            [this](bool open) { orderFloatWindow(2, 0, open ? 3 : 6, false); });
    // Sits behind the same guard, so it too runs once per room.
    InitRoomEvents();
}


void MeetingRoomDialog::HandleKoChatUnJoinPeson()
{
    // Takes no data from the signal; the roster finds the invitees to show by itself.
    m_peopleArea->Roster().ShowChatInvitees();
}
