// The room's side of the captions (roomcaptions.cpp): the strip over the
// video area, and the room's size and panels as the caption column asks.
#include "meetingroomdialog.h"

#include "attendeevideolayout.h"
#include "captionfloatbar.h"
#include "meetingroomdialog_form.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QMutexLocker>

namespace {

constexpr int kCaptionSideWidth = 319;

} // namespace

class MeetingRoomDialog::CaptionsLink final : public RoomCaptionsHost {
public:
    explicit CaptionsLink(MeetingRoomDialog& room) : m_room(room) {}
    bool RoomFixed() const override { return m_room.IsMaximizedState() || m_room.m_window.IsFullScreen(); }
    int ScreenMode() const override
    {
        CGlobal& g = CGlobal::Instance();
        QMutexLocker lock(&g.m_mutexScreenMod);
        return g.m_hScreenMod ? KOScreen_GetCurMode(g.m_hScreenMod) : 1;
    }
    void ClosePanelsForColumn() override
    {
        m_room.m_peopleArea->SidePanels().ForgetTabs();
        m_room.ui->WidgetAttendeeAndChat->hide();
    }
    void WidenRoomForColumn(bool widen) override
    {
        if (widen) {
            const QRect r = RoomRectForCaptionPanel(m_room.geometry(),
                                                    QGlobalData::Instance()->GetCurAvailableRect(&m_room), true);
            m_room.setMinimumWidth(kCaptionSideWidth + m_room.MinRoomWidth());
            m_room.setGeometry(r);
            return;
        }
        m_room.setMinimumWidth(m_room.MinRoomWidth());
        m_room.setGeometry(RoomRectForCaptionPanel(m_room.geometry(), QRect(), false));
    }
    bool LocalMicOpen() const override { return m_room.ui->toolbarWidget->IsMicOpen(); }
    DlgV2SubtitleArea* CaptionStrip() const override { return m_room.CaptionStrip(); }
    void CreateCaptionStrip() override { m_room.ui->widgetAttendeeVideoLayout->CreateSubtitleArea(); }
    bool TranslationRight() const override { return CKoSignalHelper::GetInstance().IsMeetingTranslationRight(); }
    void ResizeRoomForSideWnd(bool show) override { m_room.ResizeRoomForSideWnd(show, true); }

private:
    MeetingRoomDialog& m_room;
};

ToolBarWidget* MeetingRoomDialog::GetToolBar() const { return ui ? ui->toolbarWidget : nullptr; }

DlgV2SubtitleArea* MeetingRoomDialog::CaptionStrip() const
{
    return ui && ui->widgetAttendeeVideoLayout ? ui->widgetAttendeeVideoLayout->SubtitleArea() : nullptr;
}

void MeetingRoomDialog::InitCaptionStrip()
{
    m_captions = new RoomCaptions(this, std::make_unique<CaptionsLink>(*this),
                                  {ui->frameAttendeeAndChat, ui->WidgetAttendeeAndChat, ui->widgetMeetingRoom});
}
