#include <gtest/gtest.h>

#include <QSignalSpy>

#include <climits>

#include "komeetingdll/sdksignal.h"
#include "rtc_fixture.h"

namespace {

TEST_F(RtcTest, StreamEndDeliversVideoBeforeAudioAndStopsTheViewFirst)
{
    const std::string longId(80, 'u');
    reports->OnUserStreamUnavailable(longId.c_str());
    const auto msgs = listener.Msgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].id, WM_USER_VIDEO_AVAILABLE);
    EXPECT_EQ(msgs[1].id, WM_USER_AUDIO_AVAILABLE);
    for (const auto& m : msgs) {
        EXPECT_EQ(m.userId, std::string(63, 'u'));
        EXPECT_EQ(m.lParam, 0u);
    }
    const auto calls = engine->Calls();
    const auto detach = std::find(calls.begin(), calls.end(), "SetRemoteVideoRenderCallback(" + longId + ",0,1,null)");
    const auto stop = std::find(calls.begin(), calls.end(), "StopRemoteView(" + longId + ")");
    ASSERT_NE(detach, calls.end());
    ASSERT_NE(stop, calls.end());
    EXPECT_LT(detach, stop);
}

TEST_F(RtcTest, AvailabilityReportsCarryTheUserAndTheFlag)
{
    reports->OnUserVideoAvailable("a", true, 2);
    reports->OnUserAudioAvailable("b", false);
    reports->OnUserSubStreamAvailable("c", true);
    const auto msgs = listener.Msgs();
    ASSERT_EQ(msgs.size(), 3u);
    const struct {
        int id;
        const char* user;
        uintptr_t flag;
    } want[] = {{WM_USER_VIDEO_AVAILABLE, "a", 1}, {WM_USER_AUDIO_AVAILABLE, "b", 0}, {WM_USER_SHARE_AVAILABLE, "c", 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(msgs[i].id, want[i].id);
        EXPECT_EQ(msgs[i].userId, want[i].user);
        EXPECT_EQ(msgs[i].lParam, want[i].flag);
    }
}

TEST_F(RtcTest, ErrorAndWarningTexts)
{
    reports->OnError(-7, "camera busy");
    reports->OnError(-8, nullptr);
    reports->OnError(-9, "");
    reports->OnWarning(5, "弱网");
    const auto msgs = listener.Msgs();
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(int(intptr_t(msgs[0].wParam)), -7);
    EXPECT_EQ(msgs[0].bytes, std::string("camera busy\0\0\0\0", 15)) << "length + 4 bytes, zero-filled";
    EXPECT_EQ(msgs[1].lParam, 0u);
    EXPECT_NE(msgs[2].lParam, 0u);
    EXPECT_EQ(msgs[2].bytes, std::string(4, '\0'));
    EXPECT_EQ(msgs[3].id, WM_RTC_WARNING);
    EXPECT_EQ(msgs[3].text, QStringLiteral("弱网"));
}

TEST_F(RtcTest, NetworkFiguresAreTruncatedTowardZero)
{
    reports->OnRTCNetStats(40, -2, 0x1'0000'0005ull, 77, 12.9, -3.7);
    reports->OnRTCNetStats(1, 2, 3, 4, 1e12, -1e12);
    const auto msgs = listener.Msgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].id, WM_RTC_NET_STATS);
    EXPECT_EQ(msgs[0].netStats, (std::vector<int32_t>{40, -2, 5, 77, 12, -3}));
    EXPECT_EQ(msgs[1].netStats, (std::vector<int32_t>{1, 2, 3, 4, INT32_MAX, INT32_MIN}));
}

TEST_F(RtcTest, StatisticsAreCopiedSoTheEngineMayReuseItsArrays)
{
    KoCloudRTCLocalStatistics local[2] = {};
    local[0].width = 1280;
    KoCloudRTCRemoteStatistics remote[3] = {};
    KoCloudRTCStatistics s{};
    s.localStatisticsArray = local;
    s.localStatisticsArraySize = 2;
    s.remoteStatisticsArray = remote;
    s.remoteStatisticsArraySize = 3;
    // The receiver keeps the payload and reads it after the engine moved on.
    struct Holder final : IKoMsgListener {
        std::vector<KoMsgPayload> held;
        void PostMsg(int m, uintptr_t w, uintptr_t l) override { held.push_back(KoMsgPayload::Adopt(m, w, l)); }
        void ToastMsg(QString, int, int) override {}
    } holder;
    rtc->SetListener(&holder);
    reports->OnRTCStatistics(s);
    local[0].width = 0;
    ASSERT_EQ(holder.held.size(), 1u);
    const auto* head = reinterpret_cast<const unsigned char*>(holder.held[0].wParam());
    KoCloudRTCLocalStatistics* copied = nullptr;
    uint32_t nLocal = 0, nRemote = 0;
    std::memcpy(&copied, head, 8);
    std::memcpy(&nLocal, head + 8, 4);
    std::memcpy(&nRemote, head + 24, 4);
    EXPECT_EQ(nLocal, 2u);
    EXPECT_EQ(nRemote, 3u);
    ASSERT_NE(copied, local);
    EXPECT_EQ(copied[0].width, 1280);
    rtc->SetListener(&listener);
}

