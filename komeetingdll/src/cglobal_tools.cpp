// Tool selections, video priority and audio preferences.
#include <QDebug>

#include <json/json.h>

#include <atomic>
#include <memory>

#include "cglobal_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/kortchelper.h"
#include "outsidejsoncpp.h"
#include "wire/jsonread.h"
#include "recordjson.h"

namespace jr = ::localcloud::jsonread;

namespace {

// True while the one-time import of the older client's device choice has
// not run in this process.
std::atomic<bool> g_mfcImportPending{true};

struct ToolEntry {
    const char* name;
    const char* defaultText;
    int CGlobal::*field;
};

constexpr ToolEntry kToolEntries[] = {
    {"WBToolType", "3", &CGlobal::m_iWBToolType},
    {"WBPenWIdx", "2", &CGlobal::m_iWBPenWIdx},
    {"WBPenColorIdx", "0", &CGlobal::m_iWBPenColorIdx},
    {"WBLightWIdx", "0", &CGlobal::m_iWBLightWIdx},
    {"WBLightColorIdx", "0", &CGlobal::m_iWBLightColorIdx},
    {"WBShapeIdx", "0", &CGlobal::m_iWBShapeIdx},
    {"WBShapeWIdx", "2", &CGlobal::m_iWBShapeWIdx},
    {"WBShapeColorIdx", "0", &CGlobal::m_iWBShapeColorIdx},
    {"NoteToolType", "3", &CGlobal::m_iNoteToolType},
    {"NotePenWIdx", "2", &CGlobal::m_iNotePenWIdx},
    {"NotePenColorIdx", "2", &CGlobal::m_iNotePenColorIdx},
    {"NoteLightWIdx", "0", &CGlobal::m_iNoteLightWIdx},
    {"NoteLightColorIdx", "2", &CGlobal::m_iNoteLightColorIdx},
    {"NoteShapeIdx", "0", &CGlobal::m_iNoteShapeIdx},
    {"NoteShapeWIdx", "2", &CGlobal::m_iNoteShapeWIdx},
    {"NoteShapeColorIdx", "2", &CGlobal::m_iNoteShapeColorIdx},
};

QString ToolKey(const char* entry)
{
    return QStringLiteral("%1/%2").arg(QStringLiteral("WBTool"), QString::fromLatin1(entry));
}

bool ReadsAsInteger(const Json::Value& v)
{
    return v.isNumeric() || v.isBool() || v.isNull();
}

} // namespace

void ResetToolState()
{
    g_mfcImportPending = true;
}

void CGlobal::LoadToolSelections()
{
    QString f = SwitchCfgFile();
    for (const ToolEntry& e : kToolEntries)
        this->*e.field = GetSettingStr(f, ToolKey(e.name), QString::fromLatin1(e.defaultText)).toInt();
}

void CGlobal::LoadAudioPreferences()
{
    QString f = SwitchCfgFile();
    m_bShowAINS = GetSettingBool(f, QStringLiteral("system/ShowAINS"), false);
    m_bOpenAINS = GetSettingBool(f, QStringLiteral("system/OpenAINS"), true);
    m_iOpenAudioEnhance = GetSettingInt(f, QStringLiteral("system/OpenAudioEnhance"), -999);
    if (m_iOpenAudioEnhance != -999)
        m_bAudioEnhanceStored = true;
    m_bAudioEnablePersonal = GetSettingBool(f, QStringLiteral("system/AudioEnablePersonal"), true);
    m_iAudioEnhanceLevel = GetSettingInt(f, QStringLiteral("system/AudioEnhanceLevel"), 2);
}

void CGlobal::SaveToolEntry(const char* entry, int value)
{
    QString f = SwitchCfgFile();
    SaveSetting(f, ToolKey(entry), QStringLiteral("%1").arg(value, 0, 10));
}

void CGlobal::SaveWBToolSel(int type)
{
    m_iWBToolType = type;
    SaveToolEntry("WBToolType", type);
}

void CGlobal::SaveWBPenSel(int width, int color)
{
    m_iWBPenWIdx = width;
    m_iWBPenColorIdx = color;
    SaveToolEntry("WBPenWIdx", width);
    SaveToolEntry("WBPenColorIdx", color);
}

void CGlobal::SaveWBLightSel(int width, int color)
{
    m_iWBLightWIdx = width;
    m_iWBLightColorIdx = color;
    SaveToolEntry("WBLightWIdx", width);
    SaveToolEntry("WBLightColorIdx", color);
}

void CGlobal::SaveWBShapeSel(int shape, int width, int color)
{
    m_iWBShapeIdx = shape;
    m_iWBShapeWIdx = width;
    m_iWBShapeColorIdx = color;
    SaveToolEntry("WBShapeIdx", shape);
    SaveToolEntry("WBShapeWIdx", width);
    SaveToolEntry("WBShapeColorIdx", color);
}

void CGlobal::SaveNoteToolSel(int type)
{
    m_iNoteToolType = type;
    SaveToolEntry("NoteToolType", type);
}

void CGlobal::SaveNotePenSel(int width, int color)
{
    m_iNotePenWIdx = width;
    m_iNotePenColorIdx = color;
    SaveToolEntry("NotePenWIdx", width);
    SaveToolEntry("NotePenColorIdx", color);
}

