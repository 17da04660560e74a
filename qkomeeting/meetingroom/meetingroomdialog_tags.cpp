// The room's side of its frame (roomframe.cpp): the sign-in tag given to
// the video area, the corner overlays' and layout dialogs' entries, and what
// the frame asks of the room.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "attendeevideolayout.h"
#include "windowtitlewidget.h"

void MeetingRoomDialog::UpdateFullScreenButtonPos()
{
    m_frame->PlaceFullScreenButton();
}

void MeetingRoomDialog::ShowScreenTag()
{
    m_frame->ShowTagsInArea();
}

void MeetingRoomDialog::ShowScreenTagForLocalShare()
{
    m_frame->ShowTagsForLocalShare();
}

// ---- the layout dialogs' entries ----

// The custom-order editor, opened by the layout dialog with a mode.
void MeetingRoomDialog::onDlgLayoutSelectionOpenLayout(int mode)
{
    m_frame->Layouts().OpenLayoutEditor(mode);
}

void MeetingRoomDialog::slotDoubleScreenModeClicked()
{
    m_frame->Layouts().ShowMultiDisplayConfig();
}

void MeetingRoomDialog::onScreenCurMode(int mode, void*)
{
    m_frame->Layouts().OnScreenModeReported(mode);
}

void MeetingRoomDialog::onLayoutSelectionClicked()
{
    m_frame->Layouts().ShowLayoutSelection();
}

void MeetingRoomDialog::onSelectPlayScreenMode(int mode)
{
    m_frame->Layouts().OnPlayModeSelected(mode);
}

// ---- what the frame asks of the room ----

QWidget* MeetingRoomDialog::FrameLink::SignInTag() const
{
    return m_room.m_checkIn ? m_room.m_checkIn->Tag() : nullptr;
}

int MeetingRoomDialog::FrameLink::ShownTitleBarHeight() const
{
    const QWidget* title = m_room.ui->windowTitleWidget;
    return title && title->isVisible() ? title->height() : 0;
}

void MeetingRoomDialog::FrameLink::PlaceOtherTipBar()
{
    m_room.m_sharing->Bars().PlaceOtherTipBar();
}

void MeetingRoomDialog::FrameLink::ToggleFullScreen()
{
    m_room.on_pushButtonFullScreen_clicked();
}
