/*
 * Forwards requests from the room's other concerns to the tool bar widget, so that callers work
 * against five narrow interfaces rather than the widget. One object implements all five, and its
 * accessors return that same object under a different type. It keeps no state besides the bar
 * pointer, so queries read the widget's current state. The bar is not deleted here and must be
 * valid for as long as these methods are called.
 */
#include "roomtoolbar.h"

#include "toolbarwidget.h"

RoomToolBar::RoomToolBar(ToolBarWidget* bar, Tiles tiles)
    : m_bar(bar)
{
    m_bar->SetTipKeepOut(std::move(tiles));
}

void RoomToolBar::ShowMicOpen(bool open) { m_bar->OpenLocalMic(open); }
void RoomToolBar::ShowSpeakerOpen(bool open) { m_bar->OpenLocalSpeaker(open); }
bool RoomToolBar::MicShownOpen() const { return m_bar->IsMicOpen(); }
bool RoomToolBar::SpeakerShownOpen() const { return m_bar->IsSpeakerOpen(); }

// Any value besides 0 and 1 lands on the camera, so a new device number needs a branch of its own
// both here and in SetDevicePresent.
void RoomToolBar::ResetDeviceArrow(int device)
{
    if (device == 0)
        m_bar->ResetMicArrow();
    else if (device == 1)
        m_bar->ResetSpeakerArrow();
    else
        m_bar->ResetCameraArrow();
}

void RoomToolBar::SetDevicePresent(int device, bool present)
{
    if (device == 0)
        m_bar->SetMicPresent(present);
    else if (device == 1)
        m_bar->SetSpeakerPresent(present);
    else
        m_bar->SetCameraPresent(present);
}

void RoomToolBar::HideAllTips() { m_bar->HideAllTips(); }
void RoomToolBar::ShowDiscussHelpTip() { m_bar->ShowDiscussHelpTip(); }
void RoomToolBar::ShowGroupDiscussTip() { m_bar->ShowGroupDiscussTip(); }
void RoomToolBar::SetHelpRequested(bool pending) { m_bar->SetHelpRequested(pending); }
void RoomToolBar::PlaceInviteTip() { m_bar->showInvateTip(false); }
void RoomToolBar::UncheckInvite() { m_bar->UncheckInvite(); }
void RoomToolBar::LayOutInviteButton() { m_bar->UpdateInviteButtonLayout(); }

void RoomToolBar::SetShareStatus(bool sharing) { m_bar->OnToolbarShareStatus(sharing); }
void RoomToolBar::ResetShareButton() { m_bar->ResetShareButton(); }
void RoomToolBar::SetShareAgreed(bool granted) { m_bar->SetShareApplyFlag(granted); }
void RoomToolBar::UncheckShare() { m_bar->UncheckShare(); }
void RoomToolBar::StopOwnShare() { m_bar->StopOwnShare(); }

void RoomToolBar::SetPanelChecks(bool attendee, bool chat)
{
    m_bar->SetAttendeeChecked(attendee);
    m_bar->SetChatChecked(chat);
}

// Emits the bar's own signal from outside, so its listeners run while no button is touched by this
// call.
void RoomToolBar::AttendeeUnchecked() { emit m_bar->sigAttendeeButtonCheck(false); }
void RoomToolBar::UpdateAttendeeCount() { m_bar->UpdateAttendeeCount(); }
void RoomToolBar::SetInGroupDiscussion(bool inGroup) { m_bar->SetInGroupDiscussion(inGroup); }
void RoomToolBar::UncheckMore() { m_bar->UncheckMore(); }

// isVisible() is also false while an ancestor is hidden, whereas isHidden() reports only the bar's
// own hiding; the two are not opposites.
bool RoomToolBar::Shown() const { return m_bar->isVisible(); }
bool RoomToolBar::Hidden() const { return m_bar->isHidden(); }
void RoomToolBar::SetShown(bool shown) { m_bar->setVisible(shown); }
void RoomToolBar::AskToShow() { emit m_bar->sigShowToolbar(); }
int RoomToolBar::Top() const { return m_bar->y(); }

// mapTo needs `in` to be an ancestor of the bar.
QPoint RoomToolBar::AttendeeButtonAt(const QWidget* in) const
{
    return m_bar->mapTo(in, QPoint(m_bar->GetAttendeeButtonX(), 0));
}

// Stays in the bar's coordinates: left edge 400 and width 60 give 430. Without the button the left
// edge is returned.
int RoomToolBar::AttendeeButtonMiddleX() const
{
    const QWidget* people = m_bar->Button("toolButtonAttendee");
    return m_bar->GetAttendeeButtonX() + (people ? people->width() / 2 : 0);
}

int RoomToolBar::Width() const { return m_bar->width(); }
QWidget* RoomToolBar::Widget() const { return m_bar; }
