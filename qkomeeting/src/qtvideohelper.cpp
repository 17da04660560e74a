// Participant changes as screen-module calls, and the module's notifications.
#include "qtvideohelper.h"

#include "extendscreenmanager.h"

#include "qglobaldata.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <KOScreenMod2/koscreenmodextscreen.h>
#include <KOScreenMod2/koscreenwin32.h>

#include <platform/time.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

std::mutex QtVideoHelper::s_mapLock;
std::map<std::string, QtVideoHelper::Tile> QtVideoHelper::s_mapPlay;
std::map<std::string, bool> QtVideoHelper::s_mapPendingMute;

namespace {

const char kShareScreenPrefix[] = "sharescreen_";
const char kUnjoinedPrefix[] = "unjoined_";

QRecursiveMutex& ScreenModMutex() { return CGlobal::Instance().m_mutexScreenMod; }
void* ScreenMod() { return CGlobal::Instance().m_hScreenMod; }
void* ScreenModExt() { return CGlobal::Instance().m_hScreenModExt; }

// The second screen's person slots follow the tiles once the display
// manager exists (the main window makes it).
ExtendScreenManager* SecondScreen() { return ExtendScreenManager::IfExists(); }

// Seconds of the platform's tick of the last speaking report; -1: none yet.
int64_t g_lastSpeakingReportS = -1;

QByteArray Utf8(const std::string& s) { return QByteArray::fromStdString(s); }

void ShowToast(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

} // namespace

void* QtVideoHelper::FindPersonHandleByUserID(const std::string& userId)
{
    std::lock_guard<std::mutex> lock(s_mapLock);
    const auto it = s_mapPlay.find(userId);
    return it == s_mapPlay.end() ? nullptr : it->second.person;
}

int QtVideoHelper::PlayFrame(const std::string& userId, KoCloudRTCVideoFrameQT* frame)
{
    Tile tile;
    {
        std::lock_guard<std::mutex> lock(s_mapLock);
        const auto it = s_mapPlay.find(userId);
        if (it == s_mapPlay.end())
            return -1;
        tile = it->second;
    }
    return KOScreen_PlayFrame(tile.module, tile.person, frame) == 1 ? 1 : 0;
}

size_t QtVideoHelper::TileCount()
{
    std::lock_guard<std::mutex> lock(s_mapLock);
    return s_mapPlay.size();
}

bool QtVideoHelper::AddOnePerson(const std::string& userId, const std::string& openId, const QString& name,
                                 int64_t joinTime, int headColorIndex, CVideoCtrl* ctrl, int joinState)
{
    QMutexLocker lock(&ScreenModMutex());
    if (userId.find(kUnjoinedPrefix) != std::string::npos && !CGlobal::Instance().IsKoChatMeeting())
        return false;
    if (IsShareVideo(userId, ctrl, true)) {
        const QString text = CGlobal::Instance().GetShareWatermark()
                                 ? MakeWatermarkText(QGlobalData::Instance()->GetMyVideoCtrl()
                                                         ? QGlobalData::Instance()->GetMyVideoCtrl()->GetName()
                                                         : QString())
                                 : QString();
        KOScreen_SetShareWatermark(ScreenMod(), text, CGlobal::Instance().m_iNetType == 2);
    }
    if (FindPersonHandleByUserID(userId))
        return true;
    QByteArray id = Utf8(userId);
    QByteArray open = Utf8(openId);
    QByteArray nameText = name.toUtf8();
    void* handle = KOScreen_AddPerson(ScreenMod(), id.data(), open.data(), nameText.data(), joinTime,
                                      headColorIndex, ctrl, joinState);
    if (handle) {
        {
            std::lock_guard<std::mutex> map(s_mapLock);
            s_mapPlay[userId] = Tile{handle, ScreenMod()};
        }
        if (ctrl) {
            SetPersonInfo(userId, ctrl->m_bIsSelf, ctrl->GetRole(), ctrl->GetName());
            // A camera that opened before its tile existed shows at once.
            if (ctrl->IsCameraShown())
                KOScreen_Preview(ScreenMod(), handle, true);
        }
        TestReHandleMute(userId);
    }
    return true;
}

bool QtVideoHelper::DelOnePerson(const std::string& userId)
{
    QMutexLocker lock(&ScreenModMutex());
    qDebug() << "[APP]QtVideoHelper::DelOnePerson";
    IsShareVideo(userId, nullptr, false);
    if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId)) {
        if (ExtendScreenManager* second = SecondScreen())
            second->RemovePerson(ctrl);
        if (ctrl->m_bLockLook)
            onFocusLocalByUserID(userId, false);
    }
    void* person = nullptr;
    {
        std::lock_guard<std::mutex> map(s_mapLock);
        const auto it = s_mapPlay.find(userId);
        if (it != s_mapPlay.end()) {
            person = it->second.person;
            s_mapPlay.erase(it);
        }
    }
    // Out of the map first: a frame that found the tile just before is
    // refused by the module once the person is gone.
    if (person)
        KOScreen_DelPerson(ScreenMod(), person);
    return true;
}

