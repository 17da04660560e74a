// The event object, the main-thread hop, the listener contract and the
// ownership of message payloads.
#include <QCoreApplication>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "komeetingdll/handlesdksignal.h"
#include "komeetingdll/ikomsglistener.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/komsgpayload.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/sdksignal.h"
#include "testenv.h"

namespace {

TEST(SdkSignal, SignalsKeepTheirOrder)
{
    const char* expected[] = {
        "sigRTCUserWeakNetwork",       "sigChangeMeetingPwd",
        "sigMeetingNotStartOrEnd",     "sigACCGetUserInfoFailed",
        "sigAppointNotExist",          "sigAccountAllocDelete",
        "sigVerifyDeleteAccountAuthCode", "sigLaunchSignIn",
        "sigLanuchSignInBroadcast",    "sigFinishSignIn",
        "sigFinishSignInBroadcast",    "sigSignInListBroadcast",
        "sigSignInUpdateResp",         "sigSignInUpdateBroadcast",
        "sigSignInUpdateEventBroadcast", "sigHasMicBroadcast",
        "sigHasCameraBroadcast",       "sigLoginErrorToAuth",
        "sigCustomerNoSubtitleRight",  "sigCustomerYesSubtitleRight",
        "sigUpdateSelfTranslateStatus", "sigGetAISummaryError",
        "sigWindowCaptureEventNotify", "sigTimeStart",
        "sigTimeStop",                 "sigCommentsStartComents",
        "sigCommentsCreateRoom",       "sigCommentsCreateRoom4Windows",
        "sigCommentModiyRight",        "sigCommentNoRight",
        "sigShareWndPause",            "sigShareWndResume",
        "sigUpdateCommentRights4Windows", "sigOtherShareScreenOpenComment",
        "sigKoChatInviteJoinBroadcast", "sigKoChatInViteJoinRep",
        "sigKoChatUnJoinUserList",     "sigKoChatJoined",
        "sigKoChatCallTimeout",        "sigKoChatCallCancel",
        "sigKoChatCallReject",         "sigKoChatDelUnjoin",
        "sigSignalGetSysConfiguration", "sigSignalGetUserInfo",
        "sigSignalGetSysConfig",       "sigSignalHandleOnJoinMeetingBroadcast",
        "sigSignalHandleOnJoinMeeting", "sigSignalGetSysConfig2",
        "sigSignalGetSysCfgFinish",    "sigSignalAccGetUserInfoSuccess",
        "sigOpenForbidScreenShot",     "sigSignalGetGroupMeetingInfo",
        "sigSignalGetMasterPlaceInfo", "sigSignalGetGroupMeetingInfoResponse",
        "sigShowOrHideDiscussLoading", "sigExitRTCBeforeJoinGroup",
        "sigCheckUpdateError",         "sigDetectNetworkReachable",
        "sigUserStreamAvailable",      "sigMeetingLock",
        "sigMeetingLockError",         "sigRelateAttendListInfo",
    };
    const QMetaObject& mo = SDKSignal::staticMetaObject;
    std::vector<QByteArray> names;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() != QMetaMethod::Signal)
            continue;
        // A default argument adds a shorter overload right after the full one.
        if (!names.empty() && names.back() == m.name())
            continue;
        names.push_back(m.name());
    }
    ASSERT_EQ(names.size(), std::size(expected));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], QByteArray(expected[i])) << "signal " << i + 1;
}

TEST(SdkSignal, InstanceIsCreatedOnceUntilReleased)
{
    SDKSignal* a = SDKSignal::GetInstance();
    EXPECT_EQ(SDKSignal::GetInstance(), a);
    QSignalSpy spy(a, &SDKSignal::sigMeetingLock);
    emit SDKSignal::GetInstance()->sigMeetingLock(true);
    EXPECT_EQ(spy.count(), 1);
}

