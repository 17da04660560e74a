// Annotation over a share joined to the room (roomannotation.cpp).
#include "meetingroomdialog.h"
#include "meetingroomdialog_links.h"

#include "toolbarwidget.h"

// Passes annotation requests on a share to the sharing side's Annotation(), which holds the state
// and does the work. Commands go from the dialog through m_sharing, so m_sharing must exist before
// any of them is called. AnnotationLink is the way back, through which the annotation code reaches
// the room's tool bar.
void MeetingRoomDialog::StartupBoardNote() { m_sharing->Annotation().StartupBoardNote(); }

void MeetingRoomDialog::OnClickOpenComments() { m_sharing->Annotation().OnClickOpenComments(); }

void MeetingRoomDialog::OnClickOpenComments2() { m_sharing->Annotation().OnClickOpenComments2(); }

void MeetingRoomDialog::OnApplyShareComments() { m_sharing->Annotation().OnApplyShareComments(); }

void MeetingRoomDialog::OnSysCreateComments(QString strJson) { m_sharing->Annotation().OnSysCreateComments(strJson); }

void MeetingRoomDialog::KeepNoteBoardPos() { m_sharing->Annotation().KeepNoteBoardPos(); }

void MeetingRoomDialog::slKeepNotePosTmr() { m_sharing->Annotation().slKeepNotePosTmr(); }

// The target has another name, OnScreenSharePosChanged, so a search for this slot's name alone
// misses it.
void MeetingRoomDialog::OnSharePosChanged() { m_sharing->Annotation().OnScreenSharePosChanged(); }

void MeetingRoomDialog::OnCommentRightChanged(CVideoCtrl* participant, bool enable)
{
    m_sharing->Annotation().OnCommentRightChanged(participant, enable);
}

const QWidget* MeetingRoomDialog::AnnotationLink::ToolBar() const
{
    return m_room.GetToolBar();
}
