// One meeting participant for the whole-stack tests: the real middle layer
// (controller, adapter, signalling and web API libraries) in a process of its
// own, driven by commands on standard input. It prints one line per event:
//   MSG <id> <wParam> <lParam> [<record>]  a message posted to the client
//   TOAST <text>                           a toast
//   SIG <name> [<args>]                    a signal the client would receive
//   LOG <text>                             a line of the middle layer's log
//   RET <command> <result>                 the result of a command
//   READY <customer> <device> <type> <room>  signed in, user information loaded
//   STATE <key>=<value> ...                the controller's meeting state
// Commands (words separated by single spaces, "-" for an empty word):
//   signin <phone> <password>
//   sponsor <password>          starts the user's own meeting number
//   start <number> <password>   starts that meeting number
//   enter <number> <password>
//   leave
//   group <meeting> <global id> <room> <mic> <camera>
//   sharecode <code>
//   host <customer> <device> <type>
//   kick <customer> <device> <type>
//   muteall <0|1>               mutes everybody (1) or lifts it (0)
//   appoint <share right> <early join> <mute mode>
//                               schedules a meeting an hour from now with a
//                               random number (RET: the web API's result)
//   startappoint <number> <appointment id> <appointment code>
//                               starts a scheduled meeting
//   say <message id> <text>     a message to the others in the meeting
//   pwd <password>              sets the meeting password (host)
//   nopwd                       removes it (host)
//   heartbeat <seconds>         the signalling heartbeat of later meetings
//   netlevel
//   state
//   quit
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "crashhandlerbridge.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/ikomsglistener.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/komsgpayload.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

#include <KoMeetingApi/KoMeetingApi.h>
#include <QDateTime>
#include "queuedcalls.h"
#include "testhooks.h"

