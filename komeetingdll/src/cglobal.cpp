#include "komeetingdll/cglobal.h"

#include <QDebug>
#include <QDir>

#include <time.h>

#include "cglobal_internal.h"
#include "crashhandlerbridge.h"
#include "kortchelper_internal.h"
#include "komeetingdll/globalsubtitledata.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/userfiles.h"
#include "komeetingdll/kosignalhelper.h"
#include "protectionkey.h"
#include "settingswriter.h"
#include "testhooks.h"

std::atomic<CGlobal*> CGlobal::_Instance{nullptr};
int CGlobal::m_startType = 0;
QString CGlobal::s_qstrHWMode;

CGlobal& CGlobal::Instance(bool bKoChat)
{
    if (CGlobal* made = _Instance.load(std::memory_order_acquire))
        return *made;
    // Published before the start-up runs: every Instance() call made during
    // the start-up gets this same, partly loaded object.
    CGlobal* made = new CGlobal(bKoChat);
    _Instance.store(made, std::memory_order_release);
    made->InitInstance();
    // The engine's reports reach the state again once it is loaded.
    rtc::Gate().Open();
    return *made;
}

CGlobal::CGlobal(bool bKoChat)
    : m_bKoChatInstance(bKoChat)
    , m_qstrAppName(QStringLiteral("Kolo会议"))
{
    m_bChatAppStart = bKoChat;
}

CGlobal::~CGlobal() = default;

bool CGlobal::InitInstance()
{
    if (!CGlobalSubtitleData::pMutexSubtitle)
        CGlobalSubtitleData::pMutexSubtitle = new QMutex(QMutex::Recursive);

    // Prepare the user data folder: first run copies the program's user_data.
    const QString target = GetUserDataPath() + QStringLiteral("/user_data");
    if (!QDir(target).exists()) {
        const QString source = GetProgramPath() + QStringLiteral("/user_data");
        CopyFolderRecursively(source, target);
        userfiles::MakePrivateTree(target); // copies keep the program's modes
    }
    userfiles::MakePrivateFolder(target);

    LoadInfo();
    LoadLocalConfig();
    InitBugSender();
    LoadKoMeetingVer();
    GetSystemName(false);
    m_iDeviceType = IsTVVersion() ? 8 : 3;
    return false;
}

void CGlobal::LoadInfo()
{
    QString sys = SysCfgFile();
    QString sw = SwitchCfgFile();

    LoadServerConfigCache();

    m_bIsInternet = GetSettingBool(sys, QStringLiteral("system/network_type"), false);
    m_qstrAreaCode = GetSettingStr(sys, QStringLiteral("system/area_code"), QString());
    m_qstrAreaIP = GetSettingStr(sys, QStringLiteral("system/area_ip"), QString());
    m_qstrRoomIP = GetSettingStr(sys, QStringLiteral("system/room_ip"), QString());

    m_bClarityFirst = GetSettingStr(sw, QStringLiteral("Video/VideoClarityFirst"), QString()).toInt() != 0;
    m_bSmoothFirst = GetSettingStr(sw, QStringLiteral("Video/VideoSmoothFirst"), QString()).toInt() != 0;

    m_iAppEnv = GetSettingStr(sys, QStringLiteral("system/AppEnv"), QStringLiteral("1")).toInt();

    LoadToolSelections();
    LoadAudioPreferences();
    CKoRTCHelper::GetInstance().SetAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel(int(m_iAudioEnhanceLevel)));

    RestoreLoginData();
    CGlobalSubtitleData::LoadSubtitleConfig();
}

void CGlobal::InitBugSender()
{
    const QString dir = CGlobal::Instance().GetUserDataPath() + QStringLiteral("/log");
    // The crash handler does not create its dump folder.
    userfiles::MakePrivateFolder(dir);
    StartCrashHandler(L"QKoMeeting", dir.toStdWString(), 1);
    qDebug() << "InitCrashHandler dir: " << dir;
}

void CGlobal::UnInitBugSender()
{
}

