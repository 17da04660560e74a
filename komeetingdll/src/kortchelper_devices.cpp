#include <QDebug>
#include <QFile>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "kortchelper_internal.h"

namespace {

const char kSystemDefault[] = "系统默认";

void ResetRecord(RTCDeviceRecord& r)
{
    r.strId.clear();
    r.strName.clear();
    r.iIndex = -1;
    r.iDevIndex = -1;
}

} // namespace

IKoCloudRTCDeviceCollection* CKoRTCHelper::GetCameraDevicesList()
{
    IKoCloudRTCDeviceCollection* c = Engine() ? Engine()->GetCameraDevices() : nullptr;
    if (c)
        m_bHasCamera = c->GetCount() != 0;
    return c;
}

IKoCloudRTCDeviceCollection* CKoRTCHelper::GetMicDevicesList()
{
    IKoCloudRTCDeviceCollection* c = Engine() ? Engine()->GetMicDevices() : nullptr;
    if (c)
        m_bHasMic = c->GetCount() != 0;
    return c;
}

IKoCloudRTCDeviceCollection* CKoRTCHelper::GetSpeakerDevicesList()
{
    IKoCloudRTCDeviceCollection* c = Engine() ? Engine()->GetSpeakerDevices() : nullptr;
    if (c)
        m_bHasSpeaker = c->GetCount() != 0;
    return c;
}

bool CKoRTCHelper::HasCamera()
{
    qDebug() << "[RTC]CKoRTCHelper::HasCamera";
    if (Engine()) {
        IKoCloudRTCDeviceCollection* c = Engine()->GetCameraDevices();
        if (!c) {
            qDebug() << "[RTC]HasCamera pCollection==nullptr";
            WriteLog(std::string("RTC HasCamera pCollection==nullptr"));
            return false;
        }
        m_bHasCamera = c->GetCount() != 0;
        qDebug() << (m_bHasCamera ? "[RTC]pCollection->GetCount() != 0" : "[RTC]pCollection->GetCount() == 0");
    }
    qDebug() << "[RTC]HasCamera m_bHasCamera:" << m_bHasCamera;
    WriteLog(std::string("RTC HasCamera m_bHasCamera:") + rtc::Flag(m_bHasCamera));
    return m_bHasCamera;
}

namespace {

// The presence test of microphones and speakers: asks the engine afresh
// and keeps the last answer when it has no list.
bool AudioPresence(CKoRTCHelper& helper, IKoCloudRTCDeviceCollection* (IKoCloudRTCEngine::*list)(), bool& flag,
                   const std::string& name, const std::string& flagName)
{
    if (IKoCloudRTCEngine* engine = helper.rtc_engine()) {
        IKoCloudRTCDeviceCollection* c = (engine->*list)();
        if (!c) {
            qDebug().noquote() << QString::fromStdString("[RTC]" + name + " pCollection==nullptr");
            helper.WriteLog("RTC " + name + " pCollection==nullptr");
            return false;
        }
        flag = c->GetCount() != 0;
    }
    qDebug().noquote() << QString::fromStdString("[RTC]HasMic " + flagName + ":") << flag;
    helper.WriteLog("RTC " + name + " " + flagName + ":" + rtc::Flag(flag));
    return flag;
}

} // namespace

bool CKoRTCHelper::HasMic()
{
    return AudioPresence(*this, &IKoCloudRTCEngine::GetMicDevices, m_bHasMic, "HasMic", "m_bHasMic");
}

bool CKoRTCHelper::HasSpeaker()
{
    return AudioPresence(*this, &IKoCloudRTCEngine::GetSpeakerDevices, m_bHasSpeaker, "HasSpeaker", "m_bHasSpeaker");
}

const char* CKoRTCHelper::GetDefaultMicID()
{
    return Engine() ? Engine()->GetDefaultDeviceId(0) : "";
}

const char* CKoRTCHelper::GetDefaultSpeakerID()
{
    return Engine() ? Engine()->GetDefaultDeviceId(1) : "";
}

static const char* NameById(const std::vector<RTCDeviceRecord>& list, const std::string& id, std::string& answer)
{
    answer.clear();
    for (const RTCDeviceRecord& r : list) {
        if (r.strId == id && r.strName != kSystemDefault) {
            answer = r.strName;
            qDebug().noquote() << "[RTC]device name of" << QString::fromStdString(id) << ":" << QString::fromStdString(answer);
            break;
        }
    }
    return answer.c_str();
}

