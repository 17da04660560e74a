// Connection states and failed requests reported by the adapter, the server
// error table, and the network level and statistics of the heartbeat.
#include <QDebug>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

namespace {

const char kSystemError[] = "系统错误,请您重试";

enum NotStarted { NoSignal = -1, NotStartedFalse = 0, NotStartedTrue = 1 };

// One row per code range: toast, up to two messages, the "not started" signal.
struct ErrorRow {
    int first;
    int last;
    const char* toast;
    int msg1;
    int msg2;
    int notStarted;
    const char* logLine;
};

const ErrorRow kErrors[] = {
    {1000, 1000, kSystemError, 0, 0, NoSignal, nullptr},
    {1002, 1002, kSystemError, 0, 0, NoSignal, nullptr},
    {10000, 10000, kSystemError, 0, 0, NoSignal, nullptr},
    {10200, 10200, kSystemError, 0, 0, NoSignal, nullptr},
    {10202, 10203, kSystemError, 0, 0, NoSignal, nullptr},
    {1001, 1001, "无法完成请求,请检查网络!", 0, 0, NoSignal, nullptr},
    {1006, 1006, "网络异常，请检查网络", 0, 0, NoSignal, nullptr},
    {1010, 1010, "签名校验失败", 0, 0, NoSignal, nullptr},
    {10001, 10001, "鉴权失败", 0, 0, NoSignal, nullptr},
    {10002, 10002, nullptr, 0, 0, NoSignal, nullptr},
    {10205, 10205, "检查权益时发生错误", 0, 0, NoSignal, nullptr},
    {10206, 10206, "请检查会议ID", 0, 0, NoSignal, nullptr},
    {10207, 10207, "会议不存在", 0, 0, NoSignal, nullptr},
    {10208, 10208, "获取历史会议记录超时", 0, 0, NoSignal, nullptr},
    {20000, 20001, nullptr, WM_SIGNAL_TOKEN_INVALID, 0, NoSignal, nullptr},
    {100001, 100001, "请求参数错误", 0, 0, NoSignal, nullptr},
    {100002, 100002, nullptr, 0, 0, NoSignal, nullptr},
    {100004, 100004, kSystemError, 0, 0, NoSignal, nullptr},
    {100009, 100021, kSystemError, 0, 0, NoSignal, nullptr},
    {100005, 100005, nullptr, WM_SIGNAL_ERROR_100005, 0, NotStartedFalse, nullptr},
    {100006, 100006, nullptr, WM_SIGNAL_ERROR_100006, 0, NotStartedFalse, nullptr},
    {100007, 100007, "会议未开始，请与会议发起人确认", WM_SIGNAL_MEETING_NOT_STARTED, 0, NotStartedFalse, nullptr},
    {100008, 100008, nullptr, WM_SIGNAL_REQUEST_FAILED, WM_SIGNAL_ERROR_100008, NoSignal, nullptr},
    {100022, 100022, "加入会议失败,当前会议已达到最大会议容量", 0, 0, NotStartedFalse, nullptr},
    {100023, 100023, nullptr, WM_SIGNAL_ERROR_100023, 0, NoSignal, nullptr},
    {100024, 100024, nullptr, WM_SIGNAL_REQUEST_FAILED, 0, NoSignal, nullptr},
    {100025, 100025, "已有设备正在共享", 0, 0, NoSignal, "[sig]ERR_MEETING_SHARE_EXIST"},
    {100026, 100026, "不允许进行共享", 0, 0, NoSignal, nullptr},
    {100027, 100027, "发送消息失败", 0, 0, NoSignal, nullptr},
    {100028, 100028, "语音识别已关闭", 0, 0, NoSignal, nullptr},
    {100029, 100029, "翻译功能已关闭", 0, 0, NoSignal, nullptr},
    {100030, 100030, "消息需要进行翻译", 0, 0, NoSignal, nullptr},
    {100031, 100031, "共享码已失效", 0, 0, NotStartedFalse, nullptr},
    {100032, 100032, "用户重复操作", 0, 0, NoSignal, nullptr},
    {100033, 100033, "请输入有效的投屏码", 0, 0, NotStartedFalse, nullptr},
    {100034, 100034, "网络超时请重试", 0, 0, NoSignal, nullptr},
    {100035, 100035, "请求用户已被禁用", 0, 0, NoSignal, nullptr},
    {100036, 100036, "发起会议失败,当前会议已达到最大会议容量", 0, 0, NotStartedFalse, nullptr},
    {100037, 100037, "您的账号没有开启字幕的权限", 0, 0, NoSignal, nullptr},
    {100038, 100038, "您的账号没有保存发言内容到会议纪要的权限", 0, 0, NoSignal, nullptr},
    // 100044: 2078 carries the code; see the handler.
    {100045, 100045, nullptr, WM_ONLY_INTERNAL_MEMBER_ALLOWED, 0, NotStartedFalse,
     "[SIG]ERR_ONLY_INTERNAL_MEMBER_ALLOWED"},
    // 100046 fetches the user information again; see the handler.
    {100046, 100046, "因所属组织变更，会议已失效", 0, 0, NotStartedFalse, "[SIG]ERR_AFFILIATED_COMPANY_CHANGED"},
    {100047, 100047, "会议号无效", 0, 0, NotStartedTrue, nullptr},
    {100048, 100048, "该参会者不能被转让主持人", 0, 0, NoSignal, nullptr},
    {100049, 100049, "该参会者不能被设置管理员", 0, 0, NoSignal, nullptr},
    {100051, 100051, nullptr, WM_SIGNAL_NORIGHT_TO_SETALL, 0, NoSignal, "[SIG]ERR_NO_RIGHT_TO_SET_ALL"},
    // 100052 emits sigAppointNotExist; 100102 sigMeetingLockError; see the handler.
    {100052, 100052, "该会议已被取消", 0, 0, NoSignal, nullptr},
    {100053, 100053, "因所属组织变更，会议已失效", 0, 0, NoSignal, nullptr},
    {100054, 100054, "主持人的另一场会议进行中", 0, 0, NoSignal, nullptr},
    {100055, 100055, "会议尚未开始", 0, 0, NotStartedFalse, nullptr},
    {100102, 100102, nullptr, 0, 0, NoSignal, nullptr},
};

const char* EnvironmentLabel(int env)
{
    if (env <= 0)
        return "获取会话环境失败";
    if (env == 1)
        return "当前在测试环境";
    if (env == 2)
        return "当前在生产环境";
    return "";
}

} // namespace

