/*
 * Runs this client's own share from the chosen source to its end, then brings the meeting room
 * back. A permit starts the capture; once it runs, the choice reaches Confirm, which sets the
 * own-share flag, and ShowShareFrame, which places the frame, minimises the room and records the
 * status. A share-code join goes the other way round: it confirms right after its request and
 * captures with the permit. The state lives in process-wide singletons, the status in ShareManager
 * and the flag in QGlobalData. Close picks its path from these two, so a start has to set both and
 * an end has to clear both.
 */
#include "roomshare.h"

#include "devicesharemanager.h"
#include "dlgselectsharesource.h"
#include "dlgtormsgbox.h"
#include "extendscreenmanager.h"
#include "keepoutofshare.h"
#include "meetingcontroller.h"
#include "roomexitmachine.h"
#include "meetingroomsharemanager.h"
#include "qdlgmessagebox.h"
#include "qdlgmessageboxids.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "sharedesktopscreenframe.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// A display share that the permit turns into a full-screen share.
constexpr int kShareFullScreen = 6;
// The room's single box of the HDMI input's question.
constexpr int kHdmiPromptBox = 37;

// The capture device and the HDMI input count as desktop shares because they use the screen
// share's signalling: they are requested as a screen share and Close ends them through
// CloseOwnScreen.
bool IsDesktopShareType(int type)
{
    return type == ShareManager::ShareScreen || type == ShareManager::ShareScreenByCode ||
           type == ShareManager::ShareHdmiInput || type == ShareManager::ShareCaptureDevice;
}

bool IsShareCodeJoin()
{
    return EnterMeetingManager::GetInstance().GetEnterMeetingType() == EnterMeetingManager::ENTER_SHARE_CODE;
}

} // namespace

// Index 1 alone does not select the second display. With no valid second display, or for a window
// or whiteboard share of index 1, the result is the primary one.
QRect ShareScreenRect(int type, int index, const QRect& primary, const QRect& second)
{
    if (IsDesktopShareType(type) && index == 1 && second.isValid())
        return second;
    return primary;
}

// The origin moves out by one pixel, so each size grows by two to cover both sides: a display at
// (0, 0) of 1920x1080 gives a frame at (-1, -1) of 1922x1082.
QRect ShareFrameRect(const QRect& display)
{
    return QRect(display.x() - 1, display.y() - 1, display.width() + 2, display.height() + 2);
}

int ShareCodeStartDelayMs(int netType)
{
    return netType == 2 ? 1000 : 600;
}

QString OwnShareEndText(int nRole, bool window)
{
    // A role other than 1 or 2 reads as the sharer's own end, so an unexpected value still yields
    // a text.
    switch (nRole) {
    case 1:
        return QStringLiteral("主持人结束您的共享");
    case 2:
        return QStringLiteral("管理员结束您的共享");
    default:
        return window ? QStringLiteral("我 结束共享 ") : QStringLiteral("我 结束共享");
    }
}

RoomShare::RoomShare(QWidget* room, std::unique_ptr<RoomShareHost> host, Timing timing)
    : QObject(room), m_room(room), m_host(std::move(host)), m_timing(timing)
{
}

// Asks the screen manager at the moment of the call and does not use m_dualScreen. Two screens
// that merely mirror each other do not count. Where this holds, the room stays open during a share
// instead of being minimised.
bool RoomShare::ExtendedDual() const
{
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    return screens->IsDualScreenMode() && screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend;
}

// ---- the windows -----------------------------------------------------------------

void RoomShare::MakeWindows()
{
    // The frame stands for the whole set-up: a second pass would also connect Confirm a second
    // time, and one choice would then start the share twice.
    if (m_frame)
        return;
    m_frame = new ShareDesktopScreenFrame(m_room);
    // Showing the frame once makes Qt create its native window now; the hide right after keeps it
    // off the screen until a share needs it.
    m_frame->show();
    m_frame->hide();
    m_source = new DlgSelectShareSource(m_room);
    // Qt::Tool makes the dialog a window of its own although the room is its parent, which is why
    // ToolbarClick positions it in screen coordinates.
    m_source->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_source->hide();
    connect(QGlobalData::Instance(), &QGlobalData::sigShareSelectConfirm, this, &RoomShare::Confirm);
}

