// The room's share source dialog and the server's answers to a share
#include "keepoutofshare.h"
// request: a permit starts the capture first and only then lets the dialog
// confirm its choice; a capture that does not start is taken back.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "dlgselectsharesource.h"
#include "qglobaldata.h"
#include "sharedesktopscreenframe.h"
#include "toolbarwidget.h"

#include "dlgtormsgbox.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/komsgpayload.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QTimer>

namespace {

// A display share that the permit turns into a full-screen share.
constexpr int kShareFullScreen = 6;

} // namespace

void MeetingRoomDialog::InitShareChildDlgs()
{
    if (m_pDlgSelectShareSource)
        return;
    m_pDlgSelectShareSource = new DlgSelectShareSource(this);
    m_pDlgSelectShareSource->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_pDlgSelectShareSource->hide();
    connect(QGlobalData::Instance(), &QGlobalData::sigShareSelectConfirm, this,
            &MeetingRoomDialog::share_slotSelectShareSourceConfirm);
}

void MeetingRoomDialog::share_slotToolbarClickShareScreen(bool bShare, bool bDirectEnd)
{
    qInfo() << "shareScreen, bShare:" << bShare;
    if (bShare) {
        hideToolTip();
        DlgSelectShareSource* dialog = m_pDlgSelectShareSource;
        if (!dialog)
            return;
        dialog->hide();
        const QPoint centre(x() + (width() - dialog->width()) / 2, y() + (height() - dialog->height()) / 2);
        dialog->move(centre);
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
        ui->toolbarWidget->UncheckShare();
        return;
    }
    const auto end = [this] {
        share_slotCloseShare(true);
        ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    };
    if (bDirectEnd) {
        end();
        return;
    }
    // Asked of the sharer alone: the viewers never see the question.
    KeepOutOfShare(DlgTORMsgBox::ShowSingleMsgBox(
        tr("提示"), QStringLiteral("确认结束共享？"),
        [end](int answer, void*) {
            if (answer == 1)
                end();
        },
        true, QStringLiteral("确定"), QStringLiteral("取消")));
}

// A permitted share whose capture did not start: the server is told the
// share is over and the room stays as it was.
void MeetingRoomDialog::EndRefusedShareStart(bool window)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (window)
        signal.CloseShareWindow();
    else
        signal.CloseShareScreen();
    QGlobalData::Instance()->SetMySelfShare(false);
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    ShowRoomTip(window ? QStringLiteral("启动共享窗口失败") : QStringLiteral("启动共享桌面失败"));
    OnShareUpdateRoomUi(false);
}

void MeetingRoomDialog::share_OnApplyShareWindow()
{
    DlgSelectShareSource* dialog = m_pDlgSelectShareSource;
    ShareWindowItem* item = dialog ? dialog->GetSelectedWindowItem() : nullptr;
    if (!item)
        return;
    if (!CKoRTCHelper::GetInstance().StartWindowShare(item->hwnd, 0)) {
        EndRefusedShareStart(true);
        return;
    }
    dialog->EmitShareSelectConfirm();
    if (m_pShareDesktopScreenFrame) {
        m_pShareDesktopScreenFrame->hide();
        m_pShareDesktopScreenFrame->showNormal();
        m_pShareDesktopScreenFrame->raise();
    }
}

bool MeetingRoomDialog::share_OnApplyShareScreen()
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    ShareManager& share = ShareManager::GetInstance();
    const auto startFirstDisplay = [this, &rtc] {
        IKoCloudRTCDisplaySourceCollection* displays = rtc.GetDisplaySourceCollection();
        if (!displays || displays->GetCount() == 0)
            return false;
        const bool started = rtc.StartDisplayShare(0, 0);
        if (!started)
            ShowRoomTip(QStringLiteral("启动共享桌面失败"));
        return started;
    };
    if (EnterMeetingManager::GetInstance().GetEnterMeetingType() == EnterMeetingManager::ENTER_SHARE_CODE)
        return startFirstDisplay();
    if (share.GetShareStatus() == kShareFullScreen) {
        if (!startFirstDisplay())
            return false;
        on_shareFullScreen();
        return true;
    }
    // The HDMI input's share that its prompt asked for, or the capture device chosen in the dialog.
    if (share.GetPrepareShareStatus() == ShareManager::ShareHdmiInput)
        return StartCaptureDeviceShare();
    DlgSelectShareSource* dialog = m_pDlgSelectShareSource;
    if (!dialog)
        return false;
    if (dialog->IsHDMISelected())
        return StartCaptureDeviceShare();
    ShareScreenItem* display = dialog->GetChosenScreenItem();
    if (!display || !rtc.StartDisplayShare(display->index, 0)) {
        EndRefusedShareStart(false);
        return false;
    }
    dialog->EmitShareSelectConfirm();
    return true;
}

void MeetingRoomDialog::share_ShareBoardApply()
{
    qInfo() << "[APP]MeetingRoomDialog::share_ShareBoardApply";
    if (m_pDlgSelectShareSource)
        m_pDlgSelectShareSource->EmitShareSelectConfirm();
}