TEST_F(RtcTest, VolumeReportsOwnTheirEntries)
{
    KoCloudRTCAudioVolumeInfo entries[2] = {};
    std::strcpy(entries[0].userId, "a");
    entries[0].volume = 30;
    std::strcpy(entries[1].userId, "b");
    entries[1].volume = 80;
    reports->OnUserAudioVolume(entries, 2, 55, "total");
    std::strcpy(entries[0].userId, "changed");
    reports->OnUserAudioVolume(entries, 0, 0, nullptr);
    const auto msgs = listener.Msgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].volumeIds, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(msgs[0].volumes, (std::vector<int32_t>{30, 80}));
    EXPECT_EQ(msgs[0].text, QStringLiteral("total"));
    EXPECT_EQ(msgs[1].wParam, 0u) << "no entries, no record";
}

TEST_F(RtcTest, PlainReportsAndMessages)
{
    reports->OnConnectionLost();
    reports->OnConnectionRecovery();
    reports->OnTestMicVolume(42);
    reports->OnTestSpeakerVolume(17);
    reports->OnReceivedMessage("你好", "u1", "u2", true);
    reports->OnFirstLocalAudioFrame();
    reports->OnTryToReconnect();
    const auto msgs = listener.Msgs();
    ASSERT_EQ(msgs.size(), 5u);
    const std::pair<int, uintptr_t> want[] = {
        {WM_RTC_CONNECTION_LOST, 0}, {WM_RTC_CONNECTION_LOST, 1}, {WM_RTC_TEST_MIC_VOLUME, 42}, {WM_RTC_TEST_SPEAKER_VOLUME, 17}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(msgs[i].id, want[i].first);
        EXPECT_EQ(msgs[i].wParam, want[i].second);
    }
    EXPECT_EQ(msgs[4].id, WM_RTC_RECEIVED_MESSAGE);
    EXPECT_EQ(msgs[4].message, QStringLiteral("你好"));
    EXPECT_EQ(msgs[4].sender, QStringLiteral("u1"));
    EXPECT_EQ(msgs[4].receiver, QStringLiteral("u2"));
}

TEST_F(RtcTest, RecordsWithoutAListenerAreFreed)
{
    // Run under the address sanitizer: every record made here is freed once.
    rtc->SetListener(nullptr);
    KoCloudRTCAudioVolumeInfo e{};
    KoCloudRTCStatistics s{};
    reports->OnUserAudioVolume(&e, 1, 1, "x");
    reports->OnRTCStatistics(s);
    reports->OnRTCNetStats(1, 2, 3, 4, 5, 6);
    reports->OnReceivedMessage("m", "s", "r", false);
    reports->OnDeviceChange("mic", KoDevice_Mic, KoDeviceState_Added);
    reports->OnError(1, "e");
    reports->OnWarning(1, "w");
    reports->OnUserStreamUnavailable("u");
    EXPECT_TRUE(listener.Msgs().empty());
}

TEST_F(RtcTest, SignalsCarryTheEngineValues)
{
    SDKSignal* sig = SDKSignal::GetInstance();
    QSignalSpy streams(sig, &SDKSignal::sigUserStreamAvailable);
    QSignalSpy weak(sig, &SDKSignal::sigRTCUserWeakNetwork);
    QSignalSpy probes(sig, &SDKSignal::sigDetectNetworkReachable);
    QSignalSpy capture(sig, &SDKSignal::sigWindowCaptureEventNotify);
    reports->OnUserStreamAvailable("p1", true, false, true);
    reports->OnUserWeakNetwork("p2", 1, 0, KoNetQuality_Bad);
    reports->OnDetectNetworkReachable(9, "127.0.0.1", true, 12);
    reports->OnWindowCaptureEventNotify(KoCaptureEvent_Paused);
    ASSERT_EQ(streams.count(), 1);
    EXPECT_EQ(streams[0][0].toString(), QStringLiteral("p1"));
    EXPECT_TRUE(streams[0][1].toBool());
    EXPECT_FALSE(streams[0][2].toBool());
    ASSERT_EQ(weak.count(), 1);
    EXPECT_EQ(weak[0][3].toInt(), int(KoNetQuality_Bad));
    ASSERT_EQ(probes.count(), 1);
    EXPECT_EQ(probes[0][0].toUInt(), 9u);
    EXPECT_EQ(probes[0][3].toInt(), 12);
    ASSERT_EQ(capture.count(), 1);
    EXPECT_EQ(capture[0][0].value<KoCloudWindowCaptureEvent>(), KoCaptureEvent_Paused);
}

TEST_F(RtcTest, SharedWindowStateGoesToTheController)
{
    const struct {
        int type, value;
        std::vector<std::string> codes;
    } cases[] = {{1, 1, {"030610"}}, {1, 4, {"030610"}}, {1, 2, {"030611"}}, {1, 3, {}}, {2, 1, {}}};
    for (const auto& c : cases) {
        m_adapter.events.clear();
        reports->OnLocalRTCStreamInfoUpdated("me", true, c.type, c.value);
        EXPECT_EQ(InfoCodes(), c.codes) << c.type << "/" << c.value;
    }
}

TEST_F(RtcTest, ProbesAnswerTheEngineId)
{
    engine->probeId = 31;
    EXPECT_EQ(rtc->TestNetworkReachable("127.0.0.1:9", true, 10000), 31u);
    EXPECT_EQ(engine->LastCall("TestNetworkReachable"), "TestNetworkReachable(127.0.0.1:9,1,10000)");
    EXPECT_EQ(rtc->GetNetLevelStatus(), KoNetQuality_Good);
}

} // namespace