void RoomShare::ToolbarClick(bool share, bool directEnd)
{
    qInfo() << "[APP]share button, share:" << share << "direct end:" << directEnd;
    if (share) {
        m_host->HideToolTip();
        DlgSelectShareSource* dialog = m_source;
        // Before MakeWindows there is no dialog, and the click does nothing more.
        if (!dialog)
            return;
        dialog->hide();
        const QRect room = m_room->geometry();
        // Centred on the room's geometry: a room at x 100 that is 1200 wide and a dialog 800 wide
        // give 100 + (1200 - 800) / 2 = 300.
        const QPoint centre(m_room->x() + (room.width() - dialog->width()) / 2,
                            m_room->y() + (room.height() - dialog->height()) / 2);
        dialog->move(centre);
        // Both timers have this object as their context, so they are dropped once it is destroyed.
        // The lambdas hold a plain dialog pointer and rely on that, as the dialog and this object
        // are children of the same room.
        QTimer::singleShot(30, this, [dialog] {
            // A window manager that minimised the dialog with the room (a
            // share that started while it was still open) would map it
            // minimised again, and the room with it.
            dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
            dialog->show();
            dialog->raise();
        });
        // The window manager may place it on its own first: once more.
        QTimer::singleShot(200, this, [dialog, centre] { dialog->move(centre); });
        m_host->UncheckShare();
        return;
    }
    // Close does not reset the status itself when the share is another participant's, so the
    // status is set here after it.
    const auto end = [this] {
        Close(true);
        ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    };
    if (directEnd) {
        end();
        return;
    }
    // Asked of the sharer alone: the viewers never see the question.
    QPointer<RoomShare> self(this);
    KeepOutOfShare(DlgTORMsgBox::ShowSingleMsgBox(
        tr("提示"), QStringLiteral("确认结束共享？"),
        [self](int answer, void*) {
            // Answer 1 is the confirm button; other answers leave the share running. The pointer
            // is null if the room went away while the box was open.
            if (answer == 1 && self) {
                self->Close(true);
                ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
            }
        },
        true, QStringLiteral("确定"), QStringLiteral("取消")));
}

// A whiteboard share needs no frame round the display.
void RoomShare::ShowFrameForShare()
{
    if (m_frame == nullptr)
        return;
    if (MeetingRoomShareManager::Instance()->IsWhiteboardShare()) {
        m_frame->hide();
    } else {
        // showNormal also lifts a minimised state, which a plain show would keep.
        m_frame->showNormal();
        m_frame->raise();
    }
}

void RoomShare::OnSharedWindowPaused(bool paused)
{
    const bool own = QGlobalData::Instance()->IsMySelfShare();
    if (own && m_frame != nullptr) {
        if (paused) {
            m_frame->hide();
        } else {
            m_frame->showNormal();
            m_frame->raise();
        }
    }
    // A paused own share ends here with its frame hidden. An own resume goes on to the call below
    // and clears the pause there, and for another's share the flag is passed on as it came.
    if (own && paused)
        return;
    QtVideoHelper::SetSharePause(paused);
}

// ---- start -----------------------------------------------------------------------

void RoomShare::Confirm(int type, int index)
{
    qInfo() << "[APP]share source confirmed, type:" << type << "index:" << index;
    // The type, the index and the screen switch come before ShowShareFrame, which asks the same
    // screen manager for the shared display's geometry.
    ShareManager::GetInstance().SetShareTypeAndIndex(type, index);
    ExtendScreenManager::GetInstance()->ShareSwitchPrimaryAndExtendScreen(type, index, true);
    // Without this flag CloseOwnScreen and CloseOwnWindow return at once, and Close would not
    // treat the share as its own.
    QGlobalData::Instance()->SetMySelfShare(true);
    ShowShareFrame(type);
}

