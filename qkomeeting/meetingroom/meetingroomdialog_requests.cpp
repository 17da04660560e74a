// The host's request to open a device of this client, and what the room's
// requests (roomrequests.cpp) ask of the room.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

} // namespace

// ---- what the requests ask of the room ---------------------------------------------------

void MeetingRoomDialog::RequestsLink::Tip(const QString& text)
{
    m_room.ShowRoomTip(text);
}

void MeetingRoomDialog::RequestsLink::HideToolTip()
{
    m_room.hideToolTip();
}

void MeetingRoomDialog::RequestsLink::AnnounceRequest()
{
    m_room.m_hands->ShowHandUpNotice();
}

void MeetingRoomDialog::RequestsLink::SetHelpRequested(bool requested)
{
    m_room.ui->toolbarWidget->SetHelpRequested(requested);
}

void MeetingRoomDialog::RequestsLink::GroupHelpBroadcast(const stMsgContent* record)
{
    m_room.m_groups->OnHelpBroadcast(record);
}

bool MeetingRoomDialog::RequestsLink::IsRecording() const
{
    return m_room.m_recording->IsRecording();
}

void MeetingRoomDialog::RequestsLink::StartRecording(const QString& text)
{
    m_room.m_recording->StartOrStop(text);
}

void MeetingRoomDialog::RequestsLink::SpeakGranted()
{
    RoomAvToggles::DropApplySpeechQuestion();
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
        me->SetOpenMic(true);
    m_room.ui->toolbarWidget->OpenLocalMic(true);
}
