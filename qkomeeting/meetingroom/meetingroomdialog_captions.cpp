// The room's side of the assistant captions: the strip over the video area
// and what the floating bar asks of the room.
#include "meetingroomdialog.h"

#include "attendeevideolayout.h"
#include "captionfloatbar.h"
#include "captionstrip.h"
#include "meetingroomdialog_form.h"
#include "qglobaldata.h"

#include <komeetingdll/kosignalhelper.h>

ToolBarWidget* MeetingRoomDialog::GetToolBar() const { return ui ? ui->toolbarWidget : nullptr; }

DlgV2SubtitleArea* MeetingRoomDialog::CaptionStrip() const
{
    return m_pCaptionStripHost ? m_pCaptionStripHost->Strip() : nullptr;
}

void MeetingRoomDialog::CreateCaptionStrip()
{
    if (m_pCaptionStripHost || !ui || !ui->widgetAttendeeVideoLayout)
        return;
    m_pCaptionStripHost = new CaptionStripHost(ui->widgetAttendeeVideoLayout, this);
}

void MeetingRoomDialog::InitCaptionStrip()
{
    // Only a meeting with the translation right has assistant captions; the
    // right is known once joined, so the strip is made when they open.
    if (CKoSignalHelper::GetInstance().IsMeetingTranslationRight())
        CreateCaptionStrip();
    connect(QGlobalData::Instance(), &QGlobalData::sigOpenV2Subtitle, this, [this](bool open, bool tip) {
        if (!open || m_pCaptionStripHost || !CKoSignalHelper::GetInstance().IsMeetingTranslationRight())
            return;
        CreateCaptionStrip();
        // Made while the switch is being sent: its own connection misses it.
        if (DlgV2SubtitleArea* strip = CaptionStrip())
            strip->OnOpenV2Subtitle(open, tip);
    });
}