void RoomShare::ShowShareFrame(int type)
{
    ShareManager& share = ShareManager::GetInstance();
    const QRect display = ExtendScreenManager::GetInstance()->GetShareScreenGeometry();
    qInfo() << "[APP]share screen rect:" << display;

    if (m_frame != nullptr) {
        const QRect frame = ShareFrameRect(display);
        m_frame->move(frame.topLeft());
        m_frame->setFixedSize(frame.size());
    }
    m_host->ToolBarSharing(true);
    ShowFrameForShare();
    m_host->LayoutForShare(true);
    // Read once, so that the local share and the decision to minimise the room below work from the
    // same answer.
    const bool dual = ExtendedDual();
    QtVideoHelper::StartLocalShare(type, dual);
    // The source dialog goes before the room is minimised: a window manager
    // minimises a room's open dialogs with it, and the dialog would keep that.
    if (m_source && m_source->isVisible())
        m_source->hide();
    if (!dual)
        m_host->MinimizeRoom();
    // Share types and statuses use the same values, hence the cast. Close later chooses how to end
    // the share by this status.
    share.SetShareStatus(ShareManager::ShareStatus(type));

    // The capture device and the HDMI input fall to the default and show no tip here.
    switch (type) {
    case ShareManager::ShareScreen:
    case ShareManager::ShareScreenByCode:
        m_host->Tip(QStringLiteral("正在共享屏幕给全部参会者，您可以通过菜单栏取消共享"));
        break;
    case ShareManager::ShareWindow:
        m_host->Tip(QStringLiteral("正在共享窗口给全部参会者，您可以通过菜单栏取消共享"));
        // The frame follows the shared window, not the display.
        if (ShareWindowItem* item = m_source ? m_source->GetSelectedWindowItem() : nullptr)
            if (m_frame)
                m_frame->SetShareWindow(quintptr(item->hwnd));
        break;
    case ShareManager::ShareWhiteboard:
        m_host->Tip(QStringLiteral("正在共享白板，如需取消请退出白板并点击关闭共享按钮"));
        break;
    default:
        break;
    }
}

// A permitted share whose capture did not start: the server is told the
// share is over and the room stays as it was.
void RoomShare::EndRefusedStart(bool window)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // The screen form also serves the capture device and the HDMI input, which were permitted as
    // screen shares.
    if (window)
        signal.CloseShareWindow();
    else
        signal.CloseShareScreen();
    QGlobalData::Instance()->SetMySelfShare(false);
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    m_host->Tip(window ? QStringLiteral("启动共享窗口失败") : QStringLiteral("启动共享桌面失败"));
    UpdateRoom(false);
}

void RoomShare::StartWindowShare()
{
    ShareWindowItem* item = m_source ? m_source->GetSelectedWindowItem() : nullptr;
    if (!item)
        return;
    // The capture has to run before the choice is confirmed: a refusal then leaves the room
    // neither minimised nor framed, and only the permit has to be taken back.
    if (!CKoRTCHelper::GetInstance().StartWindowShare(item->hwnd, 0)) {
        EndRefusedStart(true);
        return;
    }
    m_source->EmitShareSelectConfirm();
    if (m_frame) {
        m_frame->hide();
        m_frame->showNormal();
        m_frame->raise();
    }
}

// The cases are tried in a fixed order: share-code join, full-screen share, prepared HDMI input,
// HDMI chosen in the dialog, chosen display. True means that a capture was started.
bool RoomShare::StartScreenShare()
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    ShareManager& share = ShareManager::GetInstance();
    // Takes the display at index 0 without asking the dialog. An empty display list fails
    // silently, while a refused start shows a tip.
    const auto startFirstDisplay = [this, &rtc] {
        IKoCloudRTCDisplaySourceCollection* displays = rtc.GetDisplaySourceCollection();
        if (!displays || displays->GetCount() == 0)
            return false;
        const bool started = rtc.StartDisplayShare(0, 0);
        if (!started)
            m_host->Tip(QStringLiteral("启动共享桌面失败"));
        return started;
    };
    // RequestShareCodeScreen has already confirmed this share, so the capture is all that remains.
    // The kind of join decides here, not the status, which Confirm has overwritten by now.
    if (IsShareCodeJoin())
        return startFirstDisplay();
    if (share.GetShareStatus() == kShareFullScreen) {
        if (!startFirstDisplay())
            return false;
        FullScreenShare();
        return true;
    }
    // The HDMI input's share that its prompt asked for, or the capture device chosen in the dialog.
    if (share.GetPrepareShareStatus() == ShareManager::ShareHdmiInput)
        return StartCaptureDevice();
    // The check comes after the HDMI prompt's case, because that share needs no dialog.
    if (!m_source)
        return false;
    if (m_source->IsHDMISelected())
        return StartCaptureDevice();
    ShareScreenItem* display = m_source->GetChosenScreenItem();
    // A missing choice is handled like a failed start: the server holds a permit either way and
    // must be told that no share follows.
    if (!display || !rtc.StartDisplayShare(display->index, 0)) {
        EndRefusedStart(false);
        return false;
    }
    m_source->EmitShareSelectConfirm();
    return true;
}