void CGlobal::SaveNoteLightSel(int width, int color)
{
    m_iNoteLightWIdx = width;
    m_iNoteLightColorIdx = color;
    SaveToolEntry("NoteLightWIdx", width);
    SaveToolEntry("NoteLightColorIdx", color);
}

void CGlobal::SaveNoteShapeSel(int shape, int width, int color)
{
    m_iNoteShapeIdx = shape;
    m_iNoteShapeWIdx = width;
    m_iNoteShapeColorIdx = color;
    SaveToolEntry("NoteShapeIdx", shape);
    SaveToolEntry("NoteShapeWIdx", width);
    SaveToolEntry("NoteShapeColorIdx", color);
}

void CGlobal::WriteSwitchText(const QString& key, bool on)
{
    QString f = SwitchCfgFile();
    SaveSetting(f, key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void CGlobal::SetClarityFirst(bool on)
{
    m_bClarityFirst = on;
    WriteSwitchText(QStringLiteral("Video/VideoClarityFirst"), on);
}

void CGlobal::SetSmoothFirst(bool on)
{
    m_bSmoothFirst = on;
    WriteSwitchText(QStringLiteral("Video/VideoSmoothFirst"), on);
}

void CGlobal::SetIsOpenAINS(bool on)
{
    m_bOpenAINS = on;
    WriteSwitchText(QStringLiteral("system/OpenAINS"), on);
}

void CGlobal::SetIsShowAINS(bool on)
{
    m_bShowAINS = on;
    WriteSwitchText(QStringLiteral("system/ShowAINS"), on);
}

bool CGlobal::IsShowAINS()
{
    return Instance().m_bShowAINS;
}

void CGlobal::SetIsOpenAudioEnhance(bool on)
{
    m_iOpenAudioEnhance = on ? 1 : 0;
}

void CGlobal::SaveIsOpenAudioEnhance()
{
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("system/OpenAudioEnhance"), m_iOpenAudioEnhance);
}

void CGlobal::SetIsShowAudioEnhance(bool on)
{
    m_bShowAudioEnhance = on;
}

bool CGlobal::IsShowAudioEnhance()
{
    return Instance().m_bShowAudioEnhance;
}

void CGlobal::SetAudioEnablePersonal(bool on)
{
    m_bAudioEnablePersonal = on;
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("system/AudioEnablePersonal"), on);
}

void CGlobal::SetAudioEnhancementLevel(int level)
{
    m_iAudioEnhanceLevel = level;
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("system/AudioEnhanceLevel"), level);
}

std::string CGlobal::GetAudioAlgJson()
{
    std::lock_guard<std::mutex> g(m_cfgLock);
    return m_strAudioAlgJson;
}

bool CGlobal::ParseAudioAlg(const std::string& text)
{
    {
        std::lock_guard<std::mutex> g(m_cfgLock);
        m_strAudioAlgJson = text;
    }
    int level = 2;

    Json::Value root;
    if (!OutsideJson::Parse(text, root) || !root.isArray())
        return false;

    const std::string version = GetKoMeetingVerCode().toStdString();
    for (const Json::Value& element : root) {
        if (!element.isObject() || !element.isMember("type"))
            return false;
        const Json::Value& type = jr::Member(element, "type");
        if (!ReadsAsInteger(type))
            return false;
        int kind = 0;
        if (!recordjson::ReadInt(type, kind) || kind != 3)
            continue;
        if (!element.isMember(version))
            continue;
        const Json::Value& forVersion = element[version];
        if (forVersion.isNull())
            continue;
        if (!forVersion.isObject())
            return false;
        if (!forVersion.isMember("3A"))
            continue;
        const Json::Value& a = jr::Member(forVersion, "3A");
        if (a.isArray()) {
            if (a.empty())
                continue;
            if (a.size() > 3)
                return false;
            if (!ReadsAsInteger(a[0]))
                return false;
            level = 0;
            if (!a[0].isNull() && !recordjson::ReadInt(a[0], level))
                return false;
        } else if (a.isObject()) {
            if (!a.empty())
                return false;
        }
    }
    SetAudioEnhancementLevel(level);
    return true;
}

void CGlobal::LoadAudioDevInfoFromMfcVer()
{
    if (!g_mfcImportPending.exchange(false))
        return;

    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const QString mic = GetConfigFromDB(QStringLiteral("micdeviceid"));
    if (!mic.isEmpty()) {
        for (const RTCDeviceRecord& d : rtc.m_vecMicDevices) {
            if (QString::fromStdString(d.strId) != mic)
                continue;
            m_qstrAudioInput = QString::fromStdString(d.strName);
            qDebug() << "[APP]Use MFC mic:" << m_qstrAudioInput << ",iCurMicIdx:" << d.iIndex;
            SetConfigFromDB(QStringLiteral("micdeviceid"), QString());
        }
    }
    const QString speaker = GetConfigFromDB(QStringLiteral("speakerdeviceid"));
    if (!speaker.isEmpty()) {
        for (const RTCDeviceRecord& d : rtc.m_vecSpeakerDevices) {
            if (QString::fromStdString(d.strId) != speaker)
                continue;
            m_qstrAudioOutput = QString::fromStdString(d.strName);
            qDebug() << "[APP]Use MFC Speaker:" << m_qstrAudioOutput << ",iCurSpeakerIdx:" << d.iIndex;
            SetConfigFromDB(QStringLiteral("speakerdeviceid"), QString());
        }
    }
}
