#include <QDebug>
#include <QThread>

#include <cmath>
#include <cstring>

#include "komeetingdll/komsgpayload.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"
#include "kortchelper_internal.h"

namespace {

template <typename T>
void DeleteAs(void* p)
{
    delete static_cast<T*>(p);
}

std::string Id(const char* userId) { return userId ? userId : ""; }

uint64_t IdBuffer(const char* userId) { return uint64_t(uintptr_t(NewUserIdArray(Id(userId)))); }

template <typename T>
uint64_t Ptr(T* p)
{
    return uint64_t(uintptr_t(p));
}

// Toward zero, clamped to the 32-bit range; not-a-number gives 0.
int32_t Truncate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(std::trunc(v));
}

} // namespace

void rtc::RegisterRecordDeleters()
{
    RegisterMsgRecordDeleter(KoMsgPayloadKind::DeviceChange, &DeleteAs<RTCDeviceChangeRecord>);
    RegisterMsgRecordDeleter(KoMsgPayloadKind::AudioVolume, &DeleteAs<RTCAudioVolumeRecord>);
    RegisterMsgRecordDeleter(KoMsgPayloadKind::Statistics, &DeleteAs<RTCStatisticsRecord>);
    RegisterMsgRecordDeleter(KoMsgPayloadKind::NetStats, &DeleteAs<RTCNetStatsRecord>);
    RegisterMsgRecordDeleter(KoMsgPayloadKind::ReceivedMessage, &DeleteAs<RTCReceivedMessageRecord>);
}

void CKoRTCHelper::OnWarning(int code, const char* text)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    RaiseMsg(WM_RTC_WARNING, uint64_t(int64_t(code)), int64_t(uintptr_t(new QString(QString::fromUtf8(text ? text : "")))));
}

void CKoRTCHelper::OnError(int code, const char* text)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug().noquote() << "[RTC]OnError code:" << code << ",msg:" << (text ? text : "");
    WriteLog("RTC onError code:" + std::to_string(code) + ",msg:" + (text ? text : ""));
    char* buffer = nullptr;
    if (text) {
        const size_t len = std::strlen(text);
        buffer = new char[len + 4]();
        std::memcpy(buffer, text, len);
    }
    RaiseMsg(WM_RTC_ERROR, uint64_t(int64_t(code)), int64_t(uintptr_t(buffer)));
}

void CKoRTCHelper::OnEnterRoom(bool success, int64_t result)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug() << "[RTC]OnEnterRoom success:" << success << ",result:" << result;
    WriteLog(std::string("RTC OnEnterRoom success:") + rtc::Flag(success) + ",result:" + std::to_string(result));
    m_bInRoom = success;
    if (success)
        RaiseMsg(WM_RTC_ENTER_ROOM, 0, 0);
}

void CKoRTCHelper::OnExitRoom(int reason)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug() << "[RTC]OnExitRoom, reason:" << reason;
    WriteLog("OnExitRoom, reason:" + std::to_string(reason));
    m_bInRoom = false;
    RaiseMsg(WM_RTC_EXIT_ROOM, 0, 0);
}

void CKoRTCHelper::OnUserEnter(const char* userId, const char* userName)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug().noquote() << "[RTC]OnUserEnter userID:" << QString::fromStdString(Id(userId))
                       << ",userName:" << QString::fromUtf8(userName ? userName : "");
    WriteLog("RTC OnUserEnter userID:" + Id(userId) + ",userName:" + Id(userName));
}

void CKoRTCHelper::OnUserExit(const char* userId, int reason)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug().noquote() << "[RTC]OnUserExit userID:" << QString::fromStdString(Id(userId)) << ",reason:" << reason;
    WriteLog("RTC OnUserExit userID:" + Id(userId));
}

void CKoRTCHelper::OnUserStreamAvailable(const char* userId, bool audio, bool video, bool)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug().noquote() << "[RTC]OnUserStreamAvailable userID:" << QString::fromStdString(Id(userId)) << ",bOpenAudio:" << audio
                       << ",bOpenVideo:" << video;
    emit SDKSignal::GetInstance()->sigUserStreamAvailable(QString::fromUtf8(Id(userId).c_str()), audio, video);
}

