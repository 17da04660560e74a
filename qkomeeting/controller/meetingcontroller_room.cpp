// A joined meeting goes to the one meeting room window; its end closes it.
#include "cprocesshelper.h"
#include "dlgtormsgbox.h"
#include "extendscreenmanager.h"
#include "meetingcontroller.h"
#include "meetingroomcheckin.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "toast.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QDebug>

void MeetingController::OnJoinedMeeting(uint64_t wParam)
{
    const auto* joined = reinterpret_cast<const stMsgContent*>(wParam);
    if (!joined)
        return;
    CGlobal& g = CGlobal::Instance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.ReportUpgradeEvents(VelmoraAppManager::kUpgradeAppId, "17", "2");
    account.CancelDownloadUpgrade();

    // A join makes the permission boxes moot.
    for (QPointer<DlgTORMsgBox>* box : {&m_pMicPermissionBox, &m_pCameraPermissionBox}) {
        if (*box)
            (*box)->deleteLater();
        *box = nullptr;
    }
    QGlobalData* ui = QGlobalData::Instance();
    emit ui->sigJoinMeetingSuccess();
    WriteReportMeetingIdAsync();

    if (IMeetingRoom* room = GetMeetingRoom()) {
        qInfo() << "[APP]signal reconnect trigger OnJoinedMeeting";
        room->ReJoinMeeting(*joined);
        return;
    }

    m_bLogoutAfterMeeting = false;
    m_bExitNoticeArmed = true;
    // The speech key in the configuration is a pass of the signed-in
    // account's own that expires: a fresh one for this meeting, whatever the
    // client held since its sign-in.
    if (account.IsUserLogon())
        CKoSignalHelper::GetInstance().GetSysConfig2(true, false);
    // The second screen's person slots of an earlier meeting do not carry over.
    if (ExtendScreenManager* screens = ExtendScreenManager::IfExists())
        screens->Reset();
    g.LoadLocalGeneralVoiceActivate();
    const bool dualScreen = QGuiApplication::screens().size() > 1 && g.m_bDoubleScreenMode;

    IMeetingRoom* room = m_roomFactory ? m_roomFactory() : nullptr;
    if (!room || !room->Widget()) {
        // Nothing can show the meeting: leave it rather than stay in it unseen.
        qCritical() << "[APP]OnJoinedMeeting: no meeting room window can be made, leaving the meeting";
        delete room;
        CKoSignalHelper::GetInstance().LeaveMeetingReq();
        return;
    }
    qInfo() << "[APP]OnJoinedMeeting new room, join user type:" << g.m_iUserType;
    // The share record of an earlier meeting does not carry over.
    MeetingRoomShareManager::Instance()->Reset();
    m_pRoom = room;
    m_pMeetingRoom = room->Widget();
    // The application manager answers for the room too (its own checks and
    // where tips and boxes go).
    if (m_appManager)
        m_appManager->SetMeetingRoomWidget(m_pMeetingRoom);
    room->InitRoom(*joined, dualScreen);
    emit MeetingStarted();

    QWidget* window = m_pMeetingRoom;
    ui->MoveToDesktopCenter(window, 0, 0);
    emit ui->sigUnSleepMac(true);
    qInfo() << "KochatInviteJoin  m_kochatPersons:" << QString::fromStdString(g.m_strKochatPersons);
    if (CGlobal::m_startType == 1)
        InvitePersons(g.m_strKochatPersons);

    // Marks the room of this moment ready; a room closed meanwhile is left alone.
    QPointer<QWidget> readyFor(window);
    Schedule(kRoomReadyDelayMs, [this, readyFor] {
        if (readyFor && readyFor == m_pMeetingRoom)
            m_pRoom->SetRoomReady(true);
    });
    window->setWindowModality(Qt::WindowModal);
    window->show();
    if (g.m_bInviteJoin)
        window->activateWindow();
    window->raise();
}

void MeetingController::slotCloseMeetingRoom(int iExitCode)
{
    QGlobalData* ui = QGlobalData::Instance();
    CGlobal& g = CGlobal::Instance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    ui->m_bShareCodeSharing = false;
    // The arrow while the room goes, taken back when the close is done so
    // the cursor stack does not grow with every meeting.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    struct CursorBack {
        ~CursorBack() { QApplication::restoreOverrideCursor(); }
    } cursorBack;

    if (account.IsUserLogon()) {
        CKoSignalHelper::GetInstance().SetPublicParam(2);
        CKoSignalHelper::GetInstance().GetSysConfig2(true, false);
    }
    IMeetingRoom* room = GetMeetingRoom();
    emit sigEndMeeting(iExitCode, room ? room->GetEndMessage() : QString());

    // The room emitted the exit from inside its own call: remove it later.
    if (m_pMeetingRoom)
        m_pMeetingRoom->deleteLater();
    m_pMeetingRoom = nullptr;
    m_pRoom = nullptr;
    if (m_appManager)
        m_appManager->SetMeetingRoomWidget(nullptr);
    g.m_strACurGlobalMeetingID.clear();
    g.m_bCompanionStart = false;
    EndSummaryRefresh();
    if (ui->m_bWBPageSaved) {
        ui->m_bWBPageSaved = false;
        qInfo() << "[APP]whiteboard pages:" << ui->m_qstrWBPagePath;
    }
    if (CGlobal::m_startType != 0)
        ui->m_bExitAPP = true;
    emit ui->sigUnSleepMac(false);
    g.m_bInviteJoin = false;

    if (ui->m_bExitAPP) {
        qInfo() << "[APP]QGlobalData::Instance().m_bExitAPP=true";
        AppExit();
        return;
    }

    m_qstrShareCode.clear();
    ui->DeleteAllVideoCtrls();
    g.m_iUserType = 0;
    g.m_bIsInvite = false;
    g.LoadLocalGeneralVoiceActivate();
    g.LoadLocalDoubleScreenMode();
    emit g.sigUpdateSysAudioConfig();

    if (m_bLogoutAfterMeeting && !account.IsUserLogon()) {
        qInfo() << "End Meeting Logout";
        m_bLogoutAfterMeeting = false;
        Toast::showTipNew(nullptr, QStringLiteral("账号信息已过期，请重新登录"), Toast::POS_CENTER, 0, 0,
                          QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
        g.saveLoginDatas(std::string());
        account.ProcessLogin(LogoutRequest);
    }
}

namespace {
QPointer<MeetingRoomCheckInDialog>& CheckInDialogSlot()
{
    static QPointer<MeetingRoomCheckInDialog> dialog;
    return dialog;
}
} // namespace

MeetingRoomCheckInDialog* MeetingController::GetCheckInDialog()
{
    QPointer<MeetingRoomCheckInDialog>& dialog = CheckInDialogSlot();
    if (!dialog)
        dialog = new MeetingRoomCheckInDialog();
    return dialog;
}

void MeetingController::ReleaseCheckInDialog()
{
    delete CheckInDialogSlot().data();
}
