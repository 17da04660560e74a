// Which cloud a meeting lives in, which session signs its request, the
// notices for a meeting of the other cloud and their answers.
#include "appmsgids.h"
#include "meetingcontroller.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QDebug>
#include <QEventLoop>
#include <QPointer>

#include <memory>
#include <mutex>

namespace {

constexpr int kCloudPublic = 1;
constexpr int kCloudPrivate = 2;

// Notice tags of the in-meeting box.
constexpr int kTagPrivateMeetingPublicUser = 17;
constexpr int kTagPublicMeetingPrivateUser = 18;
constexpr int kTagShareCodeOffset = 5; // 17 → 22, 18 → 23

bool IsPrivateCode(const QString& code, bool bShareCode)
{
    CGlobal& g = CGlobal::Instance();
    return bShareCode ? g.IsPrivateShareCode(code) : g.IsPrivateRoom(code);
}

// The session a request for a meeting of `cloud` is signed with: 2 the
// user's, 1 the anonymous one, 0 none of them belongs to that cloud.
int SessionFor(int cloud)
{
    // The account's session index and the result use different numbers: index 1 gives result 2
    // (user) and index 0 gives result 1 (anonymous). The user's session is asked first, so it wins
    // when both belong to the cloud.
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    if (account.GetSessionCloudType(1) == cloud)
        return 2;
    if (account.GetSessionCloudType(0) == cloud)
        return 1;
    return 0;
}

} // namespace