int CGlobal::GetDeviceType()
{
    return m_bKoChatInstance ? 30 : m_iDeviceType;
}

void CGlobal::SetDeviceType(int type)
{
    m_iDeviceType = type;
}

bool CGlobal::IsTVVersion()
{
    return GetDeviceType() == 8;
}

bool CGlobal::IsKoChatMeeting()
{
    return m_startType != 0;
}

bool CGlobal::IsKoChatMeeting2()
{
    const int type = GetDeviceType();
    return m_bKoChatInstance || type == 30 || type == 50 || m_startType != 0;
}

int CGlobal::GetAppEnv()
{
    return m_iAppEnv;
}

void CGlobal::SetAppEnv(int env)
{
    m_iAppEnv = env;
    QString sys = SysCfgFile();
    SaveSetting(sys, QStringLiteral("system/AppEnv"), QString::number(env));
}

uint64_t CGlobal::GetTickCount()
{
    // The system's 32-bit millisecond tick, widened: it wraps after ~49.7 days.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint64_t(uint32_t(ms));
}

bool CGlobal::IsOtherShare()
{
    return m_bOtherShareScreen || m_bOtherShareBoard;
}

bool CGlobal::IsOtherShareScreen()
{
    return m_bOtherShareScreen;
}

bool CGlobal::IsOtherShareBoard()
{
    return m_bOtherShareBoard;
}

void CGlobal::SetOtherShareScreen(bool b)
{
    m_bOtherShareScreen = b;
}

void CGlobal::SetOtherShareBoard(bool b)
{
    m_bOtherShareBoard = b;
}

int CGlobal::IsEnableMeetingMinutes()
{
    return m_iEnableMeetingMinutes;
}

void CGlobal::SetEnableMeetingMinutes(int v)
{
    m_iEnableMeetingMinutes = v;
    SaveSignalMeetingMinutes();
}

int CGlobal::IsCurrentEnableMeetingMinutes()
{
    return m_iCurEnableMeetingMinutes;
}

void CGlobal::SetCurrentEnableMeetingMinutes(int v)
{
    m_iCurEnableMeetingMinutes = v;
}

bool CGlobal::IsShowSubTitle()
{
    if (m_iUserType == 1)
        return false;
    return CKoAccountHelper::GetInstance().IsUserLogon() && CKoSignalHelper::GetInstance().GetRightSubtitle() == 1;
}

CKoAccountHelper& CGlobal::GetKoAccountHelper()
{
    return CKoAccountHelper::GetInstance();
}

QString CGlobal::SysCfgFile() const
{
    return const_cast<CGlobal*>(this)->GetUserDataInifilePath(QStringLiteral("/user_data/sys_cfg.ini"));
}

QString CGlobal::AccCfgFile() const
{
    return const_cast<CGlobal*>(this)->GetUserDataInifilePath(QStringLiteral("/user_data/sys_accfg.ini"));
}

QString CGlobal::SwitchCfgFile() const
{
    return const_cast<CGlobal*>(this)->LoadLocalConfigFilePath();
}

// ---- test hooks --------------------------------------------------------------

struct CGlobalTestAccess {
    static CGlobal* New(bool bKoChat) { return new CGlobal(bKoChat); }
    static bool Made() { return CGlobal::_Instance.load() != nullptr; }
    static void Forget()
    {
        CGlobal::FlushSettings();
        // No engine report may read the state while it goes, nor make it
        // anew before the next start.
        rtc::Gate().Close();
        delete CGlobal::_Instance.exchange(nullptr);
    }
};

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {

CGlobal* NewBareGlobal(bool bKoChat)
{
    return CGlobalTestAccess::New(bKoChat);
}

bool GlobalIsMade()
{
    return CGlobalTestAccess::Made();
}

void ResetGlobal()
{
    CGlobalTestAccess::Forget();
    ResetVersionFlags();
    ResetToolState();
    ResetProtectionKeyCache();
    CGlobal::m_startType = 0;
}

} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS
