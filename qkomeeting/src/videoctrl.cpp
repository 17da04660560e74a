// The participant control's setters and the frame road from the engine's
// render threads to the screen module.
#include "videoctrl.h"

#include "qglobaldata.h"
#include "extendscreenmanager.h"
#include "qtvideohelper.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QDebug>
#include <QMutexLocker>

#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

namespace {

// Marks the user id of a screen share: the share of user "42" is kept under "sharescreen_42".
// CRTCRenderCallback builds such keys and SetIdentity recognizes them.
const char kShareScreenPrefix[] = "sharescreen_";

// The preview-test calls of SetVideoCallback, in the order they were asked
// for: a register and a clear never overtake each other.
class PreviewTestWorker {
public:
    static PreviewTestWorker& Instance()
    {
        // Lives for the process: a queued call may still run at its end.
        static auto* worker = new PreviewTestWorker;
        return *worker;
    }
    // Queues the job and starts a thread only if none is draining the queue. With one thread at
    // most, jobs run one after another in the order they were posted, and the caller does not wait
    // for them.
    void Post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_jobs.push_back(std::move(job));
        if (!m_running) {
            m_running = true;
            std::thread([this] { Run(); }).detach();
        }
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> lock(m_mu);
                // The empty test and the clearing of m_running share one lock. A concurrent Post
                // therefore either queues its job before this test, and it is run, or sees false
                // and starts a new thread; no job is left behind.
                if (m_jobs.empty()) {
                    m_running = false;
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Run outside the lock, so Post does not wait for a slow engine call and a job may
            // itself post another.
            job();
        }
    }
    // Guards both m_jobs and m_running.
    std::mutex m_mu;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
};

} // namespace

// The frame state lives in a shared object, so a render thread that holds a share can finish its
// frame after the control is gone.
CVideoCtrl::CVideoCtrl() : m_target(std::make_shared<VideoFrameTarget>()) {}

CVideoCtrl::~CVideoCtrl()
{
    qDebug() << "~CVideoCtrl, userID:" << QString::fromStdString(m_strUserId);
}

// A copy is a new participant record: its frame state starts afresh and no
// listener comes along.
CVideoCtrl::CVideoCtrl(const CVideoCtrl& other) : m_target(std::make_shared<VideoFrameTarget>())
{
    *this = other;
}

// Copies the participant's data but keeps this control's own frame target, and with it any
// listener already set here. The members are listed by hand, so a new one has to be added to be
// copied.
CVideoCtrl& CVideoCtrl::operator=(const CVideoCtrl& other)
{
    if (this == &other)
        return *this;
    std::shared_ptr<VideoFrameTarget> own = m_target;
    m_bHasCamera = other.m_bHasCamera;
    m_bHasMic = other.m_bHasMic;
    m_bHandUp = other.m_bHandUp;
    m_bIsSelf = other.m_bIsSelf;
    m_bAllLook = other.m_bAllLook;
    m_bLockLook = other.m_bLockLook;
    m_bVideoSubscribed = other.m_bVideoSubscribed;
    m_bAudioSubscribed = other.m_bAudioSubscribed;
    m_iHeadColorIndex = other.m_iHeadColorIndex;
    m_i64SortStamp = other.m_i64SortStamp;
    m_bAnnotateSelected = other.m_bAnnotateSelected;
    m_iJoinState = other.m_iJoinState;
    m_strOpenId = other.m_strOpenId;
    m_qstrPinYin = other.m_qstrPinYin;
    m_qstrShortName = other.m_qstrShortName;
    m_bCameraOpen = other.m_bCameraOpen;
    m_bMicOpen = other.m_bMicOpen;
    m_stCustomerInfo = other.m_stCustomerInfo;
    m_strUserId = other.m_strUserId;
    m_qstrName = other.m_qstrName;
    m_iRole = other.m_iRole;
    m_iIdentity = other.m_iIdentity;
    m_bNetWeak = other.m_bNetWeak;
    m_iNetLevel = other.m_iNetLevel;
    m_imgHeadSmall = other.m_imgHeadSmall;
    m_imgHeadBig = other.m_imgHeadBig;
    m_customerInfo = other.m_customerInfo;
    m_target = own;
    // Render threads read the flags from the target, not from the members, so the copied values
    // have to be published there too.
    m_target->hasCamera.store(m_bHasCamera);
    m_target->cameraOn.store(m_bCameraOpen);
    m_target->frameCount.store(0);
    return *this;
}