namespace {

std::mutex g_out;

void Print(const std::string& line)
{
    std::string clean = line;
    for (char& c : clean)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::lock_guard<std::mutex> g(g_out);
    std::fputs(clean.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void LogToOutput(QtMsgType, const QMessageLogContext&, const QString& text)
{
    Print("LOG " + text.toStdString());
}

std::string Word(const std::string& w)
{
    return w == "-" ? std::string() : w;
}

std::string Who(const CCustomerInfo& c)
{
    return std::to_string(c.customer_id) + "/" + c.device_id + "/" + std::to_string(c.device_type);
}

std::string Describe(const stMsgContent& r)
{
    std::string s = "acting=" + Who(r.acting) + " target=" + Who(r.target) + " joined=" + Who(r.joined.customer) +
                    " participants=" + std::to_string(r.participants.size()) + " param=" + r.event_param;
    return s;
}

// Runs on the UI thread: the chain of the sign-in.
void AfterMessage(int msg)
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (msg == WM_LOGIN_SUCCESS) {
        account.GetUserInfoV2();
    } else if (msg == WM_ACCOUNT_GETUSERINFO_SUCCESS) {
        // The signed-in user (not the anonymous session) calls from now on.
        signal.SetPublicParam(2);
        signal.GetSignalUserInfoByCustomerID();
    } else if (msg == WM_SIGNAL_GETUSERINFO_SUCCESS) {
        Print("READY " + account.GetCustomerId() + " " + account.DeviceId() + " " +
              std::to_string(CGlobal::Instance().GetDeviceType()) + " " + signal.m_strUserRoomId);
    }
}

class PrintingListener final : public IKoMsgListener {
public:
    explicit PrintingListener(QueuedCalls& ui) : m_ui(ui) {}
    void PostMsg(int msg, uintptr_t wParam, uintptr_t lParam) override
    {
        std::string line = "MSG " + std::to_string(msg);
        const KoMsgPayloadKind kind = KoMsgPayloadKindOf(msg);
        if (kind == KoMsgPayloadKind::EventRecord && wParam)
            line += " record 0 " + Describe(*reinterpret_cast<const stMsgContent*>(wParam));
        else if (kind == KoMsgPayloadKind::None)
            line += " " + std::to_string(wParam) + " " + std::to_string(lParam);
        else
            line += " payload " + std::to_string(lParam);
        Print(line);
        FreeMsgPayload(msg, wParam, lParam);
        m_ui.post([msg] { AfterMessage(msg); });
    }
    void ToastMsg(QString text, int, int) override { Print("TOAST " + text.toStdString()); }

private:
    QueuedCalls& m_ui;
};

void PrintState()
{
    CKoSignalHelper& h = CKoSignalHelper::GetInstance();
    Print("STATE meeting=" + h.GetCurrentMeetingId() + " role=" + std::to_string(h.m_selfInfo.role) +
          " pwd=" + h.GetMeetingPwd() + " group=" + h.GetCurrentJoinGroupDiscussId() +
          " board=" + h.GetBoardVersion() + " share=" + (h.IsShareScreenDirectly() ? "1" : "0") +
          " entermode=" + std::to_string(CGlobal::Instance().GetTempEnterMeetingMode()) +
          " muteright=" + (h.CanMuteAll() ? "1" : "0"));
}

int Run(const QStringList& words)
{
    CKoSignalHelper& h = CKoSignalHelper::GetInstance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    auto arg = [&](int i) { return i < words.size() ? Word(words[i].toStdString()) : std::string(); };
    auto num = [&](int i) { return i < words.size() ? words[i].toInt() : 0; };
    const std::string cmd = arg(0);
    if (cmd == "signin") {
        account.LoginV2(arg(1), arg(2), 0);
        return 0;
    }
    if (cmd == "sponsor" || cmd == "start") {
        const bool own = cmd == "sponsor";
        CGlobal::Instance().m_strACurMeetingID = own ? h.m_strUserRoomId : arg(1);
        return h.SponsorMeetingReg(h.GetNickName(), arg(own ? 1 : 2), 0, 0, 0, std::string(), CKoSignalHelper::LanchType_Normal,
                                   CKoSignalHelper::MeetingType_Video, CKoSignalHelper::MeetingType_Video,
                                   CKoSignalHelper::JoinMute_Off, CKoSignalHelper::Mind_Off,
                                   CKoSignalHelper::Mind_Off, CKoSignalHelper::Mind_Off, CKoSignalHelper::Mind_Off);
    }
    if (cmd == "enter")
        return h.EnterMeetingReg(arg(1), h.GetNickName(), arg(2), 0, CKoSignalHelper::MeetingType_Video);
    if (cmd == "leave")
        return h.LeaveMeetingReq();
    if (cmd == "group")
        return h.JoinDiscussGroup(arg(1), arg(2), arg(3), num(4), num(5));
    if (cmd == "sharecode")
        return h.EnterMeetingWithShareCode(QString::fromStdString(arg(1)), QStringLiteral("share guest"));
    if (cmd == "host") {
        CCustomerInfo target;
        target.customer_id = num(1);
        target.device_id = arg(2);
        target.device_type = num(3);
        return h.AssignmentHost(target);
    }
    if (cmd == "kick") {
        CCustomerInfo target;
        target.customer_id = num(1);
        target.device_id = arg(2);
        target.device_type = num(3);
        return h.Kickout(target);
    }
    if (cmd == "muteall")
        return num(1) ? h.OpenAllMuteMeeting(false) : h.CloseAllMuteMeeting();
    if (cmd == "appoint") {
        QString theme = QStringLiteral("scheduled");
        QString password;
        QList<MeetingAttendee> invitees;
        const int64_t start = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
        return h.NewMeetingAppointment(theme, start, start + 3600 * 1000, password, false, num(3), 0, 0, 0, 1,
                                       num(2) != 0, num(1), 0, invitees);
    }
    if (cmd == "startappoint") {
        CGlobal::Instance().m_strACurMeetingID = arg(1);
        // The local defaults say nobody may share; the schedule decides.
        return h.SponsorMeetingReg(h.GetNickName(), std::string(), 0, 0, num(2), arg(3),
                                   CKoSignalHelper::LanchType_Appointment, CKoSignalHelper::MeetingType_Video,
                                   CKoSignalHelper::MeetingType_Video, CKoSignalHelper::JoinMute_Off,
                                   CKoSignalHelper::Mind_Off, CKoSignalHelper::Mind_Off, CKoSignalHelper::Mind_Off,
                                   CKoSignalHelper::Mind_Off);
    }
    if (cmd == "say") {
        MTGMessageInfo line;
        line.message_body = arg(2);
        h.SendCustomerMessage(arg(1), {line});
        return 0;
    }
    if (cmd == "pwd")
        return h.ModifyPasswordMeeting(arg(1));
    if (cmd == "nopwd")
        return h.DeletePasswordMeeting();
    if (cmd == "heartbeat") {
        CGlobal::Instance().SetSignalSysCfgHeartbeatTime(num(1));
        return CGlobal::Instance().GetSignalSysCfgHeartbeatTime();
    }
    if (cmd == "netlevel") {
        int level = -1;
        h.OnGetNetLevelStatus(level);
        return level;
    }
    if (cmd == "state") {
        PrintState();
        return 0;
    }
    if (cmd == "quit") {
        QCoreApplication::quit();
        return 0;
    }
    return -1000;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
        return 2;
    }
    qInstallMessageHandler(LogToOutput);
    komeeting_test::SetProgramPath(QString::fromLocal8Bit(argv[1]));
    komeeting_test::SetBiosMakerSource([] { return std::string("Stack Test Maker"); });
    // The test process watches its participants; no crash service here.
    komeeting_test::SetCrashHandlerStarter([](const std::wstring&, const std::wstring&, int) { return true; });
    CGlobal::Instance();

    QueuedCalls ui;
    PrintingListener listener(ui);
    CKoAccountHelper::GetInstance().SetListener(&listener);
    CKoSignalHelper& helper = CKoSignalHelper::GetInstance();
    helper.SetListener(&listener);

    SDKSignal* sig = SDKSignal::GetInstance();
    QObject::connect(sig, &SDKSignal::sigSignalGetGroupMeetingInfoResponse,
                     [](int code) { Print("SIG sigSignalGetGroupMeetingInfoResponse " + std::to_string(code)); });
    QObject::connect(sig, &SDKSignal::sigMeetingNotStartOrEnd,
                     [](bool appoint) { Print(std::string("SIG sigMeetingNotStartOrEnd ") + (appoint ? "1" : "0")); });
    QObject::connect(sig, &SDKSignal::sigChangeMeetingPwd, [] {
        Print("SIG sigChangeMeetingPwd " + CKoSignalHelper::GetInstance().GetMeetingPwd());
    });

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, size_t(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            const QString line = QString::fromStdString(pending.substr(0, nl));
            pending.erase(0, nl + 1);
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            const int ret = Run(words);
            Print("RET " + words[0].toStdString() + " " + std::to_string(ret));
        }
    });
    Print("STARTED");
    const int code = app.exec();
    helper.SetListener(nullptr);
    CKoAccountHelper::GetInstance().SetListener(nullptr);
    return code;
}