TEST(MessageIds, TableOfIdsAndPayloads)
{
    struct Case {
        int id;
        int value;
        KoMsgPayloadKind kind;
    };
    const Case cases[] = {
        {WM_LOGIN_SUCCESS, 2024, KoMsgPayloadKind::None},
        {WM_RTC_ERROR, 2049, KoMsgPayloadKind::RtcErrorText},
        {WM_RTC_WARNING, 2050, KoMsgPayloadKind::RtcWarningText},
        {WM_MODIFY_NICKNAME_RESULT, 2059, KoMsgPayloadKind::None},
        {WM_SIGNAL_USER_JOINED, 2060, KoMsgPayloadKind::EventRecord},
        {WM_SIGNAL_ASSIGN_HOST, 2069, KoMsgPayloadKind::EventRecord},
        {WM_SIGNAL_STATUS_ENV, 2075, KoMsgPayloadKind::None},
        {WM_COMPANY_INFO_CHANGED, 2077, KoMsgPayloadKind::None},
        {WM_DEVICE_CHANGE, 2082, KoMsgPayloadKind::DeviceChange},
        {WM_SINGAL_OPEN_MEETING_TIPS, 2099, KoMsgPayloadKind::None},
        {WM_SHARE_BOARD_BROADCAST, 2117, KoMsgPayloadKind::EventRecord},
        {WM_ADMIN_CLOSE_MY_SHAREWINDOW, 2126, KoMsgPayloadKind::EventRecord},
        {WM_USER_AUDIO_VOLUME, 2131, KoMsgPayloadKind::AudioVolume},
        {WM_GETUPGRADEINFO_SUCCESS, 2133, KoMsgPayloadKind::None},
        {WM_INVITE_SPEAK_APPLY, 2137, KoMsgPayloadKind::EventRecord},
        {WM_PUT_DOWN_HANDS_SELF, 2142, KoMsgPayloadKind::None},
        {WM_SIGNAL_MEETING_ONGOING, 2148, KoMsgPayloadKind::MeetingOngoing},
        {WM_SIGNAL_MEETING_PRIVILEGE_011000, 2156, KoMsgPayloadKind::None},
        {WM_OPEN_CAMERA_APPLY_REFUSED, 2168, KoMsgPayloadKind::EventRecord},
        {WM_SINGAL_OWNER_FORCE_CLOSE, 2172, KoMsgPayloadKind::None},
        {WM_SIGNAL_HISTORY_INFO, 2178, KoMsgPayloadKind::HistoryPage},
        {WM_SIGNAL_APPOINTMENT_LIST, 2179, KoMsgPayloadKind::AppointmentPage},
        {WM_RTC_STATISTICS, 2180, KoMsgPayloadKind::Statistics},
        {WM_RTC_NET_STATS, 2181, KoMsgPayloadKind::NetStats},
        {WM_USER_SHARE_AVAILABLE, 2185, KoMsgPayloadKind::UserIdArray},
        {WM_SUBTITLE_SENTENCE, 2189, KoMsgPayloadKind::SubtitleText},
        {WM_RTC_RECEIVED_MESSAGE, 2190, KoMsgPayloadKind::ReceivedMessage},
        {WM_RTC_CONNECTION_LOST, 2191, KoMsgPayloadKind::None},
        {WM_ACCOUNT_SHORT_URL, 2192, KoMsgPayloadKind::ShortUrl},
        {WM_ACCOUNT_SHORT_URL_FAILED, 2196, KoMsgPayloadKind::SharedEmptyString},
        {WM_OPEN_FORBID_SCREENSHOT, 2200, KoMsgPayloadKind::EventRecord},
        {WM_SIGNAL_MEETING_PRIVILEGE_RESPONSE, 2201, KoMsgPayloadKind::None},
        {IM_CONNECT_FAIL, 2206, KoMsgPayloadKind::None},
        {WM_ASSISTANT_MESSAGE, 2207, KoMsgPayloadKind::AssistantText},
        {WM_SIGNAL_DISCUSS_013600, 2214, KoMsgPayloadKind::EventRecord},
        {WM_SIGNAL_NOTIFY_CONNECT_NMAI, 2230, KoMsgPayloadKind::EventRecord},
        {WM_SIGNAL_NOTIFY_DISCONNECT_NMAI, 2231, KoMsgPayloadKind::None},
        {WM_SIGNAL_DURATION_REMINDER, 2233, KoMsgPayloadKind::EventRecord},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, c.value);
        EXPECT_EQ(KoMsgPayloadKindOf(c.id), c.kind) << c.id;
    }
}

// A participant record of another subsystem, counted so that every free
// shows up.
struct CountedRecord {
    static std::atomic<int> alive;
    static std::atomic<int> freed;
    CountedRecord() { ++alive; }
    ~CountedRecord()
    {
        --alive;
        ++freed;
    }
};
std::atomic<int> CountedRecord::alive{0};
std::atomic<int> CountedRecord::freed{0};

void DeleteCounted(void* p)
{
    delete static_cast<CountedRecord*>(p);
}

class RecordingListener final : public IKoMsgListener {
public:
    void PostMsg(int msg, uintptr_t wParam, uintptr_t lParam) override
    {
        payloads.push_back(KoMsgPayload::Adopt(msg, wParam, lParam));
    }
    void ToastMsg(QString, int, int) override {}
    std::vector<KoMsgPayload> payloads;
};