// Both texts derive from the trimmed name. SetName calls this even for an unchanged name, which
// fills them again after Reset has cleared them.
void CVideoCtrl::RefreshNameTexts()
{
    const QString trimmed = m_qstrName.trimmed();
    m_qstrPinYin = QGlobalData::Instance()->GetPinYinOfText(trimmed).toUpper();
    m_qstrShortName = QGlobalData::GetShortName(trimmed);
}

// Other setters address the participant's tile by this id, so it has to be set before them. The
// frame count restarts because it decides which frames are logged.
void CVideoCtrl::SetUserId(const std::string& userId)
{
    qDebug() << "[APP]SetUserID:" << QString::fromStdString(userId);
    m_strUserId = userId;
    m_target->frameCount.store(0);
}

void CVideoCtrl::SetName(const QString& name)
{
    // Compared before the assignment; afterwards the old name is gone. Only a real change reaches
    // the tile, the watermark and the engine.
    const bool changed = name != m_qstrName;
    m_qstrName = name;
    if (changed) {
        QtVideoHelper::SetPersonInfo(m_strUserId, m_bIsSelf, m_iRole, name);
        if (m_bIsSelf) {
            QtVideoHelper::RefreshShareWatermark(m_strUserId, name);
            CKoRTCHelper::GetInstance().UpdateUserName(name.toUtf8().constData());
        }
    }
    RefreshNameTexts();
}

void CVideoCtrl::SetRole(int role)
{
    qDebug() << "[APP]SetRole, nRoleType:" << role << ", name:" << m_qstrName;
    const int old = m_iRole;
    m_iRole = role;
    m_customerInfo.role = role;
    // Role 0 is stored but not passed on. A change from 0 to 2 updates the tile, while 2 to 2 and
    // 2 to 0 do not.
    if (role != 0 && role != old) {
        QtVideoHelper::SetPersonInfo(m_strUserId, m_bIsSelf, role, m_qstrName);
        if (m_bIsSelf)
            emit QGlobalData::Instance()->sigLocalRoleChange(role);
    }
}

// Marking a control as the local user also starts publishing its video. The tile's data is updated
// for either value.
void CVideoCtrl::SetIsSelf(bool self)
{
    m_bIsSelf = self;
    if (self)
        CKoRTCHelper::GetInstance().StartPublishVideoStream();
    QtVideoHelper::SetPersonInfo(m_strUserId, m_bIsSelf, m_iRole, m_qstrName);
}

