// The room's side of the captions (roomcaptions.cpp): the strip over the
// video area, and the room's size and panels as the caption column asks.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "meetingroomdialog_links.h"

#include "attendeevideolayout.h"
#include "captionfloatbar.h"
#include "meetingroomdialog_form.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QMutexLocker>

// Joins the caption code to the room's window. CaptionsLink is the way in: the captions ask it for
// the room's state and have it resize the room, close the side panels or create the strip. The
// dialog's own methods at the end go the other way, passing messages and panel requests to
// m_captions. The strip lives in the form's video area, so the form must be built before it is
// created.
bool MeetingRoomDialog::CaptionsLink::RoomFixed() const
{
    return m_room.IsMaximizedState() || m_room.m_frame->Window().IsFullScreen();
}

int MeetingRoomDialog::CaptionsLink::ScreenMode() const
{
    CGlobal& g = CGlobal::Instance();
    // The handle is shared, so the lock covers both the null test and the call; without it the
    // handle could be released between the two. With no handle the answer is 1.
    QMutexLocker lock(&g.m_mutexScreenMod);
    return g.m_hScreenMod ? KOScreen_GetCurMode(g.m_hScreenMod) : 1;
}

void MeetingRoomDialog::CaptionsLink::ClosePanelsForColumn()
{
    // The tabs are forgotten before the area is hidden, so no tab stays marked as open in a panel
    // that can't be seen.
    m_room.m_peopleArea->SidePanels().ForgetTabs();
    m_room.ui->WidgetAttendeeAndChat->hide();
}

void MeetingRoomDialog::CaptionsLink::WidenRoomForColumn(bool widen)
{
    if (widen) {
        // Worked out before the minimum width is raised: Qt enlarges a window narrower than its
        // new minimum at once, and geometry() would then already include the growth.
        const QRect r = RoomCaptions::RoomRectForPanel(m_room.geometry(),
                                                       QGlobalData::Instance()->GetCurAvailableRect(&m_room), true);
        m_room.setMinimumWidth(RoomCaptions::kPanelWidth + m_room.m_frame->MinWidth());
        m_room.setGeometry(r);
        return;
    }
    // The minimum must drop before the room shrinks. If the panel took 300 and MinWidth() were
    // 1000, the old minimum would be 1300, and Qt would hold a 1000 wide geometry at 1300.
    m_room.setMinimumWidth(m_room.m_frame->MinWidth());
    m_room.setGeometry(RoomCaptions::RoomRectForPanel(m_room.geometry(), QRect(), false));
}

// Reads the state shown in the tool bar, not the audio device.
bool MeetingRoomDialog::CaptionsLink::LocalMicOpen() const { return m_room.m_toolBar->Devices().MicShownOpen(); }

DlgV2SubtitleArea* MeetingRoomDialog::CaptionsLink::CaptionStrip() const
{
    const Form* ui = m_room.ui;
    // Null while the form or its video area is absent, so callers must test the result.
    // CreateCaptionStrip has no such test and needs both.
    return ui && ui->widgetAttendeeVideoLayout ? ui->widgetAttendeeVideoLayout->SubtitleArea() : nullptr;
}

void MeetingRoomDialog::CaptionsLink::CreateCaptionStrip() { m_room.ui->widgetAttendeeVideoLayout->CreateSubtitleArea(); }

bool MeetingRoomDialog::CaptionsLink::TranslationRight() const
{
    return CKoSignalHelper::GetInstance().IsMeetingTranslationRight();
}

// Null without a form; AnnotationLink::ToolBar hands this null on.
ToolBarWidget* MeetingRoomDialog::GetToolBar() const { return ui ? ui->toolbarWidget : nullptr; }

void MeetingRoomDialog::OnCustomerMessageBroadcast(const stMsgContent* record)
{
    m_captions->OnCustomerMessageBroadcast(record);
}

void MeetingRoomDialog::OnSubtitleSentence(const char16_t* text, int key) { m_captions->OnSubtitleSentence(text, key); }

void MeetingRoomDialog::ShowCaptionPanel(bool show, bool /*unused*/) { m_captions->ShowPanel(show); }

void MeetingRoomDialog::UpdateCaptionPanel() { m_captions->UpdatePanel(); }

void MeetingRoomDialog::InitSideWidgets() { m_captions->InitSideWidgets(); }

void MeetingRoomDialog::ShowSideWnd() { m_captions->ShowSideWnd(); }

void MeetingRoomDialog::HideSideWnd(bool force) { m_captions->HideSideWnd(force); }

bool MeetingRoomDialog::IsSideWndActive() const { return m_captions->IsSideWndActive(); }

bool MeetingRoomDialog::IsAISummaryVisible() const { return m_captions->IsAISummaryVisible(); }
