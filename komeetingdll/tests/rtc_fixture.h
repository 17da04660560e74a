#pragma once
// Fixture of the media helper's tests: the signalling fixture's started
// middle layer and recording adapter, a fresh helper over a recording engine,
// and a listener that keeps what each message carried and then frees the
// payload once, as the client does.
#include <QString>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "komeetingdll/ikomsglistener.h"
#include "komeetingdll/komsgpayload.h"
#include "komeetingdll/kortchelper.h"
#include "rtcrecordingengine.h"
#include "signal_fixture.h"

class RtcListener final : public IKoMsgListener {
public:
    struct Msg {
        int id = 0;
        uintptr_t wParam = 0, lParam = 0;
        std::string userId;     // 2183-2185
        std::string bytes;      // 2049: the whole buffer
        QString text;           // 2050
        std::vector<int32_t> netStats;
        RTCDeviceChangeRecord device;
        std::vector<std::string> volumeIds;
        std::vector<int32_t> volumes;
        QString message, sender, receiver;
        size_t localStats = 0, remoteStats = 0;
        int firstLocalWidth = 0;
        // The first entries' raw bytes (236 local, 456 remote), for reading
        // at the room window's offsets.
        std::string firstLocalBytes, firstRemoteBytes;
    };
    void PostMsg(int msg, uintptr_t wParam, uintptr_t lParam) override
    {
        KoMsgPayload owned = KoMsgPayload::Adopt(msg, wParam, lParam);
        Msg m;
        m.id = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        switch (msg) {
        case WM_USER_AUDIO_AVAILABLE:
        case WM_USER_VIDEO_AVAILABLE:
        case WM_USER_SHARE_AVAILABLE:
            m.userId = reinterpret_cast<const char*>(wParam);
            break;
        case WM_RTC_ERROR:
            if (lParam) {
                const char* b = reinterpret_cast<const char*>(lParam);
                m.bytes.assign(b, std::strlen(b) + 4);
            }
            break;
        case WM_RTC_WARNING:
            m.text = *reinterpret_cast<const QString*>(lParam);
            break;
        case WM_SUBTITLE_SENTENCE:
            m.text = QString::fromUtf16(reinterpret_cast<const char16_t*>(wParam));
            break;
        case WM_RTC_NET_STATS: {
            const auto* r = reinterpret_cast<const RTCNetStatsRecord*>(wParam);
            m.netStats.assign(r->values, r->values + 6);
            break;
        }
        case WM_DEVICE_CHANGE:
            m.device = *reinterpret_cast<const RTCDeviceChangeRecord*>(wParam);
            break;
        case WM_USER_AUDIO_VOLUME:
            if (const auto* r = reinterpret_cast<const RTCAudioVolumeRecord*>(wParam)) {
                for (uint32_t i = 0; i < r->uCount; ++i) {
                    m.volumeIds.push_back(r->pEntries[i].userId);
                    m.volumes.push_back(r->pEntries[i].volume);
                }
                m.text = r->qstrText;
            }
            break;
        case WM_RTC_RECEIVED_MESSAGE: {
            const auto* r = reinterpret_cast<const RTCReceivedMessageRecord*>(wParam);
            m.message = r->qstrMessage;
            m.sender = r->qstrSender;
            m.receiver = r->qstrReceiver;
            break;
        }
        case WM_RTC_STATISTICS: {
            // Read through the 32-byte head, as the quality monitor does.
            const auto* head = reinterpret_cast<const unsigned char*>(wParam);
            KoCloudRTCLocalStatistics* local;
            uint32_t nLocal, nRemote;
            std::memcpy(&local, head, 8);
            std::memcpy(&nLocal, head + 8, 4);
            std::memcpy(&nRemote, head + 24, 4);
            m.localStats = nLocal;
            m.remoteStats = nRemote;
            m.firstLocalWidth = nLocal ? local[0].width : 0;
            if (nLocal)
                m.firstLocalBytes.assign(reinterpret_cast<const char*>(local), 236);
            const char* remote;
            std::memcpy(&remote, head + 16, 8);
            if (nRemote)
                m.firstRemoteBytes.assign(remote, 456);
            break;
        }
        default:
            break;
        }
        std::lock_guard<std::mutex> lock(m_mu);
        m_msgs.push_back(std::move(m));
    }
    void ToastMsg(QString, int, int) override {}
    std::vector<Msg> Msgs()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_msgs;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_msgs.clear();
    }

private:
    std::mutex m_mu;
    std::vector<Msg> m_msgs;
};

class RtcTest : public SignalTest {
protected:
    void SetUp() override
    {
        SignalTest::SetUp();
        CKoRTCHelper::Release();
        rtc = &CKoRTCHelper::GetInstance();
        // The engine comes with the first call that needs it.
        rtc->rtc_engine();
        engine = RecordingEngine::Current();
        if (UsesRecordingEngine()) {
            ASSERT_NE(engine, nullptr);
        }
        rtc->SetListener(&listener);
        reports = rtc;
    }
    void TearDown() override
    {
        CKoRTCHelper::Release();
        SignalTest::TearDown();
    }
    virtual bool UsesRecordingEngine() const { return true; }
    std::vector<std::string> InfoCodes()
    {
        std::vector<std::string> out;
        for (const RecordingAdapter::EventCall& e : m_adapter.events) {
            if (e.op == "info")
                out.push_back(e.code);
        }
        return out;
    }

    CKoRTCHelper* rtc = nullptr;
    IKoCloudRTCEngineCallback* reports = nullptr;
    RecordingEngine* engine = nullptr;
    RtcListener listener;
};