void RoomShare::ConfirmChoice()
{
    if (m_source)
        m_source->EmitShareSelectConfirm();
}

// Starts the prepared HDMI input if there is one, otherwise the selected capture device. Both ways
// meet at one check, so that a failure takes the permit back before anything is confirmed.
bool RoomShare::StartCaptureDevice()
{
    DeviceShareManager* capture = DeviceShareManager::GetInstance();
    ShareManager& share = ShareManager::GetInstance();
    bool started = false;
    int type = ShareManager::ShareCaptureDevice;
    if (share.GetPrepareShareStatus() == ShareManager::ShareHdmiInput) {
        // The mark is used up before the start is tried. If it stayed after a failure, the next
        // screen permit would start the HDMI input instead of the display chosen then.
        share.SetPrepareShareStatus(ShareManager::NoShare);
        type = ShareManager::ShareHdmiInput;
        started = capture->StartShareHDMI();
    } else {
        const std::string id = capture->GetVCDDeviceID();
        CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        if (!id.empty() && id == rtc.GetCurCamera().strId && me && me->IsOpenCamera()) {
            // One device cannot be the camera and the shared capture at once.
            Toast::showTipMeetingRoom(QStringLiteral("视频设备被HDMI共享占用，已自动关闭摄像头"), nullptr, nullptr,
                                      QString(), 3000, true);
            // The camera and its preview test let go of the device before StartShareVCD below
            // opens it.
            m_host->CloseCamera();
            rtc.CloseCameraPreviewTest();
        }
        // With no device id the start is never tried; started stays false and the permit is taken
        // back below.
        if (!id.empty()) {
            capture->SetCaptureDeivceID(id.c_str(), "VCDShare");
            started = capture->StartShareVCD();
        }
    }
    if (!started) {
        // Nothing is captured: the server must not believe a share runs.
        EndRefusedStart(false);
        return false;
    }
    // The HDMI share came from a prompt, so there is no dialog choice to emit and Confirm is
    // called directly with index 0.
    if (type == ShareManager::ShareHdmiInput)
        Confirm(type, 0);
    else if (m_source)
        m_source->EmitShareSelectConfirm();
    QTimer::singleShot(m_timing.previewMs, this, [this] {
        DeviceShareManager::GetInstance()->ShowPreview();
        // Asked afresh when the timer fires, so a change of displays during the delay (800 ms by
        // default) counts.
        if (!ExtendedDual())
            m_host->MinimizeRoom();
    });
    return true;
}

void RoomShare::FullScreenShare()
{
    qInfo() << "[APP]full-screen share";
    ShowFrameForShare();
    m_host->MinimizeRoom();
    m_host->ToolBarSharing(true);
    m_host->DockPanels();
    // From here on this is an ordinary screen share, the status that Close and
    // OnWindowCaptureEvent look for.
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
}

// Decides whether a share-code join may share: it asks for the screen, puts a question first,
// gives a tip and stays, or leaves the meeting. For example, with direct sharing allowed, no code
// and another participant sharing, it leaves with EXIT_CODE_SHARE_CODE_END.
void RoomShare::ShareForShareCode()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    CGlobal& global = CGlobal::Instance();
    const bool hasCode = MeetingController::GetInstance() != nullptr && MeetingController::GetInstance()->HasShareCode();
    const bool other = global.IsOtherShare();
    qInfo() << "[APP]share-code share, direct:" << signal.IsShareScreenDirectly() << "code:" << hasCode
            << "other:" << other << "net:" << global.m_iNetType;
    if (!signal.IsShareScreenDirectly() && !hasCode) {
        m_host->Tip(QStringLiteral("当前会议已关闭共享功能，如需共享请联系主持人"));
        return;
    }
    if (other && !hasCode) {
        // The text has to be set before the exit, since it travels with the exit code.
        m_host->SetExitMessage(QStringLiteral("当前有参会者正在共享，无法执行您的共享"));
        m_host->ExitMeeting(EXIT_CODE_SHARE_CODE_END);
        return;
    }
    // A share code is certain at this point, as the case of another's share without one has
    // returned above. On other network types the request goes out without a question.
    if (global.m_iNetType == 2 && other) {
        CCustomerInfo sharer = signal.GetScreenShareInfo();
        // An id of 0 means that nobody shares a screen, so the other share must be a window and
        // its sharer is looked up instead.
        if (sharer.customer_id == 0)
            sharer = signal.GetWindowShareInfo();
        const QString userId = QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId(sharer));
        const QString name = QGlobalData::Instance()->GetUserNameByUserID(userId);
        QDlgMessageBox::GetInstance(m_room, true)
            ->ShowMessage(QStringLiteral("发起共享后将自动结束 %1 的共享，确认发起共享？").arg(name),
                          QStringLiteral("确定"), QStringLiteral("取消"), MsgDlgBox_IsEndOtherShare,
                          QStringLiteral("提示"));
        return;
    }
    RequestShareCodeScreen();
}