// Identity 1 subscribes to the participant's streams and adds a tile, 0 stops the streams and
// removes the tile, and other values stop the streams but leave the tile. Share ids and the local
// user return early.
void CVideoCtrl::SetIdentity(int identity)
{
    m_iIdentity = identity;
    m_customerInfo.identity = identity;
    if (m_strUserId.find(kShareScreenPrefix) != std::string::npos) {
        qDebug() << "[APP]sharescreen SetIdentify";
        return;
    }
    qDebug() << "[APP]userID:" << QString::fromStdString(m_strUserId) << ",userName:" << m_qstrName
             << ",nIdevtity:" << identity;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // The pointer comparison also catches the local user's control when m_bIsSelf is not set.
    // Nobody subscribes to their own streams, so only publishing is started.
    if (m_bIsSelf || this == QGlobalData::Instance()->GetMyVideoCtrl()) {
        rtc.StartPublishVideoStream();
        emit QGlobalData::Instance()->sigUpdateLocalIdentity();
        return;
    }
    const char* id = m_strUserId.c_str();
    if (identity == 1) {
        // Bit 2 stands for video and bit 1 for audio: camera and microphone open give 3, camera
        // alone 2, neither 0.
        const int mask = (m_bCameraOpen ? 2 : 0) | (m_bMicOpen ? 1 : 0);
        rtc.StartRemoteStream(id, static_cast<TagKoCloudRTCSubscribeStreamType>(mask));
        // The subscribed flags keep a repeated call with identity 1 from subscribing twice. A
        // closed camera or microphone is not marked as subscribed.
        if (!m_bVideoSubscribed && m_bCameraOpen) {
            rtc.SetRemoteVideoRenderCallback(id, CRTCRenderCallback::GetInstance());
            rtc.MuteRemoteVideoStream(id, false);
            m_bVideoSubscribed = true;
        }
        if (!m_bAudioSubscribed && m_bMicOpen) {
            rtc.MuteRemoteAudio(id, false);
            m_bAudioSubscribed = true;
        }
    } else {
        rtc.StopRemoteViewEx(id);
        // Cleared so that a later return to identity 1 subscribes again.
        m_bVideoSubscribed = false;
        m_bAudioSubscribed = false;
    }
    // Until the join list has been applied, only the stream part above takes effect and no tile is
    // added or removed.
    if (!QGlobalData::Instance()->m_bJoinListApplied)
        return;
    if (identity == 0) {
        QtVideoHelper::DelOnePerson(m_strUserId);
        m_bVideoSubscribed = false;
        m_bLockLook = false;
    } else if (identity == 1) {
        QtVideoHelper::AddOnePerson(m_strUserId, m_strOpenId, m_qstrName, m_i64SortStamp, m_iHeadColorIndex, this,
                                    m_iJoinState);
        // Follows AddOnePerson because the picture is not among its arguments and needs the tile
        // to exist.
        QtVideoHelper::SetPersonHeadImg(m_strUserId, m_imgHeadBig);
    } else {
        qDebug() << "[APP]nType:" << identity;
    }
}

void CVideoCtrl::SetHasCamera(bool has)
{
    qDebug() << "[APP]SetHasCamera bHas: " << has << ", name:" << m_qstrName;
    m_bHasCamera = has;
    m_target->hasCamera.store(has);
    QtVideoHelper::SetPersonPreview(m_strUserId, has);
}

void CVideoCtrl::SetOpenCamera(bool open)
{
    m_bCameraOpen = open;
    // An open camera implies that there is one. DeliverFrame needs both flags, so without this an
    // earlier SetHasCamera(false) would keep the picture away. Closing leaves the has-camera flag
    // alone.
    if (open) {
        m_bHasCamera = true;
        m_target->hasCamera.store(true);
    }
    m_target->cameraOn.store(open);
    QtVideoHelper::SetPersonPreview(m_strUserId, open);
    ExtendScreenManager* second = ExtendScreenManager::IfExists();
    if (second && second->IsDualScreenMode() && second->IsExtendPerson(this))
        QtVideoHelper::SetExtendPreview(open);
}

bool CVideoCtrl::SetHasMic(bool has)
{
    qDebug() << "[APP]SetHasMic bHas:" << has << ", userID:" << QString::fromStdString(m_strUserId);
    m_bHasMic = has;
    return QtVideoHelper::SetHasMic(m_strUserId, has);
}

// For the local user the request can be overruled: with on = true but no microphone in the engine,
// m_bMicOpen becomes false, local audio is stopped and the tile shows muted. That is why the code
// below uses the member and not the argument.
void CVideoCtrl::SetOpenMic(bool on)
{
    qDebug() << "[APP]SetOpenMic, bOpenMic:" << on << ",m_bIsMicOn:" << m_bMicOpen;
    m_bMicOpen = on;
    if (m_bIsSelf) {
        CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
        if (!rtc.HasMic()) {
            m_bMicOpen = false;
            qDebug() << "[APP]RTC HasMic()==false";
        }
        if (m_bMicOpen)
            rtc.StartLocalAudio();
        else
            rtc.StopLocalAudio();
    }
    QtVideoHelper::SetPersonMute(m_strUserId, !m_bMicOpen);
    ExtendScreenManager* second = ExtendScreenManager::IfExists();
    if (second && second->IsExtendPerson(this))
        QtVideoHelper::SetExtendMute(m_bMicOpen);
}

