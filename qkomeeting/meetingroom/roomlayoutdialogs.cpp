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
    return m_selection;
}

void RoomLayoutDialogs::FollowHub()
{
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::ScreenMod_NotifyCurMode, this, [this](int mode, void*) { OnScreenModeReported(mode); });
    connect(hub, &QGlobalData::sigLayoutSelectionClick, this, &RoomLayoutDialogs::ShowLayoutSelection);
    connect(hub, &QGlobalData::sigSelectPlayScreenMode, this, &RoomLayoutDialogs::OnPlayModeSelected);
}

void RoomLayoutDialogs::EnsureLayoutDialogs()
{
    if (!m_selection) {
        m_selection = new DlgLayoutSelection(m_room);
        m_selection->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        m_selection->hide();
        connect(m_selection, &DlgLayoutSelection::sendMessageOpenLayout, this, &RoomLayoutDialogs::OpenLayoutEditor);
    }
    if (!m_editor) {
        m_editor = new DlgLayoutAddAttendee(m_room);
        m_editor->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        m_editor->hide();
    }
}

void RoomLayoutDialogs::ShowLayoutSelection()
{
    m_host->HideToolTip();
    EnsureLayoutDialogs();
    m_host->AttachPopupToShare(m_selection);
    m_selection->show();
    m_selection->raise();
}

void RoomLayoutDialogs::OpenLayoutEditor(int mode)
{
    qInfo() << "[APP]onDlgLayoutSelectionOpenLayout mode:" << mode;
    if (!m_editor)
        return;
    m_editor->show();
    m_editor->FillAttendees();
    m_editor->OpenLayout(mode);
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
    if (mode == kFullScreenTilesMode && CGlobal::Instance().IsOpenVoiceActivate())
        m_host->Notice(QCoreApplication::translate("MeetingRoomDialog", "全屏状态下语音激励失效"));
    // The caption column has no place beside some layouts.
    m_host->LayoutModeChanged();
}

void RoomLayoutDialogs::ShowMultiDisplayConfig()
{
    if (!m_multiDisplay)
        m_multiDisplay = new MultiDisplayConfigDlg(m_room);
    m_multiDisplay->showNormal();
    m_multiDisplay->raise();
    QGlobalFunc::MoveToAppCenter(m_multiDisplay);
}
