// The room's side of the assistant captions: the strip over the video area
// and what the floating bar asks of the room.
#include "meetingroomdialog.h"

#include "attendeevideolayout.h"
#include "captionfloatbar.h"
#include "meetingroomdialog_form.h"
#include "qglobaldata.h"

#include <komeetingdll/kosignalhelper.h>

ToolBarWidget* MeetingRoomDialog::GetToolBar() const { return ui ? ui->toolbarWidget : nullptr; }

DlgV2SubtitleArea* MeetingRoomDialog::CaptionStrip() const
{
    return ui && ui->widgetAttendeeVideoLayout ? ui->widgetAttendeeVideoLayout->SubtitleArea() : nullptr;
}

void MeetingRoomDialog::InitCaptionStrip()
{
    // Only a meeting with the translation right has assistant captions. The
    // video area makes its strip when the right is known at its start; the
    // right usually comes with the join, so the strip is made when they open.
    connect(QGlobalData::Instance(), &QGlobalData::sigOpenV2Subtitle, this, [this](bool open, bool tip) {
        if (!open || CaptionStrip() || !CKoSignalHelper::GetInstance().IsMeetingTranslationRight())
            return;
        ui->widgetAttendeeVideoLayout->CreateSubtitleArea();
        // Made while the switch is being sent: its own connection misses it.
        if (DlgV2SubtitleArea* strip = CaptionStrip())
            strip->OnOpenV2Subtitle(open, tip);
    });
}
