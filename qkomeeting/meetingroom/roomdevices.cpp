/*
 * Keeps the three device pop-up lists in step with the tool bars and turns the engine's
 * device-change records into marks, notices and questions. Arrow clicks reach ShowFromToolBar or
 * ShowFromShareToolBar, which read a list again before showing it. Device records enter through
 * MessageRows and OnDeviceChange: audio changes are handled after a short delay, camera changes at
 * once. The real input and output ids in CGlobal are shared state: AnnounceInUse compares against
 * them and then overwrites them, so its order with their other readers matters. Tool bar, settings
 * and share changes go through the host.
 */
#include "roomdevices.h"

#include "devicesharemanager.h"
#include "dlgsharetipbar.h"
#include "dlgsharetoolbar.h"
#include "dlgtormsgbox.h"
#include "meetingcontroller.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <QWidget>

namespace {

// Compared with the device names kept in CGlobal, so it is a stored value and not just a caption:
// it stays untranslated and must match what is stored there.
const QString kSystemDefault = QStringLiteral("系统默认");

// Looks texts up under the "MeetingRoomDialog" context, so a translation is found only if it is
// filed under that name.
QString TrRoom(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

// A null pointer becomes an empty string, which AnnounceInUse takes as "no name known" and so
// shows no notice.
QString Text(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// The host must not be null, as it is dereferenced here. m_host refers into m_ownHost, so
// m_ownHost has to stay declared before it in the class: members are initialised in declaration
// order.
RoomDevices::RoomDevices(QWidget* room, std::unique_ptr<RoomDevicesHost> host, Timing timing)
    : QObject(room), m_room(room), m_ownHost(std::move(host)), m_host(*m_ownHost), m_timing(timing)
{
    m_pPopMenuMicList = new PopMenuMicList(room);
    m_pPopMenuSpeakList = new PopMenuSpeakList(room);
    m_pPopMenuCameraList = new PopMenuCameraList(room);
    const Kind kinds[] = {PopMenuDeviceList::Mic, PopMenuDeviceList::Speaker, PopMenuDeviceList::Camera};
    for (Kind kind : kinds) {
        PopMenuDeviceList* list = List(kind);
        // Qt::Tool makes the list a window of its own although the room remains its parent and
        // deletes it.
        list->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        list->hide();
        // The receiver is this object, which is what lets Detach cut both connections in one call
        // per list.
        connect(list, &PopMenuDeviceList::sigCloseDialog, this, [this, kind] { CloseLater(kind); });
        connect(list, &PopMenuDeviceList::sigBtnSettingsClicked, this, [this, kind] { m_host.OpenSettings(kind); });
    }
}

// Pairs a message id with its handler for a dispatcher to walk. The lambdas capture nothing, as
// they must convert to plain function pointers; the object arrives as the first argument. A
// further message needs just another row.
const std::vector<RoomDevices::Row>& RoomDevices::MessageRows()
{
    static const std::vector<Row> rows = {
        {WM_DEVICE_CHANGE, [](RoomDevices& d, const KoMsgPayload& p) { d.OnDeviceChange(p); }},
    };
    return rows;
}

// The callers here use the result without a null check, so a new kind needs its case both here and
// in Refresh.
PopMenuDeviceList* RoomDevices::List(Kind kind) const
{
    switch (kind) {
    case PopMenuDeviceList::Mic:
        return m_pPopMenuMicList;
    case PopMenuDeviceList::Speaker:
        return m_pPopMenuSpeakList;
    case PopMenuDeviceList::Camera:
        return m_pPopMenuCameraList;
    }
    return nullptr;
}

void RoomDevices::Refresh(Kind kind)
{
    // Each list's reading is its own kind's slot.
    switch (kind) {
    case PopMenuDeviceList::Mic:
        m_pPopMenuMicList->RefreshDeviceList();
        break;
    case PopMenuDeviceList::Speaker:
        m_pPopMenuSpeakList->RefreshDeviceList();
        break;
    case PopMenuDeviceList::Camera:
        m_pPopMenuCameraList->RefreshDeviceList();
        break;
    }
}

// Hiding takes effect at once and skips the re-read. When showing, the host is asked for the place
// last, with the size the list has after it was read again and shown.
void RoomDevices::ShowFromToolBar(Kind kind, int ixPos, bool show)
{
    PopMenuDeviceList* list = List(kind);
    if (!show) {
        list->hide();
        return;
    }
    Refresh(kind);
    list->showNormal();
    list->raise();
    list->setFocus();
    list->setGeometry(m_host.ToolPopupRect(ixPos, list->width(), list->height()));
}

// Hides the list and lowers its arrow together after closeMs, 200 ms by default. The timer is
// bound to this object, so nothing runs once it is destroyed.
void RoomDevices::CloseLater(Kind kind)
{
    QTimer::singleShot(m_timing.closeMs, this, [this, kind] {
        List(kind)->hide();
        m_host.ResetToolBarArrow(kind);
    });
}

// Hides without the delay of CloseLater and without asking the host to reset the arrows.
void RoomDevices::HideAll()
{
    for (PopMenuDeviceList* list : Lists())
        if (list->isVisible())
            list->hide();
}

// Call it once per object: a second call would connect everything twice and open a list twice per
// click.
void RoomDevices::FollowShareToolBar()
{
    DlgShareToolBar* bar = DlgShareToolBar::GetInstance();
    connect(bar, &DlgShareToolBar::sigToolMicMoreClicked, this,
            [this](int ixPos, bool show) { ShowFromShareToolBar(PopMenuDeviceList::Mic, ixPos, show); });
    connect(bar, &DlgShareToolBar::sigToolSpeakerMoreClicked, this,
            [this](int ixPos, bool show) { ShowFromShareToolBar(PopMenuDeviceList::Speaker, ixPos, show); });
    connect(bar, &DlgShareToolBar::sigToolCameraMoreClicked, this,
            [this](int ixPos, bool show) { ShowFromShareToolBar(PopMenuDeviceList::Camera, ixPos, show); });
    // The bar is the receiver here, so these three connections survive Detach and end with the bar
    // or the list.
    connect(m_pPopMenuMicList, &PopMenuDeviceList::sigCloseDialog, bar, [bar] { bar->SetMicListShown(false); });
    connect(m_pPopMenuSpeakList, &PopMenuDeviceList::sigCloseDialog, bar, [bar] { bar->SetSpeakerListShown(false); });
    connect(m_pPopMenuCameraList, &PopMenuDeviceList::sigCloseDialog, bar, [bar] { bar->SetCameraListShown(false); });
}

// Centres the list on ixPos and puts it below or above the bar, depending on the half of the
// screen the tip bar is in.
void RoomDevices::ShowFromShareToolBar(Kind kind, int ixPos, bool show)
{
    PopMenuDeviceList* list = List(kind);
    if (!show) {
        list->hide();
        return;
    }
    DlgShareToolBar* bar = DlgShareToolBar::GetInstance();
    Refresh(kind);
    // The list reaches 10 px into the bar from the side away from the screen edge.
    const int x = ixPos - list->width() / 2;
    // In the upper half, a bar at y 0 with height 60 has bottom() 59, so the list starts at 49. In
    // the lower half, a bar at y 1000 and a list 300 high give 710, so the list ends 10 px inside
    // the bar.
    const int y = DlgShareTipBar::GetInstance()->IsInUpperHalf() ? bar->geometry().bottom() - 10
                                                                  : bar->y() - list->height() + 10;
    list->showNormal();
    list->raise();
    list->setFocus();
    list->setGeometry(x, y, list->width(), list->height());
    // Read again a moment later: a device change reported meanwhile shows in the open list.
    QTimer::singleShot(kShareListRereadMs, this, [this, kind] { Refresh(kind); });
}

// Cuts the connections whose receiver is this object, among them the close and settings ones from
// the constructor. Timers already started are not stopped.
void RoomDevices::Detach()
{
    for (PopMenuDeviceList* list : Lists())
        disconnect(list, nullptr, this, nullptr);
}

// Handles one engine record; a null one is ignored. Microphones and speakers share the deferred
// branch, cameras run straight through below it, and other device types end after the log line.
void RoomDevices::OnDeviceChange(const KoMsgPayload& payload)
{
    const auto* record = reinterpret_cast<const RTCDeviceChangeRecord*>(payload.wParam());
    if (!record)
        return;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.WriteLog("OnDeviceChange " + record->strDeviceId + " " + std::to_string(record->iDeviceType) + " " +
                 std::to_string(record->iDeviceState));
    const int state = record->iDeviceState;
    const bool plugged = state == KoDeviceState_Added;
    // Other states still refresh the tool bar's mark for audio devices, but bring no notice of the
    // device in use.
    const bool known = state == KoDeviceState_Added || state == KoDeviceState_Removed;
    if (record->iDeviceType == KoDevice_Mic || record->iDeviceType == KoDevice_Speaker) {
        const Kind kind = record->iDeviceType == KoDevice_Mic ? PopMenuDeviceList::Mic : PopMenuDeviceList::Speaker;
        // The payload keeps the record until the deferred step has read it.
        QTimer::singleShot(m_timing.deviceStepMs, this, [this, payload, plugged, known, kind] {
            const auto* r = reinterpret_cast<const RTCDeviceChangeRecord*>(payload.wParam());
            CKoRTCHelper& helper = CKoRTCHelper::GetInstance();
            CGlobal& global = CGlobal::Instance();
            const bool mic = kind == PopMenuDeviceList::Mic;
            // Presence comes from the engine's count and not from the record: with two microphones
            // and one pulled, the count is 1 and the mark stays.
            m_host.SetDevicePresent(kind, EngineCount(mic ? helper.GetMicDevicesList() : helper.GetSpeakerDevicesList()) > 0);
            if (known) {
                AnnounceInUse(kind);
                if (!mic)
                    m_host.SpeakersChanged();
            }
            // Read after AnnounceInUse, which has just stored the current id. A device the engine
            // already switched to therefore counts as in use and raises no question.
            const QString inUse = mic ? global.GetAudioRealInputID() : global.GetAudioRealOutputID();
            const QString chosen = mic ? global.GetAudioInput() : global.GetAudioOutput();
            // The question is asked for an added device that is not in use, and only when the user
            // picked a particular device; whoever follows the system default is not asked.
            if (!plugged || QString::fromStdString(r->strDeviceId) == inUse || chosen == kSystemDefault)
                return;
            const QString name =
                Text(mic ? helper.GetMicNameByID(r->strDeviceId) : helper.GetSpeakerNameByID(r->strDeviceId));
            const QString question = mic ? QStringLiteral("检测到%1接入，是否切换麦克风?")
                                         : QStringLiteral("检测到%1接入，是否切换扬声器?");
            DlgTORMsgBox::ShowSingleMsgBoxOn(
                QStringLiteral("提示"), question.arg(name),
                [this](int answer, void*) {
                    // The microphone kind serves for speakers too, since both are set on the audio
                    // settings page.
                    if (answer == 1)
                        m_host.OpenSettings(PopMenuDeviceList::Mic);
                },
                m_room, true, QStringLiteral("去设置"), QStringLiteral("不需要"));
        });
        return;
    }
    if (record->iDeviceType != KoDevice_Camera)
        return;
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Without an own video control, neither the camera mark nor the tool bar's camera state is
    // updated.
    if (me) {
        const bool present = rtc.HasCamera();
        me->SetHasCamera(present);
        if (!present)
            m_host.SetLocalCamera(false);
        m_host.SetDevicePresent(PopMenuDeviceList::Camera, present);
    }
    if (plugged) {
        // The camera restarts on the device now current.
        if (me && me->IsOpenCamera()) {
            // Closing first forces a real restart; opening alone would ask for a state the camera
            // is already in.
            m_host.SetLocalCamera(false);
            m_host.SetLocalCamera(true);
        }
    } else {
        DeviceShareManager* capture = DeviceShareManager::GetInstance();
        // An empty id must not match: the capture device's id is itself empty after the reset
        // below, and two empty ids would look like a pulled capture device.
        if (!record->strDeviceId.empty() && record->strDeviceId == capture->GetVCDDeviceID()) {
            capture->SetVCDDeviceID(std::string());
            // The share ends only if the capture device is what is being shared; otherwise
            // forgetting its id is enough.
            if (ShareManager::GetInstance().GetShareStatus() == ShareManager::ShareCaptureDevice)
                m_host.EndOwnShare(QStringLiteral("采集卡已拔出，共享结束"));
        }
    }
    // Sent for each camera record that gets this far, even without an own video control, so that
    // listeners can read the cameras again.
    emit QGlobalData::Instance()->sigHadRefreshCameraDevices();
}

void RoomDevices::AnnounceMicInUse()
{
    AnnounceInUse(PopMenuDeviceList::Mic);
}

void RoomDevices::AnnounceSpeakerInUse()
{
    AnnounceInUse(PopMenuDeviceList::Speaker);
}

// Works out the name and id of the device in use, tells the user if it is news, then stores the
// id. With the default followed, "A" stored and "B" now the default, the notice names B and B is
// stored; the next call finds them equal and stays silent unless the settings changed the device.
void RoomDevices::AnnounceInUse(Kind kind)
{
    CGlobal& global = CGlobal::Instance();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const bool mic = kind == PopMenuDeviceList::Mic;
    QString name = mic ? global.GetAudioInput() : global.GetAudioOutput();
    std::string id = mic ? rtc.GetCurMicDevID() : rtc.GetCurSpeakerID();
    const bool changed = m_host.SettingsChangedDevice(kind);
    const auto nameOf = [&](const std::string& deviceId) {
        return Text(mic ? rtc.GetMicNameByID(deviceId) : rtc.GetSpeakerNameByID(deviceId));
    };
    // The stored name is only the "follow the default" marker here, so both the id and a name fit
    // to show come from the engine's default device.
    if (name == kSystemDefault) {
        const char* fallback = mic ? rtc.GetDefaultMicID() : rtc.GetDefaultSpeakerID();
        id = fallback ? fallback : "";
        // After a change in the settings the name is taken from the current id instead of from the
        // stored choice.
        name = nameOf(id);
    } else if (changed) {
        name = nameOf(id);
    }
    const QString qid = QString::fromStdString(id);
    const QString stored = mic ? global.GetAudioRealInputID() : global.GetAudioRealOutputID();
    // Must come before the ids are stored below, or the comparison would never find a difference.
    // A device without a name gets no notice.
    if (!name.isEmpty() && (qid != stored || changed)) {
        const QString text = (mic ? QStringLiteral("正在使用%1作为麦克风") : QStringLiteral("正在使用%1作为扬声器")).arg(name);
        QTimer::singleShot(m_timing.announceMs, this, [this, text] { m_host.Tip(text); });
    }
    // The id is stored even when no notice was due, which keeps the next comparison against the
    // latest device.
    if (mic)
        global.SetAudioRealInputID(qid);
    else
        global.SetAudioRealOutputID(qid);
}

void RoomDevices::SaveDevicesInUse()
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    CGlobal& g = CGlobal::Instance();
    // Picks the id to keep: the default device's when the default is followed, else the open one.
    // With "A" open, "B" the default and the default followed, B is kept. A null default id gives
    // an empty string, which the callers below skip.
    const auto resolve = [&](bool followsDefault, const std::string& id, const std::string& name,
                             const char* defaultId) {
        if (followsDefault || QString::fromStdString(name) == kSystemDefault)
            return QString::fromUtf8(defaultId ? defaultId : "");
        return QString::fromStdString(id);
    };
    // An empty id means no device was taken: the stored choice stays.
    // The user's choice of "系统默认" follows the default whatever device is open.
    const QString mic = resolve(rtc.IsDefaultMic() || g.GetAudioInput() == kSystemDefault, rtc.GetCurMicDevID(),
                                rtc.GetCurMicDevName(), rtc.GetDefaultMicID());
    if (!mic.isEmpty())
        g.SetAudioRealInputID(mic);
    const QString speaker = resolve(rtc.IsDefaultSpeaker() || g.GetAudioOutput() == kSystemDefault,
                                    rtc.GetCurSpeakerID(), rtc.GetCurSpeakerName(), rtc.GetDefaultSpeakerID());
    if (!speaker.isEmpty())
        g.SetAudioRealOutputID(speaker);
}

// A broadcast without a record, or about a user with no video control here, is dropped.
void RoomDevices::OnHasDeviceBroadcast(bool present, const stMsgContent* record, bool camera)
{
    if (!record)
        return;
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* ctrl =
        hub->GetVideoCtrlByUserID(CKoAccountHelper::GetInstance().GetMeetingUserId(record->acting));
    if (!ctrl)
        return;
    if (ctrl == hub->GetMyVideoCtrl()) {
        // This client knows its own devices better than the broadcast.
        CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
        present = camera ? !rtc.GetCameraList().empty() : !rtc.m_vecMicDevices.empty();
    }
    if (camera)
        ctrl->SetHasCamera(present);
    else
        ctrl->SetHasMic(present);
}

// Lets callers pass on the engine's list pointer unchecked.
int RoomDevices::EngineCount(IKoCloudRTCDeviceCollection* list)
{
    return list ? static_cast<int>(list->GetCount()) : 0;
}

// The speaker notice depends on the count alone, while the microphone and camera notices also need
// the join to have asked for them.
int RoomDevices::NoticeMissingAtRtcEntry()
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const int cameras = EngineCount(rtc.GetCameraDevicesList());
    const int mics = EngineCount(rtc.GetMicDevicesList());
    const int speakers = EngineCount(rtc.GetSpeakerDevicesList());
    qInfo() << "[APP]OnRtcEnterRoom micNum:" << mics << ",speakerNum:" << speakers << ",camNum:" << cameras;
    MeetingController* mc = MeetingController::GetInstance();
    // Three shared boxes, so that all three notices can stand at once.
    const auto notice = [](QDlgMessageBox* box, const QString& text, int msgId) {
        box->ShowMessage(text, TrRoom("去设置"), TrRoom("取消"), msgId, TrRoom("提示"));
    };
    if (mics == 0) {
        // Signalled whenever no microphone is found, even if the user joined muted and gets no
        // notice.
        CKoSignalHelper::GetInstance().UpdateHasMic(false);
        if (mc->GetJoinMicOn())
            notice(QDlgMessageBox::GetInstance(m_room, true), TrRoom("未检测到麦克风，请确认设备是否正常"),
                   MsgDlgBox_NoAudioDevice);
    }
    if (speakers == 0)
        notice(QDlgMessageBox::GetCaptureMsgBox(m_room), TrRoom("未检测到扬声器，请确认设备是否正常"),
               MsgDlgBox_NoAudioDevice);
    if (cameras == 0 && mc->GetJoinCameraOn())
        notice(QDlgMessageBox::GetGlobalMsgBox(m_room), TrRoom("未检测到摄像头，请确认设备是否正常"),
               MsgDlgBox_NoCamera);
    return mics;
}
