// The room's slot map towards the hub, and the slots the tool bar, title
// bar and child windows reach.
#include "meetingroomdialog.h"
#include "roomwords.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "extendscreenmanager.h"
#include "qglobaldata.h"
#include "sharedesktopscreenframe.h"
#include "toast.h"
#include "toolbarwidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>

QRect ToolPopupRect(const QPoint& toolBar, const QPoint& content, int ixPos, int width, int height, bool win7)
{
    const int margin = win7 ? 0 : 8;
    int x = ixPos + toolBar.x() + (win7 ? 16 : 24) - width / 2;
    if (x < content.x() - margin)
        x = content.x() - margin;
    const int y = toolBar.y() + margin - height;
    return QRect(x, y, width, height);
}

// The place of a device pop-up over the tool bar's button at `ixPos`.
QRect MeetingRoomDialog::GetToolPopupRect(int ixPos, int width, int height) const
{
    return ToolPopupRect(ui->toolbarWidget->mapToGlobal(QPoint(0, 0)), ui->widgetMeetingRoom->mapToGlobal(QPoint(0, 0)),
                         ixPos, width, height, false);
}

// The child windows (only the share frame so far), then the hub's connections.
void MeetingRoomDialog::InitChildDlg()
{
    m_frame->CreateScreenTags();
    if (m_sharing->Share().Frame())
        return;
    m_sharing->MakeWindows(m_peopleArea->ChatView());
    m_media->Devices().FollowShareToolBar();
    connect(&m_board, &RoomBoardBridge::sigShowAnnotationAuth, &m_sharing->Annotation(),
            &RoomAnnotation::ShowAuthDialog);
}

void MeetingRoomDialog::InitMeetingRoomSlotMap()
{
    QGlobalData* hub = QGlobalData::Instance();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this, hub](Qt::ApplicationState state) {
        qInfo() << "applicationStateChanged, state:" << state;
        // On the second display's desktop the room comes up with the client.
        if (state == Qt::ApplicationActive) {
            ExtendScreenManager* screens = ExtendScreenManager::IfExists();
            if (screens && screens->IsOnExtendScreen(this))
                raise();
        }
        if (state == Qt::ApplicationInactive)
            emit hub->sigMeetingRoomComboxPopupHide();
    });
    InitTitleBarSlotMap();
    InitChildWindowSlotMap();
    connect(hub, &QGlobalData::sigClickAttendeeCamera, this, &MeetingRoomDialog::slotClickAttendeeCamera);
    connect(hub, &QGlobalData::sigClickAttendeeMic, this, &MeetingRoomDialog::slotClickAttendeeMic);
    connect(hub, &QGlobalData::sigRaiseMeetingRoom, this, [this] {
        if (m_frame->Window().IsFullScreen())
            return;
        showNormal();
        raise();
        setFocus();
    });
    connect(hub, &QGlobalData::sigExitMeeting, this, [this] {
        qInfo() << "QGlobalData::sigExitMeeting";
        m_passage->SetExitNotice(Tr("纷鹭已退出，您已退出会议"));
        on_ExitMeeting(EXIT_CODE_LEAVE);
    });
    connect(hub, &QGlobalData::sigKoChatUnJoinListUpdate, this, [this, hub] {
        if (CGlobal::m_startType != 0)
            ui->pushButtonNotMute->setText(Tr("未入会(%1人)").arg(hub->GetKoChatUnJoinCount()));
    });
    m_frame->Layouts().FollowHub();
    connect(hub, &QGlobalData::sigToolbarClickHelp, this, &MeetingRoomDialog::slotToolbarHelpClicked);
}

// ---- what the layout dialogs ask of the room ----

void MeetingRoomDialog::LayoutDialogsLink::HideToolTip()
{
    m_room.hideToolTip();
}

void MeetingRoomDialog::LayoutDialogsLink::AttachPopupToShare(QWidget* popup)
{
    m_room.AttachPopupToShare(popup);
}

void MeetingRoomDialog::LayoutDialogsLink::LayoutModeChanged()
{
    // The hub may still speak while the room's form is going.
    if (!m_room.ui)
        return;
    m_room.UpdateCaptionPanel();
}

bool MeetingRoomDialog::LayoutDialogsLink::DockedPanelShown() const
{
    return m_room.ui && m_room.ui->frameAttendeeAndChat->isVisible();
}

void MeetingRoomDialog::LayoutDialogsLink::PopOutDockedPanel()
{
    if (!m_room.ui)
        return;
    m_room.onPushButtonPopupClicked(false);
}

void MeetingRoomDialog::LayoutDialogsLink::Notice(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}