void CKoSignalHelper::OnStatus(int32_t status, int32_t value, int32_t funId)
{
    CGlobal& global = CGlobal::Instance();
    qDebug() << "[SIG]CKoSignalHelper::OnStatus type:" << status << ",val:" << value << ",funId:" << funId
             << ",m_iJoinUserType:" << global.m_iUserType;
    if (funId == 1 || funId == 2 || funId == 11 || funId == 20)
        PostMsg(WM_SIGNAL_STATUS_ENV, uintptr_t(funId), 0);
    if (funId == 21 && value != 100005) {
        emit SDKSignal::GetInstance()->sigSignalGetGroupMeetingInfoResponse(value);
        return;
    }
    if (status == 101) {
        const int env = CKoAccountHelper::GetInstance().GetSessionEnvironment();
        qDebug() << "[SIG]" << EnvironmentLabel(env) << ",iRet:" << env;
    }
    switch (status) {
    case 100:
        qDebug() << "[SIG]STATUS_LEAVING";
        m_meetingReconnecting = false;
        break;
    case 101:
        qDebug() << "[SIG]STATUS_ERROR";
        HandleSignalError(value);
        break;
    case 102:
        qDebug() << "[SIG]STATUS_CONNECTING";
        break;
    case 103:
        qDebug() << "[SIG]STATUS_RECONNECTING";
        if (value == 150)
            m_meetingReconnecting = true;
        else if (value == 151)
            m_meetingReconnecting = false;
        break;
    case 104:
        qDebug() << "[SIG]STATUS_DISCONNECTED";
        m_meetingReconnecting = false;
        PostMsg(WM_EXIT_MEETING, uintptr_t(value), 0);
        break;
    case 105:
        break;
    default:
        Toast(QString::fromUtf8(kSystemError), 3000);
        qDebug() << "[SIG]KoSignalHelper::OnStatus::default";
        break;
    }
    if ((funId == 1 || funId == 5 || funId == 11 || funId == 20) && status == 101 && global.IsKoChatMeeting() &&
        value != 100008 && value != 100024 && value != 20000) {
        PostMsg(WM_SIGNAL_STATUS_DEFAULT, 0, 0);
    }
}

void CKoSignalHelper::HandleSignalError(int32_t code)
{
    SDKSignal* sig = SDKSignal::GetInstance();
    if (code == 100044) {
        PostMsg(WM_EXIT_MEETING, uintptr_t(100044), 0);
        return;
    }
    for (const ErrorRow& row : kErrors) {
        if (code < row.first || code > row.last)
            continue;
        if (row.logLine)
            qDebug() << row.logLine;
        if (code == 100046)
            GetSignalUserInfoByCustomerID();
        if (row.toast)
            Toast(QString::fromUtf8(row.toast), 3000);
        if (row.msg1)
            PostMsg(row.msg1, 0, 0);
        if (row.msg2)
            PostMsg(row.msg2, 0, 0);
        if (row.notStarted != NoSignal)
            emit sig->sigMeetingNotStartOrEnd(row.notStarted == NotStartedTrue);
        if (code == 100052)
            emit sig->sigAppointNotExist();
        if (code == 100102)
            emit sig->sigMeetingLockError();
        return;
    }
    Toast(QStringLiteral("未定义信令错误码:%1").arg(code), 3000);
}

int32_t CKoSignalHelper::OnGetNetLevelStatus(int& level)
{
    // Answered at once: the adapter waits for it inside its heartbeat answer.
    level = CKoRTCHelper::GetInstance().GetNetLevelStatus();
    return level;
}

void CKoSignalHelper::UpdateAppNetStats(stNetStats stats)
{
    if (m_pSignal)
        m_pSignal->UpdateAppNetStats(&stats);
}