void CKoRTCHelper::OnUserStreamUnavailable(const char* userId)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug().noquote() << "[RTC]OnUserStreamUnavailable userID:" << QString::fromStdString(Id(userId));
    StopRemoteViewEx(userId);
    RaiseMsg(WM_USER_VIDEO_AVAILABLE, IdBuffer(userId), 0);
    RaiseMsg(WM_USER_AUDIO_AVAILABLE, IdBuffer(userId), 0);
}

void CKoRTCHelper::OnUserVideoAvailable(const char* userId, bool available, int numLayers)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug().noquote() << "[RTC]OnUserVideoAvailable userID:" << QString::fromStdString(Id(userId))
                       << ",available:" << available << ",num_layers:" << numLayers;
    WriteLog("RTC OnUserVideoAvailable userID:" + Id(userId) + ",bAvailabel:" + rtc::Flag(available) +
             ",numLayers:" + std::to_string(numLayers));
    RaiseMsg(WM_USER_VIDEO_AVAILABLE, IdBuffer(userId), available ? 1 : 0);
}

void CKoRTCHelper::OnUserSubStreamAvailable(const char* userId, bool available)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug().noquote() << "[RTC]OnUserSubStreamAvailable, userID:" << QString::fromStdString(Id(userId))
                       << ",bShareOpen:" << available;
    WriteLog("RTC OnUserSubStreamAvailable, userID:" + Id(userId) + ",bShareOpen:" + rtc::Flag(available));
    RaiseMsg(WM_USER_SHARE_AVAILABLE, IdBuffer(userId), available ? 1 : 0);
}

void CKoRTCHelper::OnWindowCaptureEventNotify(KoCloudWindowCaptureEvent event)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    emit SDKSignal::GetInstance()->sigWindowCaptureEventNotify(event);
}

void CKoRTCHelper::OnUserAudioAvailable(const char* userId, bool available)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug().noquote() << "[RTC]OnUserAudioAvailable userID:" << QString::fromStdString(Id(userId)) << ",bOpenMic:" << available;
    WriteLog("RTC OnUserAudioAvailable userID:" + Id(userId) + ",availabel:" + rtc::Flag(available));
    RaiseMsg(WM_USER_AUDIO_AVAILABLE, IdBuffer(userId), available ? 1 : 0);
}

void CKoRTCHelper::OnLocalRTCStreamInfoUpdated(const char* userId, bool mainStream, int infoType, int infoValue)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug().noquote() << "[RTC]OnLocalRTCStreamInfoUpdated user_id:" << QString::fromStdString(Id(userId))
                       << ", is_main_stream:" << mainStream << ", info_type:" << infoType << ",info_value:" << infoValue;
    if (infoType != 1)
        return;
    if (infoValue == 1 || infoValue == 4)
        CKoSignalHelper::GetInstance().RequestpermissionPauseShareWindow();
    else if (infoValue == 2)
        CKoSignalHelper::GetInstance().RequestRecoverShareWindow();
}

void CKoRTCHelper::OnUserAudioVolume(KoCloudRTCAudioVolumeInfo* entries, uint32_t count, uint32_t value, const char* text)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    RTCAudioVolumeRecord* record = nullptr;
    if (count != 0 && entries) {
        record = new RTCAudioVolumeRecord();
        record->pEntries = new KoCloudRTCAudioVolumeInfo[count];
        std::memcpy(record->pEntries, entries, sizeof(KoCloudRTCAudioVolumeInfo) * count);
        record->uCount = count;
        record->uValue = value;
        record->qstrText = QString::fromLocal8Bit(text ? text : "");
    }
    RaiseMsg(WM_USER_AUDIO_VOLUME, Ptr(record), 0);
}

void CKoRTCHelper::OnRTCStatistics(const KoCloudRTCStatistics& statistics)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    // The entries are copied: the engine reuses its arrays once we return.
    auto* record = new RTCStatisticsRecord();
    if (statistics.localStatisticsArray)
        record->vecLocal.assign(statistics.localStatisticsArray,
                                statistics.localStatisticsArray + statistics.localStatisticsArraySize);
    if (statistics.remoteStatisticsArray)
        record->vecRemote.assign(statistics.remoteStatisticsArray,
                                 statistics.remoteStatisticsArray + statistics.remoteStatisticsArraySize);
    record->pLocal = record->vecLocal.empty() ? nullptr : record->vecLocal.data();
    record->uLocalCount = uint32_t(record->vecLocal.size());
    record->pRemote = record->vecRemote.empty() ? nullptr : record->vecRemote.data();
    record->uRemoteCount = uint32_t(record->vecRemote.size());
    RaiseMsg(WM_RTC_STATISTICS, Ptr(record), 0);
}