void QtVideoHelper::ExitMeeting()
{
    QMutexLocker lock(&ScreenModMutex());
    qDebug() << "[APP]QtVideoHelper::ExitMeeting";
    std::map<std::string, Tile> tiles;
    {
        std::lock_guard<std::mutex> map(s_mapLock);
        tiles.swap(s_mapPlay);
    }
    for (const auto& entry : tiles)
        KOScreen_DelPerson(ScreenMod(), entry.second.person);
}

namespace {

// The tile of a user whose control the registry still holds; null (with
// the log line) otherwise.
void* TileOfLiveCtrl(const std::string& userId, const char* missingTile)
{
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId);
    if (!ctrl)
        return nullptr;
    if (hub->IsVideoCtrlHadDelete(ctrl, false)) {
        qDebug() << "IsVideoCtrlHadDelete == true";
        return nullptr;
    }
    void* handle = QtVideoHelper::FindPersonHandleByUserID(userId);
    if (!handle)
        qDebug() << missingTile << userId.c_str();
    return handle;
}

} // namespace

bool QtVideoHelper::SetPersonInfo(const std::string& userId, bool self, int roleType, const QString& name)
{
    void* handle = TileOfLiveCtrl(userId, "SetPersonInfo not find userID:");
    if (!handle)
        return false;
    QByteArray text = name.toUtf8();
    KOScreen_SetPersonInfo(ScreenMod(), handle, self, roleType, text.data());
    if (ExtendScreenManager* second = SecondScreen()) {
        CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
        if (roleType == 1)
            second->SetHostPerson(ctrl);
        if (self)
            second->SetDefaultPerson(ctrl);
    }
    return true;
}

bool QtVideoHelper::SetPersonHeadImg(const std::string& userId, const QImage& image)
{
    void* handle = FindPersonHandleByUserID(userId);
    if (!handle) {
        qDebug() << "SetPersonHeadImg not find userID:" << userId.c_str();
        return false;
    }
    return KOScreen_SetPersonHeadImg(ScreenMod(), handle, image) == 1;
}

bool QtVideoHelper::SetUnjoinedPersonInfo(const std::string& userId, const QString& name, int state,
                                          const QImage& avatar)
{
    void* handle = FindPersonHandleByUserID(userId);
    if (!handle) {
        qDebug() << "SetUnjoinedPersonInfo not find userID:" << userId.c_str();
        return false;
    }
    QByteArray text = name.toUtf8();
    return KOScreen_SetUnjoinedPersonInfo(ScreenMod(), handle, text.data(), state, avatar) == 1;
}

bool QtVideoHelper::SetPersonMute(const std::string& userId, bool mute)
{
    qDebug() << "[APP]QtVideoHelper::SetPersonMute, strAID:" << userId.c_str() << ",bMute:" << mute;
    void* handle = FindPersonHandleByUserID(userId);
    if (!handle) {
        qDebug() << "[APP]QtVideoHelper::SetPersonMute cannot find userID:" << userId.c_str();
        s_mapPendingMute[userId] = mute;
        return false;
    }
    return KOScreen_SetMute(ScreenMod(), handle, mute ? 1 : 0) == 1;
}

bool QtVideoHelper::TestReHandleMute(const std::string& userId)
{
    const auto it = s_mapPendingMute.find(userId);
    if (it == s_mapPendingMute.end())
        return false;
    const bool mute = it->second;
    s_mapPendingMute.erase(it);
    SetPersonMute(userId, mute);
    qDebug() << "TestReHandleMute sucess userID:" << userId.c_str();
    return true;
}

bool QtVideoHelper::HasPendingMute(const std::string& userId)
{
    return s_mapPendingMute.count(userId) != 0;
}