// Returns false and notifies nobody when neither value has changed, so repeated reports of the
// same state cost no tile update.
bool CVideoCtrl::SetNetWeak(int netLevel, bool netWeak)
{
    if (netLevel == m_iNetLevel && netWeak == m_bNetWeak)
        return false;
    m_iNetLevel = netLevel;
    m_bNetWeak = netWeak;
    QtVideoHelper::UpdateNetWeak(m_strUserId, netWeak, netLevel);
    if (m_bIsSelf)
        emit QGlobalData::Instance()->sigUpdateLocalNetLevel(netWeak, netLevel);
    qDebug() << "[APP]SetNetWeak, userName:" << m_qstrName << ",userID:" << QString::fromStdString(m_strUserId)
             << ",iNetLevel:" << netLevel;
    return true;
}

void CVideoCtrl::SetHeadImgBig(const QImage& image)
{
    // A null image is ignored, so the picture set earlier stays. SetHeadImgSmall does the same but
    // only stores its image, without touching the tile.
    if (image.isNull())
        return;
    qDebug() << "imgBig name:" << m_qstrName;
    m_imgHeadBig = image;
    QtVideoHelper::SetPersonHeadImg(m_strUserId, m_imgHeadBig);
}

void CVideoCtrl::SetHeadImgSmall(const QImage& image)
{
    if (image.isNull())
        return;
    qDebug() << "imgSmall name:" << m_qstrName;
    m_imgHeadSmall = image;
}

void CVideoCtrl::SetCustomerInfo(const CustomerInfo& info)
{
    m_customerInfo = info;
    // Keeps the separate customer copy in step with the full record.
    m_stCustomerInfo = info.customer;
}

void CVideoCtrl::SetVideoCallback(IKoCloudRTCVideoRenderCallback* listener)
{
    // The pointer changes at once (a listener cleared here gets no further
    // frame); the engine's preview test follows in call order.
    m_target->SetListener(listener);
    // With the camera open the engine's preview test is left alone; only the listener pointer
    // changes.
    if (m_bCameraOpen)
        return;
    // The job captures the listener pointer and not the control, so the control may be destroyed
    // before the job runs. The listener has to stay alive until then.
    PreviewTestWorker::Instance().Post([listener] {
        if (listener) {
            qDebug() << "[APP]SetVideoCallback 1";
            CKoRTCHelper::GetInstance().OpenCameraPreviewTest(listener);
        } else {
            qDebug() << "[APP]SetVideoCallback 2";
            CKoRTCHelper::GetInstance().CloseCameraPreviewTest();
        }
    });
}

void CVideoCtrl::Reset()
{
    // Comes first because SetVideoCallback looks at m_bCameraOpen: the old value decides whether
    // closing the preview test is queued, and the lines below overwrite it.
    SetVideoCallback(nullptr);
    m_bHasCamera = true;
    m_bHasMic = true;
    m_bHandUp = false;
    m_bAllLook = false;
    m_bLockLook = false;
    m_bVideoSubscribed = false;
    m_bAudioSubscribed = false;
    m_bAnnotateSelected = false;
    m_bCameraOpen = false;
    m_bMicOpen = false;
    m_bNetWeak = false;
    m_iHeadColorIndex = 0;
    m_i64SortStamp = 0;
    m_qstrPinYin.clear();
    m_qstrShortName.clear();
    m_strUserId.clear();
    m_iNetLevel = 6;
    // The render threads' copies are set to the same defaults as the members above. Name, role,
    // identity and pictures are not reset here.
    m_target->hasCamera.store(true);
    m_target->cameraOn.store(false);
    m_target->frameCount.store(0);
}

void CVideoCtrl::OnRenderVideoFrame(TagKoCloudRTCStreamType type, KoCloudRTCVideoFrame* frame)
{
    ExtendScreenManager* second = ExtendScreenManager::IfExists();
    // The control is handed on only if the second screen wants its frames; a null pointer skips
    // that step in DeliverFrame.
    DeliverFrame(m_target, m_strUserId, type, frame, second && second->TakesFramesOf(this) ? this : nullptr);
}