// Takes up the question from ShareForShareCode, which requests nothing itself. Declining leaves
// the meeting rather than returning to the room.
void RoomShare::OnEndOtherShareAnswer(bool accepted)
{
    if (accepted)
        RequestShareCodeScreen();
    else
        m_host->ExitMeeting(EXIT_CODE_LEAVE);
}

// The first display is asked for and taken at once; its capture starts with
// the permit.
void RoomShare::RequestShareCodeScreen()
{
    ShareManager& share = ShareManager::GetInstance();
    // Set ahead of the request, so the status is already in place when the permit arrives.
    share.SetShareStatus(ShareManager::ShareScreenByCode);
    int width = 0;
    int height = 0;
    ExtendScreenManager::GetInstance()->GetPrimaryScreenSize(width, height);
    // Any result but 0 is a failure. Confirm is then not reached, so the own-share flag stays
    // unset and the room is not minimised.
    if (CKoSignalHelper::GetInstance().RequestpermissionShareScreen(width, height, 2, 1) != 0) {
        qInfo() << "[APP]EnterWithShareCode Request failed.";
        // No request, no share: the status does not claim one.
        share.SetShareStatus(ShareManager::NoShare);
        m_host->Tip(QStringLiteral("请求共享屏幕接口失败"));
        return;
    }
    // ShowShareFrame writes ShareScreen over the by-code status set above; both are desktop types,
    // so Close ends the share the same way.
    Confirm(ShareManager::ShareScreen, 0);
}

void RoomShare::ApplyAnswered(int answererRole, bool granted)
{
    qInfo() << "[APP]share request answered, granted:" << granted << "role:" << answererRole;
    // An answer from any other role shows no message, but its result still reaches the apply flag
    // below.
    if (answererRole == 1 || answererRole == 2) {
        const QString who = answererRole == 1 ? QStringLiteral("主持人") : QStringLiteral("管理员");
        if (granted)
            m_host->Tip(who + QStringLiteral("同意您的共享申请"));
        else
            Toast::showTip(who + QStringLiteral("未同意您的共享申请"), nullptr,
                           QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
    }
    m_host->SetShareApplyFlag(granted);
}

// A refused whiteboard gives no tip here; both kinds still clear the share state and bring the
// room back.
void RoomShare::Refused(bool board)
{
    if (!board)
        m_host->Tip(QStringLiteral("共享请求被拒绝"));
    UpdateRoom(false);
}

// ---- stop ------------------------------------------------------------------------

void RoomShare::Close(bool closeOtherShare)
{
    ShareManager& share = ShareManager::GetInstance();
    QGlobalData* hub = QGlobalData::Instance();
    // Status and flag are read up front, because the closing steps below reset them.
    const int status = share.GetShareStatus();
    const bool own = hub->IsMySelfShare();
    const bool other = CGlobal::Instance().IsOtherShare();
    qInfo() << "[APP]close share, status:" << status << "own:" << own << "other:" << other;

    if (own) {
        if (IsDesktopShareType(status)) {
            CloseOwnScreen(0, 0);
        } else if (status == ShareManager::ShareWindow) {
            CloseOwnWindow(0, 0);
        } else if (status == ShareManager::ShareWhiteboard) {
            CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
            if (signal.IsTargetCustomer(signal.GetBoardShareInfo()))
                signal.CloseShareBroad();
            Reset();
            m_host->EndBoard();
        }
        // CloseOwnScreen, CloseOwnWindow and Reset have done this already. The two lines matter
        // for an own share whose status matches none of the branches: its local side and its flag
        // are still ended.
        QtVideoHelper::StopLocalShare();
        hub->SetMySelfShare(false);
    } else if (other) {
        // The tool bar passes true. The failure reports pass false, so that a broken capture of
        // this client does not end another participant's share.
        if (closeOtherShare)
            m_host->CloseOtherShare();
        m_host->ResetShareButton();
    }
    m_host->LeaveFullScreen();
}

// The role picks the end text as in OwnShareEndText; any noTip but 0 suppresses the tip. The
// own-share flag is the guard: it is cleared below, so a second call for the same share does
// nothing.
void RoomShare::CloseOwnScreen(int role, int noTip)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (!hub->IsMySelfShare())
        return;
    qInfo() << "[APP]own screen share ends, role:" << role;
    CKoRTCHelper::GetInstance().StopDisplayShare();
    // Runs for plain display shares too, since the status does not say here which input was
    // captured.
    StopCaptureDevice();
    QtVideoHelper::StopLocalShare();
    hub->SetMySelfShare(false);
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (signal.IsTargetCustomer(signal.GetScreenShareInfo()))
        signal.CloseShareScreen();
    const QString text = OwnShareEndText(role, false);
    // Set before FinishOwnEnd, because a share-code join leaves the meeting there and takes this
    // text along.
    m_host->SetExitMessage(text);
    FinishOwnEnd(text, noTip);
}