void CKoRTCHelper::OnRTCNetStats(int32_t a, int32_t b, uint64_t c, uint64_t d, double e, double f)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    auto* record = new RTCNetStatsRecord();
    record->values[0] = a;
    record->values[1] = b;
    record->values[2] = int32_t(uint32_t(c & 0xffffffffu));
    record->values[3] = int32_t(uint32_t(d & 0xffffffffu));
    record->values[4] = Truncate(e);
    record->values[5] = Truncate(f);
    RaiseMsg(WM_RTC_NET_STATS, Ptr(record), 0);
}

void CKoRTCHelper::OnUserWeakNetwork(const char* userId, int streamType, int direction, TagKoCloudRTCNetworkQuality quality)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    emit SDKSignal::GetInstance()->sigRTCUserWeakNetwork(QString::fromLocal8Bit(Id(userId).c_str()), streamType, direction,
                                                         int(quality));
}

void CKoRTCHelper::OnConnectionLost()
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    RaiseMsg(WM_RTC_CONNECTION_LOST, 0, 0);
}

void CKoRTCHelper::OnConnectionRecovery()
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    RaiseMsg(WM_RTC_CONNECTION_LOST, 1, 0);
}

void CKoRTCHelper::OnDetectNetworkReachable(uint32_t probeId, const char* address, bool reachable, int timeCost)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug() << "iID=" << probeId << ",threadid:" << QThread::currentThreadId();
    emit SDKSignal::GetInstance()->sigDetectNetworkReachable(probeId, QString::fromUtf8(Id(address).c_str()), reachable,
                                                             timeCost);
}

void CKoRTCHelper::OnDeviceChange(const char* deviceId, TagKoCloudRTCDeviceType type, TagKoCloudRTCDeviceState state)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug().noquote() << "[RTC]OnDeviceChange devID:" << QString::fromStdString(Id(deviceId)) << ",devType:" << int(type)
                       << ",state:" << int(state);
    WriteLog("OnDeviceChange devid:" + Id(deviceId) + ",devType:" + std::to_string(int(type)) +
             ",state:" + std::to_string(int(state)));
    if (type == KoDevice_Camera) {
        // The list is rebuilt under its lock; readers take copies under it.
        RefreshCameraListInfo();
        CKoSignalHelper::GetInstance().UpdateHasCamera(!GetCameraList().empty());
    }
    auto* record = new RTCDeviceChangeRecord();
    record->strDeviceId = Id(deviceId);
    record->iDeviceType = int(type);
    record->iDeviceState = int(state);
    RaiseMsg(WM_DEVICE_CHANGE, Ptr(record), 0);
}

void CKoRTCHelper::OnTestMicVolume(uint32_t volume)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    RaiseMsg(WM_RTC_TEST_MIC_VOLUME, volume, 0);
}

void CKoRTCHelper::OnTestSpeakerVolume(uint32_t volume)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    RaiseMsg(WM_RTC_TEST_SPEAKER_VOLUME, volume, 0);
}

void CKoRTCHelper::OnReceivedMessage(const char* message, const char* sender, const char* receiver, bool flag)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    auto* record = new RTCReceivedMessageRecord();
    record->qstrMessage = QString::fromUtf8(Id(message).c_str());
    record->qstrSender = QString::fromUtf8(Id(sender).c_str());
    record->qstrReceiver = QString::fromUtf8(Id(receiver).c_str());
    record->bFlag = flag;
    RaiseMsg(WM_RTC_RECEIVED_MESSAGE, Ptr(record), 0);
}

void CKoRTCHelper::OnRemoteRTCStreamInfoUpdated(const char* userId, bool mainStream, int infoType, int infoValue)
{
    const rtc::Delivery delivery;
    if (!delivery)
        return;
    qDebug().noquote() << "[RTC]OnRemoteRTCStreamInfoUpdated user_id:" << QString::fromStdString(Id(userId))
                       << ", is_main_stream:" << mainStream << ", info_type:" << infoType << ",info_value:" << infoValue;
}