const char* CKoRTCHelper::GetMicNameByID(const std::string& id)
{
    return NameById(m_vecMicDevices, id, m_strMicNameAnswer);
}

const char* CKoRTCHelper::GetSpeakerNameByID(const std::string& id)
{
    return NameById(m_vecSpeakerDevices, id, m_strSpeakerNameAnswer);
}

std::string CKoRTCHelper::GetCurMicDevID() { return m_curMic.strId; }
std::string CKoRTCHelper::GetCurMicDevName() { return m_curMic.strName; }
std::string CKoRTCHelper::GetCurSpeakerID() { return m_curSpeaker.strId; }
std::string CKoRTCHelper::GetCurSpeakerName() { return m_curSpeaker.strName; }

std::vector<RTCDeviceRecord> CKoRTCHelper::GetCameraList()
{
    std::lock_guard<std::recursive_mutex> lock(m_cameraMu);
    return m_vecCameraDevices;
}

RTCDeviceRecord CKoRTCHelper::GetCurCamera()
{
    std::lock_guard<std::recursive_mutex> lock(m_cameraMu);
    return m_curCamera;
}

void CKoRTCHelper::RefreshCameraListInfo()
{
    qDebug() << "RefreshCameraListInfo";
    std::lock_guard<std::recursive_mutex> lock(m_cameraMu);
    IKoCloudRTCDeviceCollection* c = GetCameraDevicesList();
    m_vecCameraDevices.clear();
    std::string chosen;
    if (!c)
        return;
    CGlobal& g = CGlobal::Instance();
    const uint32_t n = c->GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        RTCDeviceRecord r;
        r.strName = c->GetDeviceName(i);
        r.strId = c->GetDeviceId(i);
        r.iIndex = int(i);
        uint32_t count = 0;
        const KoCloudRTCCameraCapability* caps = nullptr;
        if (c->GetDeviceCaps(r.strId.c_str(), count, caps) && caps)
            r.vecCaps.assign(caps, caps + count);
        m_vecCameraDevices.push_back(r);
        if (r.strId == m_curCamera.strId)
            m_curCamera = r;
        if (g.m_qstrSelectCameraID.isEmpty() && QString::fromStdString(r.strName) == g.m_qstrSelectCamera)
            g.m_qstrSelectCameraID = QString::fromStdString(r.strId);
    }
    if (n > 0) {
        if (g.m_qstrSelectCameraID.isEmpty()) {
            ReStartCameraIfNeeded(0);
            g.m_qstrSelectCameraID = QString::fromStdString(m_vecCameraDevices[0].strId);
            g.SaveLocalVideoSelectCamera();
            chosen = m_vecCameraDevices[0].strId;
        } else {
            int index = 0;
            for (const RTCDeviceRecord& r : m_vecCameraDevices) {
                if (QString::fromStdString(r.strId) == g.m_qstrSelectCameraID) {
                    index = r.iIndex;
                    chosen = r.strId;
                    break;
                }
            }
            ReStartCameraIfNeeded(index);
            g.m_qstrSelectCameraID = QString::fromStdString(m_vecCameraDevices[size_t(index)].strId);
            g.SaveLocalVideoSelectCamera();
        }
    }
    if (!m_bCameraApplied) {
        m_bCameraApplied = true;
        if (Engine())
            Engine()->SetCurrentCameraDevice(chosen.c_str());
    }
}

bool CKoRTCHelper::ReStartCameraIfNeeded(int index)
{
    qDebug() << "[RTC]ReStartCameraIfNeeded vector_index:" << index;
    WriteLog("ReStartCameraIfNeeded vecIndex:" + std::to_string(index));
    std::lock_guard<std::recursive_mutex> lock(m_cameraMu);
    if (m_vecCameraDevices.empty()) {
        ResetCurCamera();
        return false;
    }
    if (index < 0 || size_t(index) >= m_vecCameraDevices.size())
        return false;
    const RTCDeviceRecord& entry = m_vecCameraDevices[size_t(index)];
    if (entry.strId == m_curCamera.strId)
        return false;
    m_curCamera = entry;
    if (!Engine())
        return false;
    qDebug().noquote() << "SetCurrentCameraDeviceID:" << QString::fromStdString(entry.strId);
    Engine()->SetCurrentCameraDevice(entry.strId.c_str());
    return true;
}

