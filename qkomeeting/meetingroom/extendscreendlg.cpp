/*
 * Hosts the screen module's video window and the caption strip on the second display. The module's
 * handle is kept here and also published in CGlobal; person info, frames and resizes go through
 * the published one and do nothing while it is null. An atomic flag follows the show and hide
 * events so that other threads can read the visibility.
 */
#include "extendscreendlg.h"

#include "captionfloatbar.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <KOScreenMod2/koscreenmodextscreen.h>

#include <QMouseEvent>

CExtendScreenDlg::CExtendScreenDlg(QWidget* parent)
    : QDialog(parent)
{
    hide();
    m_pSubtitleArea = new DlgV2SubtitleArea(this, false);
    m_pSubtitleArea->SetExtendScreen(true);
}

CExtendScreenDlg::~CExtendScreenDlg()
{
    ReleaseScreenExt();
    delete m_pSubtitleArea;
    m_pSubtitleArea = nullptr;
}

// The strip is raised over the video window whenever it shows.
void CExtendScreenDlg::InitScreenExt()
{
    // Releasing first lets this be called repeatedly without leaving an earlier module window
    // behind.
    ReleaseScreenExt();
    m_hScreenExt = KOScreenExt_Init(this);
    CGlobal::Instance().m_hScreenModExt = m_hScreenExt;
}

void CExtendScreenDlg::ReleaseScreenExt()
{
    CGlobal& global = CGlobal::Instance();
    // The global is cleared only while it still holds this window's handle, so one published by
    // somebody else stays. This comes before the release, so later readers do not pick up a
    // released handle.
    if (global.m_hScreenModExt == m_hScreenExt)
        global.m_hScreenModExt = nullptr;
    KOScreenExt_Release(m_hScreenExt);
    m_hScreenExt = nullptr;
}

void CExtendScreenDlg::HideExtendWnd() { hide(); }

void CExtendScreenDlg::SetPersonInfo(CVideoCtrl* ctrl, const char* userId, bool bSelf, int iRoleType,
                                     const char* name, int iFaceColor)
{
    void* module = CGlobal::Instance().m_hScreenModExt;
    if (!module)
        return;
    QGlobalData* hub = QGlobalData::Instance();
    // The pointers are only compared here, so a stale control is recognised before anything reads
    // from it. The local user's control passes even if the lookup by id returns something else.
    if (ctrl && hub->GetVideoCtrlByUserID(userId ? userId : "") != ctrl && hub->GetMyVideoCtrl() != ctrl)
        return;
    KOScreenExt_SetPersonInfo(module, ctrl, userId, bSelf, iRoleType, name, iFaceColor);
    // A null control still reaches the module above, but has no state to pass on.
    if (!ctrl)
        return;
    if (ctrl->m_bLockLook)
        KOScreenExt_SetLockLook(module, true);
    if (ctrl->m_bAllLook)
        KOScreenExt_SetAllLook(module, true);
    KOScreenExt_SetMute(module, ctrl->IsOpenMic() ? 0 : 1);
    KOScreenExt_Preview(module, ctrl->IsOpenCamera());
}

void CExtendScreenDlg::PlayFrame(std::string, int, void* frame)
{
    if (void* module = CGlobal::Instance().m_hScreenModExt)
        KOScreenExt_PlayFrame(module, frame);
}

void CExtendScreenDlg::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    if (event->type() != QEvent::MouseButtonPress)
        return;
    if (QWidget* room = MeetingController::GetInstance()->GetMeetingRoomWidget())
        room->update();
}

void CExtendScreenDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (void* module = CGlobal::Instance().m_hScreenModExt) {
        // The rectangle is in this window's own coordinates and starts at 0,0.
        QRect whole = rect();
        KOScreenExt_Move(module, &whole, 1);
    }
    if (m_pSubtitleArea)
        m_pSubtitleArea->setGeometry(0, 0, width(), height());
}

void CExtendScreenDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_bShown.store(true);
}

void CExtendScreenDlg::hideEvent(QHideEvent* event)
{
    // Cleared before the base class handles the hide, so other threads stop seeing the window as
    // shown as early as possible.
    m_bShown.store(false);
    QDialog::hideEvent(event);
}
