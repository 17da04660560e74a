// The settings store and the local settings of sys_swtich_cfg.ini.
#include <QDebug>
#include <QSettings>
#include <QStringList>

#include "configmanager.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "settingswriter.h"

namespace {

QVariant GetSettingVar(const QString& file, const QString& key, const QVariant& def)
{
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(key, def);
}

QString VariantText(const QVariant& v)
{
    // A value with unquoted commas reads back as a list.
    if (v.type() == QVariant::StringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

bool TextToBool(const QString& text)
{
    const QString t = text.trimmed();
    return !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

// A protected stored value, or a plain one written by an earlier build.
QString Unprotect(const QString& stored)
{
    return CGlobal::IsProtectedText(stored) ? CGlobal::AesDecryption(stored) : stored;
}

} // namespace

bool CGlobal::GetSettingBool(QString& file, QString key, bool def)
{
    const QVariant v = GetSettingVar(file, key, def);
    if (v.type() == QVariant::Bool)
        return v.toBool();
    return TextToBool(VariantText(v));
}

int CGlobal::GetSettingInt(QString& file, QString key, int def)
{
    const QVariant v = GetSettingVar(file, key, def);
    if (v.type() == QVariant::Int)
        return v.toInt();
    return VariantText(v).trimmed().toInt();
}

QString CGlobal::GetSettingStr(QString& file, QString key, QString def)
{
    return VariantText(GetSettingVar(file, key, def));
}

void CGlobal::SaveSetting(QString& file, QString key, QVariant value)
{
    SettingsWriter::Instance().Post(file, key, value);
}

void CGlobal::FlushSettings()
{
    SettingsWriter::Instance().Flush();
}

std::string CGlobal::GetConfigIni(const QString& file, const QString& key)
{
    return VariantText(GetSettingVar(file, key, QVariant())).toStdString();
}

void CGlobal::SetConfigIni(const QString& file, const QString& key, const QString& value)
{
    // Lands behind any pending write of the same file, and before returning.
    SettingsWriter::Instance().Write(file, key, value);
}

QString CGlobal::GetConfigFromDB(const QString& key)
{
    return ConfigManager::GetInstance().GetConfig(key);
}

bool CGlobal::SetConfigFromDB(const QString& key, const QString& value)
{
    return ConfigManager::GetInstance().SetConfig(key, value);
}

QString CGlobal::LoadLocalConfigFilePath()
{
    return GetUserDataPath() + QStringLiteral("/user_data/sys_swtich_cfg.ini");
}

// ---- loaders ------------------------------------------------------------------

void CGlobal::LoadLocalConfig()
{
    LoadLocalGeneralConfig();
    LoadLocalMeetingConfig();
    LoadLocalAudioConfig();
    LoadLocalVideoConfig();
    LoadLocalStoreConfig();
    LoadLocalSwitchConfig();
    LoadLocalAudioInput();
    LoadLocalAudioOutput();
}

void CGlobal::LoadLocalGeneralConfig()
{
    LoadLocalGeneralVoiceActivate();
    LoadLocalGeneralAutoDownloadUpgrade();
    LoadLocalGeneralEchoCancel();
    LoadLocalGeneralVoiceEnhance();
    LoadLocalGeneralNoiseDetection();
    LoadLocalGeneralAutoStartup();
    LoadLocalGeneralEnable1080();
    LoadLocalPicInPicHide();
    LoadLocalDoubleScreenMode();
    LoadLocalGeneralFeedBack();
    LoadLocalGeneralMiniOrExit();
}

void CGlobal::LoadLocalMeetingConfig()
{
    LoadLocalMeetingMute();
    LoadLocalMeetingTips();
    LoadLocalMeetingAllowCancelMute();
    LoadLocalMeetingShareDesktop();
    LoadLocalMeetingMinutes();
}

void CGlobal::LoadLocalAudioConfig()
{
    QString f = SwitchCfgFile();
    m_iAudioAlgorithm = GetSettingStr(f, QStringLiteral("Audio/AudioAlgrithm"), QString()).toInt();
}

void CGlobal::LoadLocalVideoConfig()
{
    LoadLocalVideoSelectCamera();
    LoadLocalVideoCameraMirror();
    LoadLocalVideoCameraBeauty();
}

void CGlobal::LoadLocalStoreConfig()
{
    LoadLocalStoreDirectory();
    LoadLocalStoreDelHistory();
    LoadLocalStoreMinFreeSpace();
}

void CGlobal::LoadLocalSwitchConfig()
{
    LoadSwitchMic();
    LoadSwitchCamera();
}

void CGlobal::LoadLocalGeneralVoiceActivate()
{
    QString f = SwitchCfgFile();
    m_bOpenVoiceActivate = GetSettingBool(f, QStringLiteral("SysGeneral/VoiceActivate"), true);
    if (m_startType != 0)
        m_bOpenVoiceActivate = true;
    qDebug() << "LoadLocalGeneralVoiceActivate m_bOpenVoiceActivate:" << m_bOpenVoiceActivate;
}

void CGlobal::LoadLocalGeneralAutoDownloadUpgrade()
{
    QString f = SwitchCfgFile();
    m_bOpenAutoDownloadUpgrade = GetSettingBool(f, QStringLiteral("SysGeneral/AutoDownloadUpgrade"), true);
    qDebug() << "LoadLocalGeneralAutoDownloadUpgrade m_bOpenAutoDownloadUpgrade:" << m_bOpenAutoDownloadUpgrade;
}

void CGlobal::LoadLocalGeneralEchoCancel()
{
    QString f = SwitchCfgFile();
    m_bEchoCancel = GetSettingBool(f, QStringLiteral("SysGeneral/EchoCancel"), true);
}

void CGlobal::LoadLocalGeneralVoiceEnhance()
{
    QString f = SwitchCfgFile();
    m_bVoiceEnhance = GetSettingBool(f, QStringLiteral("SysGeneral/VoiceEnhance"), true);
}

void CGlobal::LoadLocalGeneralNoiseDetection()
{
    QString f = SwitchCfgFile();
    m_bNoiseDetection = GetSettingBool(f, QStringLiteral("SysGeneral/NoiseDetection"), true);
}

void CGlobal::LoadLocalGeneralAutoStartup()
{
    QString f = SwitchCfgFile();
    m_bAutoStartup = GetSettingBool(f, QStringLiteral("SysGeneral/AutoStartup"), false);
}

void CGlobal::LoadLocalGeneralEnable1080()
{
    QString f = SwitchCfgFile();
    m_bEnable1080 = GetSettingBool(f, QStringLiteral("SysGeneral/Enable1080"), false);
}

void CGlobal::LoadLocalPicInPicHide()
{
    QString f = SwitchCfgFile();
    m_bPicInPicHide = GetSettingBool(f, QStringLiteral("SysGeneral/PicInPicHide"), false);
}

void CGlobal::LoadLocalDoubleScreenMode()
{
    QString f = SwitchCfgFile();
    m_bDoubleScreenMode = GetSettingBool(f, QStringLiteral("SysGeneral/DoubleScreenMode"), false);
    if (IsKoChatMeeting())
        m_bDoubleScreenMode = false;
}

void CGlobal::LoadLocalGeneralFeedBack()
{
    QString f = SwitchCfgFile();
    m_bFeedBack = GetSettingBool(f, QStringLiteral("SysGeneral/FeedBack"), true);
}

void CGlobal::LoadLocalGeneralMiniOrExit()
{
    QString f = SwitchCfgFile();
    m_bMiniOrExit = GetSettingBool(f, QStringLiteral("SysGeneral/MiniOrExit"), false);
}

QString CGlobal::LoadLocalAssistantUrl()
{
    QString f = SwitchCfgFile();
    return GetSettingStr(f, QStringLiteral("SysGeneral/AssistantUrl"), QString());
}

QString CGlobal::LoadCfgAudioServiceID()
{
    QString f = SwitchCfgFile();
    const QString id = GetSettingStr(f, QStringLiteral("SysGeneral/AudioServiceID"), QString());
    m_strAudioServiceID = id.toStdString();
    return id;
}

QString CGlobal::LoadCfgAudioServiceKey()
{
    QString f = SwitchCfgFile();
    const QString key = Unprotect(GetSettingStr(f, QStringLiteral("SysGeneral/AudioServiceKey"), QString()));
    m_strAudioServiceKey = key.toStdString();
    return key;
}

void CGlobal::LoadLocalMeetingMute()
{
    QString f = SwitchCfgFile();
    m_iEnterMeetingMode = GetSettingInt(f, QStringLiteral("Meeting/Mute2"), 2);
}

void CGlobal::LoadLocalMeetingTips()
{
    QString f = SwitchCfgFile();
    m_bOpenMeetingTips = GetSettingBool(f, QStringLiteral("Meeting/Tips"), true);
    m_iRemindReceiver = GetSettingInt(f, QStringLiteral("Meeting/RemindReceiver2"), 2);
    m_iNotMeetingRemind = GetSettingInt(f, QStringLiteral("Meeting/NotMeetingRemind"), 1);
}

void CGlobal::LoadLocalMeetingAllowCancelMute()
{
    QString f = SwitchCfgFile();
    m_bOpenAllowCancelMute = GetSettingBool(f, QStringLiteral("Meeting/AllowCancelMute"), true);
}

void CGlobal::LoadLocalMeetingShareDesktop()
{
    QString f = SwitchCfgFile();
    m_iOpenAllShareDesktop = GetSettingInt(f, QStringLiteral("Meeting/OpenAllShareDesktop2"), 1);
}

void CGlobal::LoadLocalMeetingMinutes()
{
    QString f = SwitchCfgFile();
    const int v = GetSettingInt(f, QStringLiteral("Meeting/MeetingMinutes"), 0);
    m_iEnableMeetingMinutes = v;
    SetCurrentEnableMeetingMinutes(v);
}

void CGlobal::LoadLocalAudioInput()
{
    QString f = SwitchCfgFile();
    m_qstrAudioInput = GetSettingStr(f, QStringLiteral("Audio/Input"), QString());
    m_qstrAudioRealInputID = GetSettingStr(f, QStringLiteral("Audio/RealInput"), QString());
}

void CGlobal::LoadLocalAudioOutput()
{
    QString f = SwitchCfgFile();
    m_qstrAudioOutput = GetSettingStr(f, QStringLiteral("Audio/Output"), QString());
    m_qstrAudioRealOutputID = GetSettingStr(f, QStringLiteral("Audio/RealOutput"), QString());
}

void CGlobal::LoadLocalVideoSelectCamera()
{
    QString f = SwitchCfgFile();
    m_qstrSelectCamera = GetSettingStr(f, QStringLiteral("Video/SelectCamera"), QString());
    m_qstrSelectCameraID = GetSettingStr(f, QStringLiteral("Video/SelectCameraID"), QString());
    m_qstrVCDShareDevID = GetSettingStr(f, QStringLiteral("Video/VCDShareDevID"), QString());
    if (m_qstrRestoreCamera.isEmpty())
        m_qstrRestoreCamera = m_qstrSelectCamera;
}

void CGlobal::LoadLocalVideoCameraMirror()
{
    QString f = SwitchCfgFile();
    m_bCameraMirror = GetSettingBool(f, QStringLiteral("Video/CameraMirror2"), true);
}

void CGlobal::LoadLocalVideoCameraBeauty()
{
    QString f = SwitchCfgFile();
    m_iCameraBeauty = GetSettingStr(f, QStringLiteral("Video/CameraBeauty"), QString()).toInt();
}

void CGlobal::LoadLocalStoreDirectory()
{
    QString f = SwitchCfgFile();
    m_qstrStoreDirectory = GetSettingStr(f, QStringLiteral("Store/Directory"), QString());
}

void CGlobal::LoadLocalStoreDelHistory()
{
    QString f = SwitchCfgFile();
    m_bStoreDelHistory = GetSettingBool(f, QStringLiteral("Store/DelHistory"), false);
}

void CGlobal::LoadLocalStoreMinFreeSpace()
{
    QString f = SwitchCfgFile();
    m_iStoreMinFreeSpace = GetSettingStr(f, QStringLiteral("Store/MinFreeSpace"), QString()).toInt();
}

void CGlobal::LoadSwitchMic()
{
    QString f = SwitchCfgFile();
    const bool v = GetSettingBool(f, QStringLiteral("Switch/Mic"), true);
    m_bKeepMute = v;
    m_bCurKeepMute = v;
}

void CGlobal::LoadSwitchCamera()
{
    QString f = SwitchCfgFile();
    const bool v = GetSettingBool(f, QStringLiteral("Switch/Camera"), false);
    m_bKeepCameraOff = v;
    m_bCurKeepCameraOff = v;
}

// ---- savers -------------------------------------------------------------------

#define KM_SAVE(function, key, value)                       \
    void CGlobal::function()                                \
    {                                                       \
        QString f = SwitchCfgFile();                        \
        SaveSetting(f, QStringLiteral(key), QVariant(value)); \
    }

KM_SAVE(SaveLocalGeneralVoiceActivate, "SysGeneral/VoiceActivate", m_bOpenVoiceActivate)
KM_SAVE(SaveLocalGeneralAutoDownloadUpgrade, "SysGeneral/AutoDownloadUpgrade", m_bOpenAutoDownloadUpgrade)
KM_SAVE(SaveLocalGeneralEchoCancel, "SysGeneral/EchoCancel", m_bEchoCancel)
KM_SAVE(SaveLocalGeneralVoiceEnhance, "SysGeneral/VoiceEnhance", m_bVoiceEnhance)
KM_SAVE(SaveLocalGeneralNoiseDetection, "SysGeneral/NoiseDetection", m_bNoiseDetection)
KM_SAVE(SaveLocalGeneralAutoStartup, "SysGeneral/AutoStartup", m_bAutoStartup)
KM_SAVE(SaveLocalGeneralEnable1080, "SysGeneral/Enable1080", m_bEnable1080)
KM_SAVE(SaveLocalPicInPicHide, "SysGeneral/PicInPicHide", m_bPicInPicHide)
KM_SAVE(SaveLocalDoubleScreenMode, "SysGeneral/DoubleScreenMode", m_bDoubleScreenMode)
KM_SAVE(SaveLocalGeneralFeedBack, "SysGeneral/FeedBack", m_bFeedBack)
KM_SAVE(SaveLocalGeneralMiniOrExit, "SysGeneral/MiniOrExit", m_bMiniOrExit)
KM_SAVE(SaveLocalMeetingMute, "Meeting/Mute2", m_iEnterMeetingMode)
KM_SAVE(SaveLocalMeetingAllowCancelMute, "Meeting/AllowCancelMute", m_bOpenAllowCancelMute)
KM_SAVE(SaveLocalMeetingShareDesktop, "Meeting/OpenAllShareDesktop2", m_iOpenAllShareDesktop)
KM_SAVE(SaveLocalMeetingMinutes, "Meeting/MeetingMinutes", m_iEnableMeetingMinutes)
KM_SAVE(SaveLocalAudioConfig, "Audio/AudioAlgrithm", m_iAudioAlgorithm)
KM_SAVE(SaveLocalAudioInput, "Audio/Input", m_qstrAudioInput)
KM_SAVE(SaveLocalAudioOutput, "Audio/Output", m_qstrAudioOutput)
KM_SAVE(SaveLocalVideoSelectCamera, "Video/SelectCameraID", m_qstrSelectCameraID)
KM_SAVE(SaveLocalVideoCameraMirror, "Video/CameraMirror2", m_bCameraMirror)
KM_SAVE(SaveLocalVideoCameraBeauty, "Video/CameraBeauty", m_iCameraBeauty)
KM_SAVE(SaveLocalVCDShareDevID, "Video/VCDShareDevID", m_qstrVCDShareDevID)
KM_SAVE(ResetLocalVideoSelectCamera, "Video/SelectCamera", m_qstrRestoreCamera)
KM_SAVE(SaveLocalStoreDirectory, "Store/Directory", m_qstrStoreDirectory)
KM_SAVE(SaveLocalStoreDelHistory, "Store/DelHistory", m_bStoreDelHistory)
KM_SAVE(SaveLocalStoreMinFreeSpace, "Store/MinFreeSpace", m_iStoreMinFreeSpace)
KM_SAVE(SaveSwitchMic, "Switch/Mic", m_bCurKeepMute)
KM_SAVE(SaveSwitchCamera, "Switch/Camera", m_bCurKeepCameraOff)

#undef KM_SAVE

void CGlobal::SaveLocalAssistantUrl(QString url)
{
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("SysGeneral/AssistantUrl"), url);
}

void CGlobal::SaveLocalMeetingConfig()
{
    SaveLocalMeetingMute();
    SaveLocalMeetingTips();
    SaveLocalMeetingAllowCancelMute();
    SaveLocalMeetingShareDesktop();
    SaveLocalMeetingMinutes();
}

void CGlobal::SaveLocalMeetingTips()
{
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("Meeting/Tips"), m_bOpenMeetingTips);
    SaveSetting(f, QStringLiteral("Meeting/RemindReceiver2"), m_iRemindReceiver);
    SaveSetting(f, QStringLiteral("Meeting/NotMeetingRemind"), m_iNotMeetingRemind);
}

void CGlobal::SaveLocalVideoConfig()
{
    SaveLocalVideoSelectCamera();
    SaveLocalVideoCameraMirror();
    SaveLocalVideoCameraBeauty();
    SaveLocalVCDShareDevID();
}

void CGlobal::SaveLocalStoreConfig()
{
    SaveLocalStoreDirectory();
    SaveLocalStoreDelHistory();
    SaveLocalStoreMinFreeSpace();
}

bool CGlobal::GetStartMicSet()
{
    QString f = SwitchCfgFile();
    return GetSettingStr(f, QStringLiteral("StartMeeting/IsOpenMic"), QStringLiteral("1")).toInt() != 0;
}

bool CGlobal::GetStartCamSet()
{
    QString f = SwitchCfgFile();
    return GetSettingStr(f, QStringLiteral("StartMeeting/IsOpenCam"), QStringLiteral("1")).toInt() != 0;
}

QString CGlobal::GetLocalStartPwd()
{
    QString f = SwitchCfgFile();
    return Unprotect(GetSettingStr(f, QStringLiteral("StartMeeting/password"), QString()));
}

void CGlobal::SaveStartMicSet(bool on)
{
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("StartMeeting/IsOpenMic"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

void CGlobal::SaveStartCamSet(bool on)
{
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("StartMeeting/IsOpenCam"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

void CGlobal::SaveLocalStartPwd(const QString& pwd)
{
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("StartMeeting/password"), AesEncryption(pwd));
}

// ---- setters with side effects ---------------------------------------------------

void CGlobal::SetOpenVoiceActivate(bool v)
{
    qDebug() << "bOpen:" << v;
    m_bOpenVoiceActivate = v;
}

void CGlobal::SetOpenAutoDownloadUpgrade(bool v)
{
    qDebug() << "bOpen:" << v;
    m_bOpenAutoDownloadUpgrade = v;
}

void CGlobal::SetRemindReceiver(int v)
{
    m_iRemindReceiver = v > 2 ? 2 : v;
}

void CGlobal::SetMiniOrExit(bool v)
{
    m_bMiniOrExit = v;
    SaveLocalGeneralMiniOrExit();
}

void CGlobal::SetFeedBackEnable(bool v)
{
    m_bFeedBack = v;
    SaveLocalGeneralFeedBack();
}

void CGlobal::SetPicInPicHide(bool v)
{
    m_bPicInPicHide = v;
    SaveLocalPicInPicHide();
}

void CGlobal::SetEnable1080(bool v)
{
    m_bEnable1080 = v;
    SaveLocalGeneralEnable1080();
}

void CGlobal::SetDoubleScreenMode(bool on)
{
    m_bDoubleScreenMode = IsKoChatMeeting() ? false : on;
    CKoSignalHelper::GetInstance().UpdateDualScreenStatus(on);
}

void CGlobal::SetCameraMirror(bool on)
{
    m_bCameraMirror = on;
    if (IKoCloudRTCEngine* engine = CKoRTCHelper::GetInstance().rtc_engine()) {
        engine->SetLocalVideoMirror(on);
        qDebug() << "[MID]SetCameraMirror:" << on;
    }
}

void CGlobal::SetAudioRealInputID(QString id)
{
    m_qstrAudioRealInputID = id;
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("Audio/RealInput"), id);
}

void CGlobal::SetAudioRealOutputID(QString id)
{
    m_qstrAudioRealOutputID = id;
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("Audio/RealOutput"), id);
}

void CGlobal::SetKeepMute(bool v)
{
    m_bKeepMute = v;
    SaveSwitchMic();
}

void CGlobal::SetKeepCameraOff(bool v)
{
    m_bKeepCameraOff = v;
    SaveSwitchCamera();
}