bool QtVideoHelper::SetHasMic(const std::string& userId, bool hasMic)
{
    qDebug() << "[APP]QtVideoHelper::SetHasMic, strAUserID:" << userId.c_str() << ",bHasMic:" << hasMic;
    void* handle = FindPersonHandleByUserID(userId);
    if (!handle) {
        qDebug() << "[APP]QtVideoHelper::SetHasMic cannot find user";
        return false;
    }
    return KOScreen_SetHasMic(ScreenMod(), handle, hasMic) == 1;
}

bool QtVideoHelper::SetPersonPreview(const std::string& userId, bool preview)
{
    if (void* handle = FindPersonHandleByUserID(userId))
        KOScreen_Preview(ScreenMod(), handle, preview);
    return true;
}

// Like the other marks, the second screen is told only while it shows;
// showing it hands over its person's marks.
void QtVideoHelper::SetExtendMute(bool micOn)
{
    ExtendScreenManager* second = SecondScreen();
    if (void* ext = ScreenModExt(); ext && second && second->IsExtendWndVisible())
        KOScreenExt_SetMute(ext, micOn ? 0 : 1);
}

void QtVideoHelper::SetExtendPreview(bool preview)
{
    ExtendScreenManager* second = SecondScreen();
    if (void* ext = ScreenModExt(); ext && second && second->IsExtendWndVisible())
        KOScreenExt_Preview(ext, preview);
}

bool QtVideoHelper::UpdateNetWeak(const std::string& userId, bool netWeak, int netLevel)
{
    KOScreen_UpdateNetWeak(ScreenMod(), userId.c_str(), netWeak, netLevel);
    return true;
}

bool QtVideoHelper::onFocusLocalByUserID(const std::string& userId, bool lock)
{
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId);
    if (ctrl && hub->IsVideoCtrlHadDelete(ctrl, false)) {
        qDebug() << "IsVideoCtrlHadDelete == true";
        return false;
    }
    ExtendScreenManager* second = SecondScreen();
    if (ctrl && second) {
        second->SetLockLookPerson(lock ? ctrl : nullptr);
        if (void* ext = ScreenModExt(); ext && second->IsExtendWndVisible())
            KOScreenExt_SetLockLook(ext, lock);
    }
    void* handle = FindPersonHandleByUserID(userId);
    if (!handle)
        return false;
    KOScreen_LockLook(ScreenMod(), handle, lock ? 1 : 0);
    return true;
}

bool QtVideoHelper::OnAllLookByUserID(const std::string& userId, bool allLook)
{
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId);
    ExtendScreenManager* second = SecondScreen();
    if (ctrl && second && !hub->IsVideoCtrlHadDelete(ctrl, false)) {
        second->SetAllLookPerson(allLook ? ctrl : nullptr);
        if (void* ext = ScreenModExt(); ext && second->IsExtendWndVisible())
            KOScreenExt_SetAllLook(ext, allLook);
    }
    void* handle = TileOfLiveCtrl(userId, "[APP]OnAllLookByUserID cannot find user");
    if (!handle)
        return false;
    KOScreen_AllLook(ScreenMod(), handle, allLook ? 1 : 0);
    return true;
}

bool QtVideoHelper::IsShareVideo(const std::string& userId, CVideoCtrl* ctrl, bool add)
{
    const bool share = userId.find(kShareScreenPrefix) != std::string::npos;
    qDebug() << "[APP]IsShareVideo qstrUserID:" << userId.c_str() << ",bAdd:" << add;
    if (share) {
        if (ExtendScreenManager* second = SecondScreen())
            second->SetSharePerson(add ? ctrl : nullptr);
    }
    return share;
}

bool QtVideoHelper::SetVoiceActivateByUserID(const std::string& userId)
{
    KOScreen_SetVoiceActivateByUserID(ScreenMod(), userId.c_str());
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId);
    if (ExtendScreenManager* second = SecondScreen(); second && ctrl)
        second->SetFocusPerson(ctrl);
    if (ctrl && ctrl == hub->GetMyVideoCtrl()) {
        const int64_t now = static_cast<int64_t>(GetTickCount64() / 1000);
        const int configured = CGlobal::Instance().GetSignlaSysCfgServerReortInterval();
        const int interval = configured > 0 ? configured : 5;
        if (g_lastSpeakingReportS < 0 || now - g_lastSpeakingReportS > interval) {
            g_lastSpeakingReportS = now;
            CKoSignalHelper::GetInstance().UpdateSpeaking();
        }
    }
    return true;
}

bool QtVideoHelper::CancelVoiceActivate()
{
    KOScreen_CancelVoiceActivate(ScreenMod());
    if (ExtendScreenManager* second = SecondScreen())
        second->SetFocusPerson(nullptr);
    return true;
}

bool QtVideoHelper::SetCurSpeakPerson(const std::string& userId)
{
    KOScreen_SetCurSpeakPerson(ScreenMod(), userId.c_str());
    return true;
}

bool QtVideoHelper::SetVolume(const std::string& userId, int volume)
{
    void* handle = FindPersonHandleByUserID(userId);
    return handle && KOScreen_SetVolume(ScreenMod(), handle, volume) == 1;
}

bool QtVideoHelper::MoreInHide(const std::string& userId)
{
    void* handle = FindPersonHandleByUserID(userId);
    return handle && KOScreen_MoreInHide(ScreenMod(), handle) == 1;
}

QString QtVideoHelper::MaskPhone(const QString& phone)
{
    if (phone.size() <= 7)
        return phone;
    QString masked = phone;
    masked.replace(3, 4, QStringLiteral("****"));
    return masked;
}

QString QtVideoHelper::WatermarkText(const WatermarkInput& in)
{
    if (in.netType == 2) {
        const int at = in.mail.indexOf(QLatin1Char('@'));
        const QString account = at >= 1 ? in.mail.left(at) : in.name;
        return QStringLiteral("%1 %2 VMKO %3").arg(account, in.customerIp, in.time);
    }
    if (!in.logon)
        return in.name;
    if (in.cloudType == 2)
        return in.netType == 1 ? in.name : in.nickName + QLatin1Char('-') + in.mail;
    if (in.phone.isEmpty())
        return in.name;
    return in.name + QLatin1Char('-') + MaskPhone(in.phone);
}

QString QtVideoHelper::MakeWatermarkText(const QString& name)
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    WatermarkInput in;
    in.netType = CGlobal::Instance().m_iNetType;
    in.name = name;
    in.mail = account.GetMail();
    in.customerIp = QString::fromStdString(CKoSignalHelper::GetInstance().GetCustomerIp());
    in.time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmm"));
    in.logon = account.IsUserLogon();
    in.cloudType = in.logon ? account.GetSessionCloudType(0) : 0;
    in.nickName = account.GetNickName();
    in.phone = account.GetPhone();
    return WatermarkText(in);
}

bool QtVideoHelper::UpdateShareWatermark(bool on)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const QString text = on ? MakeWatermarkText(me ? me->GetName() : QString()) : QString();
    KOScreen_SetShareWatermark(ScreenMod(), text, CGlobal::Instance().m_iNetType == 2);
    return true;
}

bool QtVideoHelper::RefreshShareWatermark(const std::string&, const QString& name)
{
    if (!CGlobal::Instance().IsOtherShare())
        return true;
    const QString text = CGlobal::Instance().GetShareWatermark() ? MakeWatermarkText(name) : QString();
    KOScreen_SetShareWatermark(ScreenMod(), text, CGlobal::Instance().m_iNetType == 2);
    return true;
}

bool QtVideoHelper::IsUserShare()
{
    const ShareManager& share = ShareManager::GetInstance();
    return KOScreen_IsUserShare(ScreenMod()) != 0 || (share.IsMeOrOtherShare() && !share.IsOtherShare());
}

bool QtVideoHelper::ShowPicInPic(bool show) { return KOScreen_ShowPicInPic(ScreenMod(), show) != 0; }
bool QtVideoHelper::StartLocalShare(int shareType, bool dualMode)
{
    return KOScreen_StartLocalShare(ScreenMod(), shareType, dualMode) != 0;
}
bool QtVideoHelper::StopLocalShare() { return KOScreen_StopLocalShare(ScreenMod()) != 0; }
bool QtVideoHelper::ChangePrimaryScreen(bool primary)
{
    KOScreen_ChangePrimaryScreen(ScreenMod(), primary);
    return true;
}
bool QtVideoHelper::ShareWhiteBoard(const std::string& userId, bool share, bool dualMode)
{
    KOScreen_ShareWhiteBoard(ScreenMod(), userId.c_str(), share, dualMode);
    return true;
}
void QtVideoHelper::SetSharePause(bool pause) { KOScreen_SetSharePaush(ScreenMod(), pause); }
bool QtVideoHelper::OpenSubtitle(bool open) { return KOScreen_OpenSubtitle(ScreenMod(), open) != 0; }