void CKoRTCHelper::RTCReStartMicIfNeeded(int index, bool bMute)
{
    qDebug() << "[RTC]ReStartMicIfNeeded vector_index:" << index << ",bMute:" << bMute << ",micNum:" << m_vecMicDevices.size();
    WriteLog(std::string("ReStartMicIfNeeded") + rtc::Flag(bMute));
    if (index == 0) {
        SetDefaultMic();
        return;
    }
    if (m_vecMicDevices.empty()) {
        ResetCurMic();
        return;
    }
    if (index < 0 || size_t(index) >= m_vecMicDevices.size())
        return;
    const RTCDeviceRecord& entry = m_vecMicDevices[size_t(index)];
    if (entry.strId != m_curMic.strId) {
        qDebug().noquote() << "[RTC]restart idx micName:" << QString::fromStdString(entry.strName)
                           << ",current micName:" << QString::fromStdString(m_curMic.strName)
                           << ",curDevID:" << QString::fromStdString(m_curMic.strId);
        m_curMic = entry;
        qDebug().noquote() << "[APP]curDevID:" << QString::fromStdString(m_curMic.strId);
        if (Engine()) {
            Engine()->SetCurrentMicDevice(m_curMic.strId.c_str());
            StopLocalAudio();
            if (!bMute)
                StartLocalAudio();
        }
    } else if (entry.strName != m_curMic.strName) {
        m_curMic = entry;
    }
    m_bDefaultMic = false;
}

void CKoRTCHelper::ReStartSpeakerIfNeeded(int index, bool bClose)
{
    qDebug() << "[RTC]ReStartSpeakerIfNeeded vector_index:" << index << ",bClose:" << bClose;
    WriteLog(std::string("ReStartSpeakerIfNeeded") + rtc::Flag(bClose));
    if (index == 0) {
        SetDefaultSpeaker();
        return;
    }
    if (m_vecSpeakerDevices.empty()) {
        ResetCurSpeaker();
        return;
    }
    if (index < 0 || size_t(index) >= m_vecSpeakerDevices.size())
        return;
    const RTCDeviceRecord& entry = m_vecSpeakerDevices[size_t(index)];
    if (entry.strId != m_curSpeaker.strId) {
        qDebug().noquote() << "[RTC]curSpeakName" << QString::fromStdString(m_curSpeaker.strName)
                           << ",curSpeakID:" << QString::fromStdString(m_curSpeaker.strId);
        m_curSpeaker = entry;
        qDebug().noquote() << "[RTC]changeToSpeakName:" << QString::fromStdString(m_curSpeaker.strName)
                           << ",changeToSpeakID:" << QString::fromStdString(m_curSpeaker.strId);
        if (Engine())
            Engine()->SetCurrentSpeakerDevice(m_curSpeaker.strId.c_str());
    } else if (entry.strName != m_curSpeaker.strName) {
        m_curSpeaker = entry;
    }
    m_bDefaultSpeaker = false;
}

void CKoRTCHelper::SetDefaultMic()
{
    m_bDefaultMic = true;
    if (Engine())
        Engine()->UseDefaultMic();
    m_curMic.strId.clear();
}

void CKoRTCHelper::SetDefaultSpeaker()
{
    m_bDefaultSpeaker = true;
    if (Engine())
        Engine()->UseDefaultSpeaker();
    m_curSpeaker.strId.clear();
}

void CKoRTCHelper::ResetCurCamera()
{
    std::lock_guard<std::recursive_mutex> lock(m_cameraMu);
    ResetRecord(m_curCamera);
}

void CKoRTCHelper::ResetCurMic() { ResetRecord(m_curMic); }
void CKoRTCHelper::ResetCurSpeaker() { ResetRecord(m_curSpeaker); }

void CKoRTCHelper::StartMicDeviceTest()
{
    qDebug() << "[RTC]StartMicDeviceTest";
    if (Engine())
        Engine()->StartMicDeviceTest();
}

