/*
 * Builds the room's layout windows on demand and passes layout mode changes on to the room through
 * its host. Signals of the global hub, once followed, and direct calls run the same methods. The
 * selection dialog's own signal leads on to the order editor, which is created in the same step,
 * so the editor needs the selection to have been shown first.
 */
#include "roomlayoutdialogs.h"

#include "dlglayoutaddattendee.h"
#include "dlglayoutselection.h"
#include "multidisplayconfigdlg.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>

#include <QCoreApplication>
#include <QDebug>
#include <QWidget>

RoomLayoutDialogs::RoomLayoutDialogs(QWidget* room, std::unique_ptr<RoomLayoutDialogsHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

DlgLayoutSelection* RoomLayoutDialogs::LayoutSelection() const
{
    return m_pDlgLayoutSelection;
}

void RoomLayoutDialogs::FollowHub()
{
    // Call this once: connect adds a further connection each time, so after a second call one
    // signal would run its handler twice.
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::ScreenMod_NotifyCurMode, this, [this](int mode, void*) { OnScreenModeReported(mode); });
    connect(hub, &QGlobalData::sigLayoutSelectionClick, this, &RoomLayoutDialogs::ShowLayoutSelection);
    connect(hub, &QGlobalData::sigSelectPlayScreenMode, this, &RoomLayoutDialogs::OnPlayModeSelected);
}

void RoomLayoutDialogs::EnsureLayoutDialogs()
{
    // The guarded pointer turns null when the dialog is destroyed, so the next call builds and
    // connects a new one. The editor has its own check and is not made again with it.
    if (!m_pDlgLayoutSelection) {
        m_pDlgLayoutSelection = new DlgLayoutSelection(m_room);
        m_pDlgLayoutSelection->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        m_pDlgLayoutSelection->hide();
        connect(m_pDlgLayoutSelection, &DlgLayoutSelection::sendMessageOpenLayout, this, &RoomLayoutDialogs::OpenLayoutEditor);
    }
    if (!m_pDlgLayoutAddAttendee) {
        m_pDlgLayoutAddAttendee = new DlgLayoutAddAttendee(m_room);
        m_pDlgLayoutAddAttendee->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        m_pDlgLayoutAddAttendee->hide();
    }
}

void RoomLayoutDialogs::ShowLayoutSelection()
{
    m_host->HideToolTip();
    EnsureLayoutDialogs();
    // Needs the dialog to exist, so it comes after EnsureLayoutDialogs; on first use the pointer
    // is null until then.
    m_host->AttachPopupToShare(m_pDlgLayoutSelection);
    m_pDlgLayoutSelection->show();
    m_pDlgLayoutSelection->raise();
}

void RoomLayoutDialogs::OpenLayoutEditor(int mode)
{
    qInfo() << "[APP]onDlgLayoutSelectionOpenLayout mode:" << mode;
    // Before the first ShowLayoutSelection there is no editor, and the request ends here with only
    // the log line.
    if (!m_pDlgLayoutAddAttendee)
        return;
    m_pDlgLayoutAddAttendee->show();
    // The editor is kept between openings, so its attendees are filled in again each time.
    m_pDlgLayoutAddAttendee->FillAttendees();
    m_pDlgLayoutAddAttendee->OpenLayout(mode);
}

void RoomLayoutDialogs::OnPlayModeSelected(int mode)
{
    m_host->LayoutModeChanged();
    // Full-screen tiles leave no room for the docked panel.
    if (mode == kFullScreenTilesMode && m_host->DockedPanelShown())
        m_host->PopOutDockedPanel();
}

void RoomLayoutDialogs::OnScreenModeReported(int mode)
{
    // No earlier mode is kept to compare with, so a repeated report of mode 9 repeats the notice
    // while voice activation is on.
    if (mode == kFullScreenTilesMode && CGlobal::Instance().IsOpenVoiceActivate())
        m_host->Notice(QCoreApplication::translate("MeetingRoomDialog", "全屏状态下语音激励失效"));
    // The caption column has no place beside some layouts.
    m_host->LayoutModeChanged();
}

void RoomLayoutDialogs::ShowMultiDisplayConfig()
{
    if (!m_pMultiDisplayConfigDlg)
        m_pMultiDisplayConfigDlg = new MultiDisplayConfigDlg(m_room);
    // Also brings back a dialog the user had minimized, since the same one is reused while it
    // exists.
    m_pMultiDisplayConfigDlg->showNormal();
    m_pMultiDisplayConfigDlg->raise();
    QGlobalFunc::MoveToAppCenter(m_pMultiDisplayConfigDlg);
}