std::string QtVideoHelper::InviteJoinJson(const QString& name, const QString& avatarUrl, const QString& openId)
{
    QJsonObject person;
    person.insert(QStringLiteral("ko_name"), name);
    person.insert(QStringLiteral("ko_avatar_url"), avatarUrl);
    person.insert(QStringLiteral("ko_open_id"), openId);
    return QJsonDocument(QJsonArray{person}).toJson(QJsonDocument::Compact).toStdString();
}

int video_layout_gl_callback(uint32_t code, uint64_t wParam, uint64_t lParam)
{
    auto* ctrl = reinterpret_cast<CVideoCtrl*>(static_cast<uintptr_t>(lParam));
    QGlobalData* hub = QGlobalData::Instance();
    const auto liveCtrl = [&]() -> CVideoCtrl* {
        if (!ctrl || hub->IsVideoCtrlHadDelete(ctrl, false))
            return nullptr;
        return ctrl;
    };
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    switch (code) {
    case SCREEN_NOTIFY_STREAM_TYPE0:
    case SCREEN_NOTIFY_STREAM_TYPE1:
    case SCREEN_NOTIFY_STREAM_TYPE2:
        if (CVideoCtrl* c = liveCtrl())
            rtc.SetRemoteVideoStreamType(c->GetUserId().c_str(),
                                         static_cast<TagKoCloudRemoteVideoStreamQualityType>(code - 2));
        break;
    case SCREEN_NOTIFY_MODE_CHANGED:
        if (wParam == 6 || wParam == 5)
            emit hub->ScreenMod_NotifyCurMode(static_cast<int>(wParam), nullptr);
        else if (wParam == 7)
            emit hub->ScreenMod_NotifyCurMode(9, nullptr);
        break;
    case SCREEN_NOTIFY_SHARE_TIP:
        if (CGlobal::Instance().IsOtherShareScreen())
            ShowToast(QCoreApplication::translate("QtVideoHelper", "当前模式下不支持切换视图布局"));
        break;
    case SCREEN_NOTIFY_LOCKLOOK_REFUSED:
        ShowToast(QCoreApplication::translate("QtVideoHelper", "正在锁定看TA，不允许切换布局"));
        break;
    case SCREEN_NOTIFY_ALLLOOK_REFUSED:
        ShowToast(QCoreApplication::translate("QtVideoHelper", "正在全员看TA，不允许切换布局"));
        break;
    case SCREEN_NOTIFY_REMOTE_STOP:
        if (CVideoCtrl* c = liveCtrl(); c && c != hub->GetMyVideoCtrl()) {
            // The second screen still shows its person on an extended desktop.
            ExtendScreenManager* second = SecondScreen();
            if (second && second->IsDualScreenMode() &&
                second->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend && second->GetExtendPerson() == c)
                break;
            rtc.MuteRemoteVideoStream(c->GetUserId().c_str(), true);
            c->m_bVideoSubscribed = true;
        }
        break;
    case SCREEN_NOTIFY_REMOTE_PLAY:
        if (CVideoCtrl* c = liveCtrl(); c && c != hub->GetMyVideoCtrl()) {
            rtc.MuteRemoteVideoStream(c->GetUserId().c_str(), false);
            c->m_bVideoSubscribed = true;
        }
        break;
    case SCREEN_NOTIFY_RECALL_PERSON:
        if (CVideoCtrl* c = liveCtrl()) {
            QString openId = QString::fromStdString(c->GetUserId());
            openId.remove(QLatin1String(kUnjoinedPrefix));
            if (const ST_KoChatUnJoinPerson* person = hub->FindKoChatUnJoinPerson(openId))
                CKoSignalHelper::GetInstance().KochatInviteJoin(
                    QtVideoHelper::InviteJoinJson(person->qstrName, person->qstrAvatarUrl, person->qstrOpenID));
        }
        break;
    case SCREEN_NOTIFY_SHARE_SMALL_WND:
        ShareManager::GetInstance().SetShareScreenInSmallWnd(wParam != 0);
        if (ShareManager::GetInstance().IsOtherShare())
            emit hub->sigScreenMod_SharePosChanged();
        break;
    case SCREEN_NOTIFY_PICINPIC_SHOWN:
        emit hub->sigForbiddenScrShot();
        break;
    default:
        break;
    }
    return 1;
}