class OwnershipTest : public ::testing::Test {
protected:
    // The library's own deleters (registered by helpers earlier tests of
    // this process made) come back after each test.
    void SetUp() override
    {
        savedEvent = RegisterMsgRecordDeleter(KoMsgPayloadKind::EventRecord, &DeleteCounted);
        savedDevice = RegisterMsgRecordDeleter(KoMsgPayloadKind::DeviceChange, &DeleteCounted);
        CountedRecord::alive = 0;
        CountedRecord::freed = 0;
    }
    void TearDown() override
    {
        RegisterMsgRecordDeleter(KoMsgPayloadKind::EventRecord, savedEvent);
        RegisterMsgRecordDeleter(KoMsgPayloadKind::DeviceChange, savedDevice);
    }
    KoMsgRecordDeleter savedEvent = nullptr;
    KoMsgRecordDeleter savedDevice = nullptr;
};

TEST_F(OwnershipTest, ARecordReadByManyReceiversIsFreedOnceAfterTheLast)
{
    RecordingListener listener;
    ASSERT_TRUE(KoPostMsg(&listener, WM_SIGNAL_USER_JOINED, uintptr_t(new CountedRecord), 0));
    ASSERT_EQ(listener.payloads.size(), 1u);
    // Thirty receivers on other threads each hold a copy and read the record.
    std::vector<std::thread> receivers;
    std::atomic<int> reads{0};
    for (int i = 0; i < 30; ++i) {
        receivers.emplace_back([copy = listener.payloads.front(), &reads]() mutable {
            if (copy.wParam() != 0 && CountedRecord::alive.load() == 1)
                ++reads;
            copy = KoMsgPayload();
        });
    }
    for (std::thread& t : receivers)
        t.join();
    EXPECT_EQ(reads.load(), 30) << "no receiver saw a freed record";
    EXPECT_EQ(CountedRecord::freed.load(), 0) << "the listener still holds it";
    listener.payloads.clear();
    EXPECT_EQ(CountedRecord::freed.load(), 1);
    EXPECT_EQ(CountedRecord::alive.load(), 0);
}

TEST_F(OwnershipTest, NoListenerMeansFreedAtOnce)
{
    EXPECT_FALSE(KoPostMsg(nullptr, WM_SIGNAL_USER_JOINED, uintptr_t(new CountedRecord), 0));
    EXPECT_FALSE(KoPostMsg(nullptr, WM_DEVICE_CHANGE, uintptr_t(new CountedRecord), 0));
    EXPECT_EQ(CountedRecord::alive.load(), 0);
    EXPECT_EQ(CountedRecord::freed.load(), 2);
    // Built-in payload kinds are freed too (the sanitizer build sees leaks).
    EXPECT_FALSE(KoPostMsg(nullptr, WM_SIGNAL_MEETING_ONGOING, uintptr_t(new char[8]()), uintptr_t(new char[4]())));
    EXPECT_FALSE(KoPostMsg(nullptr, WM_RTC_WARNING, 12, uintptr_t(new QString(QStringLiteral("w")))));
    EXPECT_FALSE(KoPostMsg(nullptr, WM_RTC_ERROR, 5, 0));
    EXPECT_FALSE(KoPostMsg(nullptr, WM_ACCOUNT_SHORT_URL, uintptr_t(new std::string("https://s/1")), 0));
    EXPECT_FALSE(KoPostMsg(nullptr, WM_ASSISTANT_MESSAGE, uintptr_t(new char[3]()), 0));
}

TEST_F(OwnershipTest, SenderOwnedPayloadsAreNeverFreed)
{
    static std::string sharedEmpty;
    EXPECT_TRUE(FreeMsgPayload(WM_ACCOUNT_SHORT_URL_FAILED, uintptr_t(&sharedEmpty), 0));
    EXPECT_TRUE(FreeMsgPayload(WM_SIGNAL_STATUS_ENV, 3, 0));
    EXPECT_EQ(CountedRecord::freed.load(), 0);
}

TEST_F(OwnershipTest, UnregisteredRecordKindIsReportedNotGuessed)
{
    // Unregistered for this test, whatever an engine helper made earlier in
    // this process registered.
    const KoMsgRecordDeleter saved = RegisterMsgRecordDeleter(KoMsgPayloadKind::Statistics, nullptr);
    int local = 0;
    EXPECT_FALSE(FreeMsgPayload(WM_RTC_STATISTICS, uintptr_t(&local), 0));
    RegisterMsgRecordDeleter(KoMsgPayloadKind::Statistics, saved);
}

TEST(UserIdArray, LongIdsAreCutTo63Characters)
{
    const std::string id(70, 'u');
    std::unique_ptr<char[]> a(NewUserIdArray(id));
    EXPECT_EQ(std::string(a.get()), std::string(63, 'u'));
    std::unique_ptr<char[]> b(NewUserIdArray("short"));
    EXPECT_STREQ(b.get(), "short");
}

