// Connection states and the server error table.
#include <QSignalSpy>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/sdksignal.h"
#include "signal_fixture.h"

namespace {

// Feeds connection states into OnStatus and checks what comes out: messages and toasts at the
// listener, and signals from SDKSignal. The big table pairs a status, an error code and a request
// number with all of these outputs at once, while the smaller tests cover answers to group
// requests and the signals for cancelled and locked meetings. Network statistics take another
// path, from h to the adapter. Ids() reduces the recorded messages to their ids in order of
// arrival, so a row can state its expected messages as a plain list.
std::vector<int> Ids(SignalRecordingListener& l)
{
    std::vector<int> ids;
    for (const auto& m : l.Msgs())
        ids.push_back(m.id);
    return ids;
}

} // namespace

// Status 101 carries a server error whose code decides the outcome; the other statuses are
// connection states. Traced for {101, 100022, 1}: one WM_SIGNAL_STATUS_ENV with wParam 1, one
// toast about the full meeting, and sigMeetingNotStartOrEnd(false). A code unknown to the table,
// such as 100056, is shown to the user with its number.
TEST_F(SignalTest, StatusErrorTable)
{
    struct Case {
        int status, code, funId;
        std::vector<int> msgs;
        const char* toast; // null: none
        int notStarted;    // -1: not emitted, else the argument
    } cases[] = {
        {101, 1000, 3, {}, "系统错误,请您重试", -1},
        {101, 10203, 3, {}, "系统错误,请您重试", -1},
        {101, 1001, 3, {}, "无法完成请求,请检查网络!", -1},
        {101, 1006, 3, {}, "网络异常，请检查网络", -1},
        {101, 1010, 3, {}, "签名校验失败", -1},
        {101, 10001, 3, {}, "鉴权失败", -1},
        {101, 10002, 3, {}, nullptr, -1},
        {101, 10207, 3, {}, "会议不存在", -1},
        {101, 20000, 3, {WM_SIGNAL_TOKEN_INVALID}, nullptr, -1},
        {101, 20001, 3, {WM_SIGNAL_TOKEN_INVALID}, nullptr, -1},
        {101, 100001, 3, {}, "请求参数错误", -1},
        {101, 100002, 3, {}, nullptr, -1},
        {101, 100015, 3, {}, "系统错误,请您重试", -1},
        {101, 100005, 3, {WM_SIGNAL_ERROR_100005}, nullptr, 0},
        {101, 100006, 3, {WM_SIGNAL_ERROR_100006}, nullptr, 0},
        {101, 100007, 3, {WM_SIGNAL_MEETING_NOT_STARTED}, "会议未开始，请与会议发起人确认", 0},
        {101, 100008, 3, {WM_SIGNAL_REQUEST_FAILED, WM_SIGNAL_ERROR_100008}, nullptr, -1},
        {101, 100022, 1, {WM_SIGNAL_STATUS_ENV}, "加入会议失败,当前会议已达到最大会议容量", 0},
        {101, 100023, 3, {WM_SIGNAL_ERROR_100023}, nullptr, -1},
        {101, 100024, 3, {WM_SIGNAL_REQUEST_FAILED}, nullptr, -1},
        {101, 100025, 3, {}, "已有设备正在共享", -1},
        {101, 100031, 3, {}, "共享码已失效", 0},
        {101, 100034, 3, {}, "网络超时请重试", -1},
        {101, 100044, 3, {WM_EXIT_MEETING}, nullptr, -1},
        {101, 100045, 3, {WM_ONLY_INTERNAL_MEMBER_ALLOWED}, nullptr, 0},
        {101, 100046, 3, {}, "因所属组织变更，会议已失效", 0},
        {101, 100047, 3, {}, "会议号无效", 1},
        {101, 100051, 3, {WM_SIGNAL_NORIGHT_TO_SETALL}, nullptr, -1},
        {101, 100055, 3, {}, "会议尚未开始", 0},
        {101, 100056, 3, {}, "未定义信令错误码:100056", -1},
        {101, 30001, 1, {WM_SIGNAL_STATUS_ENV}, "未定义信令错误码:30001", -1},
        {101, 100005, 21, {WM_SIGNAL_ERROR_100005}, nullptr, 0},
        {104, 7, 0, {WM_EXIT_MEETING}, nullptr, -1},
        {106, 0, 0, {}, "系统错误,请您重试", -1},
        {105, 0, 0, {}, nullptr, -1},
        {102, 0, 0, {}, nullptr, -1},
        {100, 0, 0, {}, nullptr, -1},
        {103, 151, 0, {}, nullptr, -1},
    };
    for (const Case& c : cases) {
        // A new listener and a new spy for each row start out empty, so lists and counts can be
        // compared whole, with no leftovers from the row before.
        SignalRecordingListener listener;
        h->SetListener(&listener);
        QSignalSpy notStarted(SDKSignal::GetInstance(), &SDKSignal::sigMeetingNotStartOrEnd);
        h->OnStatus(c.status, c.code, c.funId);
        // Comparing the full list also fixes number and order: 100008 must post
        // WM_SIGNAL_REQUEST_FAILED first and WM_SIGNAL_ERROR_100008 second.
        EXPECT_EQ(Ids(listener), c.msgs) << c.status << "/" << c.code << "/" << c.funId;
        const auto toasts = listener.Toasts();
        if (c.toast) {
            ASSERT_EQ(toasts.size(), 1u) << c.code;
            EXPECT_EQ(toasts[0].text, c.toast);
            EXPECT_EQ(toasts[0].timeout, 3000);
        } else {
            EXPECT_TRUE(toasts.empty()) << c.status << "/" << c.code;
        }
        if (c.notStarted < 0) {
            EXPECT_EQ(notStarted.count(), 0) << c.code;
        } else {
            ASSERT_EQ(notStarted.count(), 1) << c.code;
            // The expected argument is true just for the row with 100047; the other rows that emit
            // the signal expect false.
            EXPECT_EQ(notStarted.at(0).at(0).toBool(), c.notStarted == 1) << c.code;
        }
        // Ids() dropped the parameters, so they are checked here: WM_SIGNAL_STATUS_ENV carries the
        // request number and WM_EXIT_MEETING the code, for instance 7 for {104, 7, 0}.
        for (const auto& m : listener.Msgs()) {
            if (m.id == WM_SIGNAL_STATUS_ENV) {
                EXPECT_EQ(m.wParam, uintptr_t(c.funId));
            }
            if (m.id == WM_EXIT_MEETING) {
                EXPECT_EQ(m.wParam, uintptr_t(c.code));
            }
        }
    }
}