void CKoRTCHelper::StopMicDeviceTest()
{
    qDebug() << "[RTC]StopMicDeviceTest";
    if (Engine())
        Engine()->StopMicDeviceTest();
}

void CKoRTCHelper::StartSpeakerDeviceTest(QString audioFile)
{
    qDebug() << "[RTC]StartSpeakerDeviceTest qstrAudioFile:" << audioFile;
    if (!QFile::exists(audioFile)) {
        qDebug() << "[RTC]StartSpeakerDeviceTest file not exist";
        return;
    }
    if (Engine())
        Engine()->StartSpeakerDeviceTest(audioFile.toUtf8().constData());
}

void CKoRTCHelper::StopSpeakerDeviceTest()
{
    qDebug() << "[RTC]StopSpeakerDeviceTest";
    if (Engine())
        Engine()->StopSpeakerDeviceTest();
}

void CKoRTCHelper::OpenCameraPreviewTest(IKoCloudRTCVideoRenderCallback*)
{
    if (!Engine())
        return;
    Engine()->StartCameraDeviceTest(nullptr);
    qDebug() << "[RTC]OpenCameraPreviewTest";
    WriteLog(std::string("OpenCameraPreviewTest"));
}

void CKoRTCHelper::CloseCameraPreviewTest()
{
    if (!Engine())
        return;
    Engine()->StopCameraDeviceTest();
    qDebug() << "[RTC]CloseCameraPreviewTest";
    WriteLog(std::string("CloseCameraPreviewTest"));
}

void CKoRTCHelper::NotifyDeviceChange(uint64_t wParam, int64_t lParam)
{
    if (Engine())
        Engine()->NotifyDeviceChange(wParam, lParam);
}

bool CKoRTCHelper::SetEnableAudioAEC(bool on) { return Engine() ? Engine()->EnableAudioAEC(on) : false; }
bool CKoRTCHelper::SetEnableAudioAGC(bool on) { return Engine() ? Engine()->EnableAudioAGC(on) : false; }
bool CKoRTCHelper::SetEnableAudioNS(bool on) { return Engine() ? Engine()->EnableAudioNS(on) : false; }

bool CKoRTCHelper::SetEnableAudioAiNs(bool on)
{
    qDebug() << "CKoRTCHelper::SetEnableAudioAiNs = " << on;
    return Engine() ? Engine()->EnableAudioAiNs(on) : false;
}

void CKoRTCHelper::SetAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel level)
{
    qDebug() << "CKoRTCHelper::SetAudioEnhancementLevel = " << int(level);
    // Before the engine comes the level waits for it (the settings load
    // hands it over before any window); the newest one is handed over.
    std::lock_guard<std::mutex> lock(m_pendingMu);
    if (!m_bLevelOpen) {
        m_iPendingEnhanceLevel = int(level);
        return;
    }
    ApplyAudioEnhancementLevel(level);
}

void CKoRTCHelper::ApplyAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel level)
{
    if (!rtc_engine_)
        return;
    rtc_engine_->SetAudioEnhancementLevel(level);
    rtc_engine_->EnableAudioNS(level != 0);
}

bool CKoRTCHelper::EnableSysAudioEnhance(bool on)
{
    qDebug() << "CKoRTCHelper::EnableSysAudioEnhance = " << on;
    if (Engine())
        Engine()->EnableSysAudioEnhance(on);
    return true;
}

int CKoRTCHelper::SetAudioOption(TagKoCloudAudioOption option, char* text, int value)
{
    qDebug() << "SetAudioOption option_key:" << int(option) << ",int_value:" << value;
    if (Engine())
        Engine()->SetAudioOption(option, text, value);
    return 0;
}

int CKoRTCHelper::SetVideoOption(TagKoCloudVideoOption option, char* text, int value)
{
    const int ret = Engine() ? Engine()->SetVideoOption(option, text, value) : 0;
    qDebug() << "[RTC]SetVideoOption, iVideoOpt:" << int(option) << ",pszAValue:" << (text ? text : "") << ",iValue:" << value;
    return ret;
}

void CKoRTCHelper::OpenCurrentCameraDevice() { qDebug() << "OpenCurrentCameraDevice"; }
void CKoRTCHelper::OpenCurrentMicDevice() { qDebug() << "OpenCurrentMicDevice"; }