// Logs in anonymously to the given cloud and waits for the answer in a nested event loop. The
// result is true only for a success that arrived within the wait; a timeout counts as a failure.
// The global user type and net type are set before the login starts and stay set whatever the
// result.
bool MeetingController::LoginAnonymouslyFor(int netType)
{
    CGlobal& g = CGlobal::Instance();
    g.m_iUserType = 1;
    g.m_iNetType = netType;

    // One state per login: a late answer of an earlier login touches only its own.
    struct Wait {
        std::mutex lock;
        bool finished = false;
        bool succeeded = false;
    };
    // The callback can run after this method has returned, so it shares ownership of the state
    // instead of referring to a local.
    auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    // The loop is a local too; the guarded pointer turns null once it is destroyed, and a late
    // answer then wakes nothing.
    QPointer<QEventLoop> guard(&loop);
    CKoAccountHelper::GetInstance().LoginAnonymous([wait, guard](bool ok) {
        qInfo() << "[APP]LoginAnonymous result:" << ok;
        {
            std::lock_guard<std::mutex> g(wait->lock);
            wait->succeeded = ok;
            wait->finished = true;
        }
        // Wakes the wait on the UI thread; dropped when the wait is over.
        if (guard)
            QMetaObject::invokeMethod(guard, "quit", Qt::QueuedConnection);
    });
    // The answer may already be there, in which case the loop is not entered. If it arrives
    // between this check and exec, the queued quit is still delivered once the loop runs.
    bool finished;
    {
        std::lock_guard<std::mutex> g(wait->lock);
        finished = wait->finished;
    }
    if (!finished) {
        // Events keep flowing while the login runs, bounded by the wait.
        QTimer::singleShot(m_env.anonymousLoginWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The loop also ends by the timer, so finished has to be tested again together with the
    // result, under the same lock the callback takes.
    std::lock_guard<std::mutex> lock(wait->lock);
    return wait->finished && wait->succeeded;
}

// Picks the session for the meeting's cloud and returns true when the caller may go on joining.
// False means that either the anonymous login failed or a notice is on screen; in the second case
// onEndDlgMsg continues the join from the user's answer. A nonzero start type passes without any
// of these checks.
bool MeetingController::TestRoomNoOrShareCodeIsPrivateEnv(QString code, bool bShareCode, bool bNoNotice)
{
    // Cleared on every call, because ReSetMeetingEnv later reads it to decide whether the
    // environment must be set up again.
    m_bEnvSwitched = false;
    if (CGlobal::m_startType != 0)
        return true;

    const bool bPrivate = IsPrivateCode(code, bShareCode);
    const int cloud = bPrivate ? kCloudPrivate : kCloudPublic;
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const int userCloud = account.GetSessionCloudType(1);
    qInfo() << "[APP]TestRoomNoOrShareCodeIsPrivateEnv private:" << bPrivate << ",user cloud:" << userCloud
            << ",anonymous cloud:" << account.GetSessionCloudType(0);

    // With a matching session no login is needed. Otherwise an anonymous login to the meeting's
    // cloud is made, and without it the join stops here.
    const int session = SessionFor(cloud);
    if (session != 0) {
        CGlobal::Instance().m_iUserType = session;
    } else {
        if (!LoginAnonymouslyFor(cloud)) {
            Toast::showTipMeetingRoom(QStringLiteral("加入会议失败"), nullptr, nullptr, QString(), 3000, true);
            return false;
        }
        m_bEnvSwitched = true;
    }

    if (bNoNotice)
        return true;
    // userCloud was read before any anonymous login, so this compares the signed-in account with
    // the meeting. A private meeting opened by share code from a public account gives tag 17 + 5 =
    // 22. A user with no session of either cloud matches neither test and goes on without a
    // notice.
    if (bPrivate && userCloud == kCloudPublic) {
        m_bEnvSwitched = true;
        ShowEnvNotice(kTagPrivateMeetingPublicUser + (bShareCode ? kTagShareCodeOffset : 0));
        return false;
    }
    if (!bPrivate && userCloud == kCloudPrivate) {
        m_bEnvSwitched = true;
        ShowEnvNotice(kTagPublicMeetingPrivateUser + (bShareCode ? kTagShareCodeOffset : 0));
        return false;
    }
    return true;
}

// Shows the notice for a tag and returns the tag with the answer, which onEndDlgMsg uses to choose
// the next step. The answer signal is connected before the box is shown.
void MeetingController::ShowEnvNotice(int tag)
{
    ConnectEndDlgMsg();
    // No main window exists yet: the box is centred on the screen.
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, false);
    const QString title = QStringLiteral("会议须知");
    if (tag == kTagPrivateMeetingPublicUser || tag == kTagPrivateMeetingPublicUser + kTagShareCodeOffset) {
        box->ShowMessageOverParent(QStringLiteral("您正在加入Velmora组织发起的会议，建议切换为Velmora账号后入会"),
                                   QStringLiteral("切换Velmora账号"), QStringLiteral("继续入会"), tag, title);
    } else {
        // Tags 18 and 23 end here. The text for the second button is empty, as the notice only has
        // to be acknowledged.
        box->ShowMessageOverParent(
            QStringLiteral("您正在加入外部会议，为保证您的数据安全，会议结束后您将无法获取会议相关信息"),
            QStringLiteral("好的"), QString(), tag, title);
    }
}

void MeetingController::ConnectEndDlgMsg()
{
    // Exactly one connection, whoever asked before.
    disconnect(QGlobalData::Instance(), &QGlobalData::sigEndDlgMessage, this, &MeetingController::onEndDlgMsg);
    connect(QGlobalData::Instance(), &QGlobalData::sigEndDlgMessage, this, &MeetingController::onEndDlgMsg,
            Qt::AutoConnection);
}

// Runs just before a join request and does nothing unless the last environment test set the flag.
// The session is looked up again because the account state may have changed since the notice was
// shown. If no session fits, the current user type is kept and only a warning is logged.
void MeetingController::ReSetMeetingEnv(QString code, bool bShareCode)
{
    if (!m_bEnvSwitched)
        return;
    const int cloud = IsPrivateCode(code, bShareCode) ? kCloudPrivate : kCloudPublic;
    const int session = SessionFor(cloud);
    CGlobal& g = CGlobal::Instance();
    if (session != 0)
        g.m_iUserType = session;
    else
        qWarning() << "[APP]ReSetMeetingEnv no session of cloud" << cloud << ", join user type kept:" << g.m_iUserType;
    // The user type is set before the system configuration is requested, and the join goes on only
    // after that wait has ended.
    CKoSignalHelper::GetInstance().SetPublicParam(g.m_iUserType);
    BlockToGetSysConfig(true);
}

// With bAns false the request is sent and the method returns at once. With true it waits in a
// nested event loop, so other UI events can be handled meanwhile. The caller is not told whether
// the configuration arrived or the wait ran out.
void MeetingController::BlockToGetSysConfig(bool bAns)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (!bAns) {
        signal.GetSysConfig2(false, true);
        return;
    }
    QEventLoop loop;
    // Made before the request, so an answer that comes at once is not lost.
    const QMetaObject::Connection finish =
        connect(SDKSignal::GetInstance(), &SDKSignal::sigSignalGetSysCfgFinish, &loop, &QEventLoop::quit,
                Qt::AutoConnection);
    if (signal.GetSysConfig2(true, true)) {
        // Bounds the wait, so a missing answer cannot hold the join forever.
        QTimer::singleShot(m_env.sysConfigWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        qWarning() << "[APP]BlockToGetSysConfig request refused";
    }
    disconnect(finish);
    qInfo() << "eventLoop exec end";
}

void MeetingController::SwitchAccount(int appMsg)
{
    // The stored login data is replaced by an empty text before the logout, and the UI is asked
    // for the new login last; appMsg says which login it should offer.
    CGlobal::Instance().saveLoginDatas(std::string());
    CKoAccountHelper::GetInstance().ProcessLogin(LogoutRequest);
    emit QGlobalData::Instance()->sigAppUIMsg(appMsg, reinterpret_cast<void*>(1));
}

void MeetingController::CleanUpAfterNotice()
{
    CGlobal& g = CGlobal::Instance();
    g.m_bInviteJoin = false;
    // A signed-in user whose join was prepared with another user type gets the parameters and
    // configuration of type 2 back. With no user signed in there is nothing to restore, and only
    // the invitation mark is cleared.
    if (CKoAccountHelper::GetInstance().IsUserLogon() && g.m_iUserType != 2) {
        CKoSignalHelper::GetInstance().SetPublicParam(2);
        BlockToGetSysConfig(true);
    }
}

// Turns the answer to a notice into the next step by a table lookup: tag 22 with end type 1 is row
// 5, column 1, JoinShare, so the join by share code goes on. An unknown tag or end type is
// ignored.
void MeetingController::onEndDlgMsg(int iEndType, int iMsgTag)
{
    // This range check also keeps both lookups by iMsgTag - 17 inside their seven entries, so a
    // new tag needs a new limit, name and table row together.
    if (iMsgTag < 17 || iMsgTag > 23)
        return;
    static const char* const kNames[] = {"MsgDlgBox_SwitchNetAccount",          "MsgDlgBox_SwitchNetAccount",
                                         "MsgDlgBox_JoinVelmoraMeeting",        "MsgDlgBox_JoinInternalMeeting",
                                         "MsgDlgBox_JoinInternalMeetingToLogin", "MsgDlgBox_SwitchNetAccount",
                                         "MsgDlgBox_SwitchNetAccount"};
    qInfo() << "[APP]onEndDlgMsg iEndType:" << iEndType << ",iMsgTag:" << iMsgTag << kNames[iMsgTag - 17];

    enum Action { Nothing, Join, JoinShare, CleanUp, Switch57, Switch58, Switch59 };
    // Rows: tags 17..23; columns: end types 0 (OK), 1 (Cancel), 2 (close).
    static constexpr Action kTable[7][3] = {
        {Switch57, Join, CleanUp},       // 17
        {Join, CleanUp, CleanUp},        // 18
        {Switch57, CleanUp, Nothing},    // 19
        {Nothing, CleanUp, Nothing},     // 20
        {Switch59, CleanUp, Nothing},    // 21
        {Switch58, JoinShare, CleanUp},  // 22
        {JoinShare, CleanUp, CleanUp},   // 23
    };
    if (iEndType < 0 || iEndType > 2)
        return;
    switch (kTable[iMsgTag - 17][iEndType]) {
    case Nothing:
        break;
    case Join:
        // The join uses the room, name and device choices stored in the members before the notice
        // appeared, since the original call has already returned.
        MyJoinMeeting();
        break;
    case JoinShare:
        MyJoinByShareCode();
        break;
    case CleanUp:
        CleanUpAfterNotice();
        break;
    case Switch57:
        SwitchAccount(APP_MSG_LOGIN_PRI_ACCOUNT);
        break;
    case Switch58:
        SwitchAccount(APP_MSG_LOGIN_ENTERPRISE_ACCOUNT);
        break;
    case Switch59:
        SwitchAccount(APP_MSG_LOGIN_INTER_ACCOUNT);
        break;
    }
}