TEST(RtcHelper, NoListenerDropsAndFreesTheMessage)
{
    // Reports reach the helper only while the state lives.
    MiddleLayerFixture env;
    env.Start();
    // Reports reach the helper through the engine's callback interface.
    IKoCloudRTCEngineCallback& reports = CKoRTCHelper::GetInstance();
    CKoRTCHelper::GetInstance().SetListener(nullptr);
    reports.OnConnectionLost();
    reports.OnUserAudioAvailable("x", true);
    RecordingListener listener;
    CKoRTCHelper::GetInstance().SetListener(&listener);
    reports.OnConnectionRecovery();
    CKoRTCHelper::GetInstance().SetListener(nullptr);
    ASSERT_EQ(listener.payloads.size(), 1u);
    EXPECT_EQ(listener.payloads[0].msg(), WM_RTC_CONNECTION_LOST);
    EXPECT_EQ(listener.payloads[0].wParam(), 1u);
}

// ---- the main-thread hop ----------------------------------------------------------

class RecordingHandlers final : public ISDKSignalHandlers {
public:
    void HandleGetSysConfig(int, int iRet) override { Record("sysconfig", iRet); }
    void HandleGetUserInfo(void*) override { Record("userinfo", 0); }
    void HandleGetSysConfig(void*) override { Record("sysconfigrecord", 0); }
    void HandleOnJoinMeeting(void* p) override
    {
        Record("join", 0);
        delete static_cast<int*>(p);
    }
    void HandleOnJoinMeetingBroadcast(void*) override { Record("broadcast", 0); }
    bool GetSysConfig2(bool bAsyn, bool bAll) override
    {
        Record("config2", int(bAsyn) * 10 + int(bAll));
        return true;
    }
    void Record(const char* what, int value)
    {
        calls.push_back({what, value, QThread::currentThread()});
    }
    struct Call {
        std::string what;
        int value;
        QThread* thread;
    };
    std::vector<Call> calls;
};

class HopTest : public ::testing::Test {
protected:
    void SetUp() override { HandleSDKSignal::GetInstance()->SetHandlers(&handlers); }
    void TearDown() override { HandleSDKSignal::GetInstance()->SetHandlers(nullptr); }
    RecordingHandlers handlers;
};

TEST_F(HopTest, EmissionOnTheUiThreadRunsTheHandlerAtOnce)
{
    emit SDKSignal::GetInstance()->sigSignalHandleOnJoinMeeting(new int(1));
    ASSERT_EQ(handlers.calls.size(), 1u);
    EXPECT_EQ(handlers.calls[0].what, "join");
    EXPECT_EQ(handlers.calls[0].thread, QCoreApplication::instance()->thread());
}

TEST_F(HopTest, EmissionFromAWorkerRunsOnTheUiThreadAfterTheEmitReturned)
{
    std::atomic<bool> emitted{false};
    std::atomic<size_t> callsWhenEmitReturned{99};
    std::thread worker([&] {
        emit SDKSignal::GetInstance()->sigSignalHandleOnJoinMeeting(new int(2));
        callsWhenEmitReturned = handlers.calls.size();
        emitted = true;
    });
    worker.join();
    EXPECT_EQ(callsWhenEmitReturned.load(), 0u);
    ASSERT_TRUE(SpinUntil([&] { return handlers.calls.size() == 1; }));
    EXPECT_EQ(handlers.calls[0].thread, QCoreApplication::instance()->thread());
}

TEST_F(HopTest, SysConfigurationIsFollowedByExactlyOneFinish)
{
    QSignalSpy finish(SDKSignal::GetInstance(), &SDKSignal::sigSignalGetSysCfgFinish);
    std::thread worker([] { emit SDKSignal::GetInstance()->sigSignalGetSysConfiguration(1, 0); });
    worker.join();
    ASSERT_TRUE(SpinUntil([&] { return finish.count() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(finish.count(), 1);
    ASSERT_EQ(handlers.calls.size(), 1u);
    EXPECT_EQ(handlers.calls[0].what, "sysconfig");
}

TEST_F(HopTest, EachHoppedSignalReachesItsHandler)
{
    SDKSignal* s = SDKSignal::GetInstance();
    emit s->sigSignalGetUserInfo(nullptr);
    emit s->sigSignalGetSysConfig(nullptr);
    emit s->sigSignalHandleOnJoinMeetingBroadcast(nullptr);
    emit s->sigSignalGetSysConfig2();
    ASSERT_EQ(handlers.calls.size(), 4u);
    EXPECT_EQ(handlers.calls[0].what, "userinfo");
    EXPECT_EQ(handlers.calls[1].what, "sysconfigrecord");
    EXPECT_EQ(handlers.calls[2].what, "broadcast");
    EXPECT_EQ(handlers.calls[3].what, "config2");
    EXPECT_EQ(handlers.calls[3].value, 10) << "GetSysConfig2(true, false)";
}

} // namespace