// The window counterpart of CloseOwnScreen, with the same guard and the same use of role and
// noTip.
void RoomShare::CloseOwnWindow(int role, int noTip)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (!hub->IsMySelfShare())
        return;
    qInfo() << "[APP]own window share ends, role:" << role;
    QtVideoHelper::StopLocalShare();
    hub->SetMySelfShare(false);
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    CKoRTCHelper::GetInstance().StopWindowShare();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (signal.IsTargetCustomer(signal.GetWindowShareInfo()))
        signal.CloseShareWindow();
    FinishOwnEnd(OwnShareEndText(role, true), noTip);
}

// A share-code join ends with its share; otherwise the room comes back.
void RoomShare::FinishOwnEnd(const QString& text, int noTip)
{
    // The return skips the relayout and the tip: the meeting is being left, so there is no room to
    // restore.
    if (IsShareCodeJoin()) {
        m_host->ExitMeeting(EXIT_CODE_SHARE_CODE_END);
        return;
    }
    m_host->EndBoard();
    // The room comes back before the tip is shown, as it may still be minimised from the share.
    UpdateRoom(false);
    if (noTip == 0)
        m_host->Tip(text);
}

// Not symmetric: true merely hides the tool bar for a whiteboard share, while false undoes the
// share's layout and state and restores the room.
void RoomShare::UpdateRoom(bool sharing)
{
    if (sharing) {
        if (ShareManager::GetInstance().IsShareStatus(ShareManager::ShareWhiteboard))
            m_host->HideToolBar();
        return;
    }
    EndedRelayout();
    m_host->BringRoomBack();
}

void RoomShare::EndedRelayout()
{
    m_host->ResetShareButton();
    m_host->LayoutForShare(false);
    if (m_frame != nullptr) {
        m_frame->hide();
        // Undoes the window that ShowShareFrame gave the frame; otherwise the frame would still be
        // tied to the old window when the next display share shows it.
        m_frame->SetShareWindow(0);
    }
    ShareManager& share = ShareManager::GetInstance();
    share.SetShareStatus(ShareManager::NoShare);
    share.SetShareTypeAndIndex(0, 0);
}

void RoomShare::Reset()
{
    // Cancelled first, so that a board waiting to be shown does not appear after its share has
    // ended.
    m_host->CancelDelayedBoardShow();
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    QtVideoHelper::StopLocalShare();
    QGlobalData::Instance()->SetMySelfShare(false);
    CGlobal::Instance().SetOtherShareBoard(false);
    UpdateRoom(false);
}

// Stops both inputs without checking which one ran, so both stops and the hide have to cope with
// an input that was never started.
void RoomShare::StopCaptureDevice()
{
    DeviceShareManager* capture = DeviceShareManager::GetInstance();
    capture->StopShareVCD();
    capture->StopShareHDMI();
    capture->HidePreview();
}

// ---- the engine's and the capture inputs' reports ---------------------------------