TEST_F(SignalTest, StatusSignalsAndGroupAnswers)
{
    SDKSignal* s = SDKSignal::GetInstance();
    QSignalSpy group(s, &SDKSignal::sigSignalGetGroupMeetingInfoResponse);
    QSignalSpy appoint(s, &SDKSignal::sigAppointNotExist);
    QSignalSpy lockError(s, &SDKSignal::sigMeetingLockError);
    // The same code 100022 with request 1 gives a toast and a message in the table above. Request
    // 21 turns it into the group signal instead, yet 100005 with request 21 is handled there like
    // any other error.
    h->OnStatus(101, 100022, 21);
    ASSERT_EQ(group.count(), 1);
    EXPECT_EQ(group.at(0).at(0).toInt(), 100022);
    EXPECT_TRUE(m_listener.Toasts().empty()) << "a group answer stops there";
    h->OnStatus(101, 100052, 3);
    EXPECT_EQ(appoint.count(), 1);
    EXPECT_EQ(m_listener.Toasts().back().text, "该会议已被取消");
    h->OnStatus(101, 100102, 3);
    EXPECT_EQ(lockError.count(), 1);
}

TEST_F(SignalTest, NetworkStatisticsGoToTheAdapter)
{
    stNetStats stats{{1, 2, 3, 4, 5, 6}};
    h->UpdateAppNetStats(stats);
    ASSERT_EQ(m_adapter.netStats.size(), 1u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m_adapter.netStats[0].values[i], i + 1);
    // Without an adapter the statistics are dropped quietly, so the count stays at 1.
    h->m_pSignal = nullptr;
    h->UpdateAppNetStats(stats);
    EXPECT_EQ(m_adapter.netStats.size(), 1u);
    // The heartbeat answer carries the RTC engine's network quality (the
    // recording engine of the test environment reports "good").
    int level = 7;
    // The quality comes back twice, as the return value and through level, which went in as 7.
    // m_pSignal is still null here, so this answer must not depend on the adapter.
    EXPECT_EQ(h->OnGetNetLevelStatus(level), static_cast<int>(KoNetQuality_Good));
    EXPECT_EQ(level, static_cast<int>(KoNetQuality_Good));
}