// Works from the shared target and the id it is given and reads no member of a control. A frame
// goes to the listener first, then past the camera test to the tile, and last to the second
// screen.
void CVideoCtrl::DeliverFrame(const std::shared_ptr<VideoFrameTarget>& target, const std::string& userId,
                              TagKoCloudRTCStreamType type, KoCloudRTCVideoFrame* frame, CVideoCtrl* toSecondScreen)
{
    // fetch_add returns the count before this frame, so the first frame gives 0. The same number
    // decides all logging for this frame.
    const int before = target->frameCount.fetch_add(1);
    if (FrameCountIsLogged(before))
        qDebug() << "[APP]onRenderVideoFrame userID:" << userId.c_str() << ",stream_type:" << type;
    const bool camera = type == KoStream_Main;
    // The listener is called before the camera test, so a preview still gets its frames while the
    // camera is marked closed. Share frames skip both the listener and the test.
    if (camera)
        target->CallListener(userId.c_str(), frame);
    if (camera && (!target->hasCamera.load() || !target->cameraOn.load())) {
        if (FrameCountIsLogged(before))
            qDebug() << "OnRenderVideoFrame 3 return userID:" << userId.c_str() << ",stream_type:" << type;
        return;
    }
    // The tile is looked up under the person map's short lock; the module
    // takes the frame outside it and refuses it for a tile or module that
    // went away in between.
    const int played = QtVideoHelper::PlayFrame(userId, reinterpret_cast<KoCloudRTCVideoFrameQT*>(frame));
    // A negative result means no tile was found, 1 that the frame was taken, and anything else
    // that it was refused. Only taken frames raise framesShown, and all three cases go on to the
    // second screen.
    if (played < 0) {
        // No tile here does not keep the frame from the second screen.
        if (FrameCountIsLogged(before))
            qDebug() << "QtVideoHelper::s_mapPlay.end() 1 return userID:" << userId.c_str() << ",stream_type:" << type;
    } else if (played == 1) {
        target->framesShown.fetch_add(1);
    } else if (FrameCountIsLogged(before)) {
        qDebug() << "[APP]KOScreen_PlayFrame refused userID:" << userId.c_str() << ",stream_type:" << type;
    }
    if (toSecondScreen) {
        // Fetched again because the manager may have gone since the caller chose toSecondScreen.
        if (ExtendScreenManager* second = ExtendScreenManager::IfExists())
            second->PlayFrame(toSecondScreen, userId, type, frame);
    }
}

CRTCRenderCallback* CRTCRenderCallback::GetInstance()
{
    // Created once and not deleted, so the pointer given to the engine stays valid until the
    // process ends.
    static CRTCRenderCallback* instance = new CRTCRenderCallback;
    return instance;
}

// Finds the control for a remote or local frame under the hub's mutex, takes a share of its frame
// target, and delivers after the lock is released, so slow drawing does not block the participant
// list.
void CRTCRenderCallback::OnRenderVideoFrame(const char* userId, TagKoCloudRTCStreamType type,
                                            KoCloudRTCVideoFrame* frame)
{
    QGlobalData* hub = QGlobalData::Instance();
    std::string id = userId ? userId : "";
    std::shared_ptr<VideoFrameTarget> target;
    CVideoCtrl* toSecondScreen = nullptr;
    std::string key;
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        // An empty id is taken as the local user, whose own id is filled in so that the lookup can
        // find the control.
        if (id.empty() && hub->GetMyVideoCtrl())
            id = hub->GetMyVideoCtrl()->m_strUserId;
        key = type == KoStream_Sub ? kShareScreenPrefix + id : id;
        if (CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(key)) {
            // Taken while the lock is held; from then on the frame state stays alive even if the
            // control is removed from the list.
            target = ctrl->FrameTarget();
            ExtendScreenManager* second = ExtendScreenManager::IfExists();
            if (second && second->TakesFramesOf(ctrl))
                toSecondScreen = ctrl;
        }
    }
    // No control is registered under the key, for instance because the participant has just left;
    // the frame is dropped.
    if (!target) {
        qDebug() << "OnRenderVideoFrame nullptr == pVideoCtrl, userID:" << id.c_str() << ", stream_type:" << type;
        return;
    }
    CVideoCtrl::DeliverFrame(target, key, type, frame, toSecondScreen);
}
