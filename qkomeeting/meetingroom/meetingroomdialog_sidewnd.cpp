// The room's size for the side column (captions and AI summary, made by
// roomcaptions.cpp) and the meeting-lock icons beside the attendee panel's
// titles.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "dlgaisummary.h"
#include "extendscreenmanager.h"
#include "meetingroomsidewnd.h"

#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <QBoxLayout>
#include <QDebug>
#include <QFontMetrics>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kSideWndWidth = 319;

} // namespace

void MeetingRoomDialog::InitSubtitleSlotMap()
{
    if (!m_passage->FirstTime(RoomPassage::Once::SubtitleSlots))
        return;
    m_peopleArea->SidePanels().CreateLockIcons();

    // Queued onto the UI thread: the lock report may come from the middle layer.
    connect(SDKSignal::GetInstance(), &SDKSignal::sigMeetingLock, this, [this](bool bLock) {
        qDebug() << "sigMeetingLock， bLock:" << bLock;
        UpdateMeetingLockIcon();
    });
    connect(QGlobalData::Instance(), &QGlobalData::sigReJoinMeetingFinish, this, [] {
        emit SDKSignal::GetInstance()->sigMeetingLock(CKoSignalHelper::GetInstance().IsMeetingLock());
    });
}

void MeetingRoomDialog::ResizeRoomForSideWnd(bool show, bool resize)
{
    m_frame->Geometry().ResizeForSideWindow(show, resize);
}