void RoomShare::InitCaptureDevices()
{
    DeviceShareManager* capture = DeviceShareManager::GetInstance();
    capture->SetHDMIObserver();
    capture->SetVCDObserver();
    const std::string saved = CGlobal::Instance().m_qstrVCDShareDevID.toStdString();
    if (saved.empty())
        return;
    // The saved device is selected only if it is among the cameras present now; an unplugged one
    // is passed over.
    for (const RTCDeviceRecord& camera : CKoRTCHelper::GetInstance().GetCameraList()) {
        if (camera.strId == saved) {
            capture->SetVCDDeviceID(saved);
            break;
        }
    }
}

void RoomShare::OnWindowCaptureEvent(KoCloudWindowCaptureEvent event)
{
    qInfo() << "[APP]window capture event:" << int(event);
    if (event == KoCaptureEvent_Started) {
        m_host->CaptureStarted();
        return;
    }
    if (event != KoCaptureEvent_Error)
        return;
    // Used twice, at the report and again after the delay. Capture device and HDMI shares are left
    // out, as they have their own reports in OnVcdStartError and OnHdmiValid.
    const auto windowOrScreen = [] {
        const int status = ShareManager::GetInstance().GetShareStatus();
        return status == ShareManager::ShareScreen || status == ShareManager::ShareWindow;
    };
    if (!windowOrScreen())
        return;
    QTimer::singleShot(m_timing.captureFailMs, this, [this, windowOrScreen] {
        // A share that ended (or changed) meanwhile is left alone.
        if (!windowOrScreen())
            return;
        Close(false);
        m_host->Tip(QStringLiteral("屏幕采集失败，共享结束"));
    });
}

// A valid input only leads to an offer: accepting it marks HDMI as prepared and asks for a screen
// permit, and StartCaptureDevice does the rest. A lost input ends the share if it was the one
// being shared.
void RoomShare::OnHdmiValid(bool valid)
{
    qInfo() << "[APP]HDMI input valid:" << valid;
    if (valid) {
        // Nothing to offer while this client shares already.
        if (QGlobalData::Instance()->IsMySelfShare())
            return;
        QPointer<RoomShare> self(this);
        DlgTORMsgBox::ShowTypedMsgBox(
            kHdmiPromptBox, QStringLiteral("提示"), QStringLiteral("收到HDMI信息，是否共享到会议中?"),
            [self](int answer, void*) {
                if (answer != 1)
                    return;
                // The permit starts the HDMI input's share (prepare status 5).
                ShareManager::GetInstance().SetPrepareShareStatus(ShareManager::ShareHdmiInput);
                int width = 0, height = 0;
                ExtendScreenManager::GetInstance()->GetPrimaryScreenSize(width, height);
                QGlobalData* hub = QGlobalData::Instance();
                if (CKoSignalHelper::GetInstance().RequestpermissionShareScreen(width, height, hub->m_iEditControl,
                                                                               hub->m_iEditorName) != 0) {
                    qInfo() << "[APP]HDMI share request failed.";
                    // No request, no share: nothing stays prepared.
                    ShareManager::GetInstance().SetPrepareShareStatus(ShareManager::NoShare);
                    // The request itself runs on singletons, so this object is needed for the tip
                    // alone, and it may be gone by the time the question is answered.
                    if (self)
                        self->m_host->Tip(QStringLiteral("请求共享屏幕接口失败"));
                }
            },
            m_room, true, QStringLiteral("共享"), QStringLiteral("不共享"));
        return;
    }
    // Losing the input does not concern a display, window or capture device share.
    if (ShareManager::GetInstance().GetShareStatus() != ShareManager::ShareHdmiInput)
        return;
    m_host->Tip(QStringLiteral("HDMI已拔出，共享已停止!"));
    Close(false);
}

// Checks the status now and once more after captureFailMs (1000 by default), because the share can
// be closed during the wait and a late close could hit a different one.
void RoomShare::OnVcdStartError()
{
    qInfo() << "[APP]capture device did not start";
    if (ShareManager::GetInstance().GetShareStatus() != ShareManager::ShareCaptureDevice)
        return;
    QTimer::singleShot(m_timing.captureFailMs, this, [this] {
        // A share that ended meanwhile is left alone.
        if (ShareManager::GetInstance().GetShareStatus() != ShareManager::ShareCaptureDevice)
            return;
        m_host->Tip(QStringLiteral("信号源异常，共享结束"));
        Close(false);
    });
}
