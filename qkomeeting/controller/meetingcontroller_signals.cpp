// Reactions to the middle layer's meeting-wide signals: lock, not started,
// annotation rights, sign-in and the meeting timer. They keep the UI-wide
// state that the room window, tool bar and sign-in dialog read.
#include "dlgtormsgbox.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>
#include <platform/time.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <komeetingdll/outsidejson.h>

namespace {

// The object of a JSON text; false (and the error line) when it does not parse.
bool ParseSignalJson(const QString& text, const char* errorLine, QJsonObject& object)
{
    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(text.toUtf8(), doc);
    if (doc.isNull() || !parsed) {
        qWarning() << errorLine;
        return false;
    }
    object = doc.object();
    return true;
}

QString VideoCtrlName(const std::string& userId)
{
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
    return ctrl ? ctrl->m_qstrName : QString();
}

} // namespace

void MeetingController::InitSDKSlotMap()
{
    SDKSignal* sdk = SDKSignal::GetInstance();
    QGlobalData* ui = QGlobalData::Instance();

    connect(sdk, &SDKSignal::sigMeetingLock, this, [ui](bool bLock) {
        qInfo() << "sigMeetingLock， bLock:" << bLock;
        ui->m_bMeetingLock = bLock;
    });
    connect(sdk, &SDKSignal::sigMeetingLockError, this, [this, ui] {
        VelmoraAppManager* manager = ui->m_pAppManager;
        Schedule(manager && manager->IsInMeeting() ? 1 : 0, [] {
            DlgTORMsgBox::ShowSingleMsgBox(QStringLiteral("提示"),
                                           QStringLiteral("会议已被锁定，如需加入请联系会议主持人"), nullptr, true,
                                           QStringLiteral("我知道了"), QString());
        });
    });
    connect(sdk, &SDKSignal::sigMeetingNotStartOrEnd, this, [](bool) {
        qInfo() << "sigMeetingNotStartOrEnd";
        if (!CKoAccountHelper::GetInstance().IsUserLogon())
            return;
        CKoSignalHelper::GetInstance().SetPublicParam(2);
        CGlobal::Instance().m_iUserType = 2;
        qInfo() << "[APP]set m_iJoinUserType:" << 2;
    });
    connect(sdk, &SDKSignal::sigCommentNoRight, this, [] {
        DlgTORMsgBox::ShowSingleMsgBox(QStringLiteral("提示"),
                                       QStringLiteral("您没有批注权限，如需批注请联系共享发起人"), nullptr, true,
                                       QStringLiteral("我知道了"), QString());
    });
    connect(sdk, &SDKSignal::sigCommentsCreateRoom, this, [this, ui](QString json) {
        qInfo() << "[APP]sigCommentsCreateRoom qstrJson:" << json;
        ui->m_bCommentsRoomCreated = true;
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        const CCustomerInfo source = signal.GetCurrentShareSource();
        const bool ownShare = signal.IsTargetCustomer(source);
        IMeetingRoom* room = GetMeetingRoom();
        if (!room)
            return;
        const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(source);
        room->share_ShowTORWhiteBoard(QString::fromStdString(userId), VideoCtrlName(userId), ownShare, true);
    });
    connect(sdk, &SDKSignal::sigCommentModiyRight, this, &MeetingController::OnCommentModifyRight);
    connect(sdk, &SDKSignal::sigLanuchSignInBroadcast, this, &MeetingController::OnSignInLaunched);
    connect(sdk, &SDKSignal::sigTimeStart, this, [ui](QString param) {
        qInfo() << "[APP]sigTimeStart, qstrParam:" << param;
        QJsonObject object;
        if (!ParseSignalJson(param, "[APP]sigTimeStart parse json error", object))
            return;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() == QLatin1String("timing_start"))
                ui->m_i64TimingStartTick = GetTickCount64();
            else if (it.key() == QLatin1String("real_countdown"))
                ui->m_iCountdown = it.value().toInt();
        }
        ui->m_bTimingStarted = true;
        emit ui->sigMeetingTimeStart();
    });
    connect(sdk, &SDKSignal::sigKoChatUnJoinUserList, this, [this](QString qstrParam) {
        // Held back briefly: the list follows the join answers it refers to.
        QTimer::singleShot(kUnJoinListDelayMs, this, [qstrParam] {
            qInfo() << "[APP]sigKoChatUnJoinUserList,";
            QGlobalData::Instance()->parseKoChatUnJoinList(qstrParam);
        });
    });
    connect(sdk, &SDKSignal::sigTimeStop, this, [ui] {
        qInfo() << "[APP]sigTimeStop";
        ui->m_iCountdown = -1;
        ui->m_i64TimingStartTick = 0;
        ui->m_bTimingStarted = false;
        emit ui->sigMeetingTimeStop();
    });
}

void MeetingController::OnCommentModifyRight(QString qstrJson, QString qstrApplyUserID, bool bToast)
{
    qInfo() << "[APP]sigCommentModiyRight qstrJson:" << qstrJson;
    QJsonObject object;
    if (!ParseSignalJson(qstrJson, "[APP]sigCommentModiyRight parse json error", object))
        return;
    int editControl = 2, editorName = 1, boardEdit = 1;
    const bool desktopShare = ShareManager::GetInstance().IsShareSameToDesktop();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("current_edit_control"))
            editControl = it.value().toInt();
        else if (it.key() == QLatin1String("editor_name"))
            editorName = it.value().toInt();
        else if (it.key() == QLatin1String("en_board_edit"))
            boardEdit = it.value().toInt();
    }
    QGlobalData* ui = QGlobalData::Instance();
    if (bToast && editControl != ui->m_iEditControl) {
        const QString name = VideoCtrlName(qstrApplyUserID.toStdString());
        const QString text = editControl == 2 ? QStringLiteral("%1开启了互动批注权限").arg(name)
                                              : QStringLiteral("%1关闭了互动批注权限").arg(name);
        if (!desktopShare)
            Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
    }
    ui->m_iEditControl = editControl;
    ui->m_iEditorName = editorName;
    ui->m_iEnBoardEdit = boardEdit;
    emit ui->sigUpdateAnnonateRight(editControl, editorName, boardEdit);
}

void MeetingController::OnSignInLaunched(QString qstrParam)
{
    qInfo() << "[APP]sigLanuchSignInBroadcast:" << qstrParam;
    QJsonObject object;
    if (!ParseSignalJson(qstrParam, "[APP]sigLanuchSignInBroadcast parse json error", object))
        return;
    QGlobalData* ui = QGlobalData::Instance();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("creator_uuid"))
            ui->m_strAStartSignInUserID = it.value().toString().toStdString();
        else if (key == QLatin1String("sign_short_url"))
            ui->m_qstrSignShortUrl = it.value().toString();
        else if (key == QLatin1String("sign_code"))
            ui->m_strSignCode = it.value().toString().toStdString();
        else if (key == QLatin1String("sign_start_time"))
            ui->m_i64SignStartTime = QString::number(it.value().toDouble(), 'f', 0).toLongLong();
        else if (key == QLatin1String("status"))
            ui->m_bLocalSignedIn = it.value().toInt() != 0;
    }
    ui->m_bStartCheckIn = false;
    emit ui->sigSigninStatusChange();

    const bool localStart = ui->m_strAStartSignInUserID == CKoAccountHelper::GetInstance().GetMeetingUserId();
    if (localStart || ui->m_bLocalSignedIn)
        return;
    DlgTORMsgBox::ShowSingleMsgBox(
        QStringLiteral("签到提醒"), QStringLiteral("会议主持人发起签到流程，请点击下方按钮完成签到"),
        [](int result, void*) {
            qInfo() << "[APP]MeetingController::InitSlotMap ShowTORMsgBox, iType:" << result;
            if (result != 1)
                return;
            CKoSignalHelper::GetInstance().UpdateCheckIn(QGlobalData::Instance()->m_strSignCode,
                                                         QGlobalFunc::GetLastJoinName().toStdString());
        },
        true, QStringLiteral("签到"), QStringLiteral("取消"));
}
