// The rest of the room's hook-up to its child windows and the hub: the
// full-screen button and Esc, the dual mode, the tool bar shown from a
// share, combo lists answered by their dialogs, the display set changing,
// the quality monitor, the video settings, the board's end questions and
// the more panel's and device pop-ups' remaining entries.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include <komeetingdll/cglobal.h>

#include "devicemenus/popmenudevicelist.h"
#include "quality/dlgqosmonitor.h"
#include "dlgshareothertipbar.h"
#include "dlgsharetipbar.h"
#include "dlgtormsgbox.h"
#include "dualscreensource.h"
#include "extendscreendlg.h"
#include "extendscreenmanager.h"
#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingroomgroupdiscussion.h"
#include "meetingroomgroupdiscussionin.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "quality/recordfloatbar.h"
#include "resizeablewindowwidget.h"
#include "roomsmallbuttons.h"
#include "toolbarmorewidget.h"
#include "velmoraappmanager.h"
#include "videosettingpopwindow.h"

#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

// Needs the form, the frame, the sharing, the groups and the media parts to exist already, since
// it connects to them directly. Run it once per room: the connections without Qt::UniqueConnection
// add up, so a second run would make their handlers answer twice.
void MeetingRoomDialog::InitChildWindowSlotMap()
{
    QGlobalData* hub = QGlobalData::Instance();
    // The frame around the whole list floats it or closes it.
    auto* attendees = qobject_cast<ResizeableWindowWidget*>(ui->widgetAttendee);
    if (attendees) {
        // The method is named as a member pointer because Qt::UniqueConnection does not work with
        // lambdas.
        connect(attendees, &ResizeableWindowWidget::pushClose, this, &MeetingRoomDialog::hideAttendee,
                Qt::UniqueConnection);
        connect(attendees, &ResizeableWindowWidget::floatAttendee, this, &MeetingRoomDialog::floatAttendee,
                Qt::UniqueConnection);
    }
    if (WidgetFullScreenButton* button = m_frame->FullScreenButton())
        connect(button, &WidgetFullScreenButton::sigFullScreen, m_frame, &RoomFrame::OnFullScreenButton,
                Qt::UniqueConnection);
    connect(hub, &QGlobalData::sigForbiddenScrShot, this, &MeetingRoomDialog::OnForbiddenScrShot);
    // The room is the context object of this and the other lambdas, so Qt drops the connection
    // when the room is destroyed and no lambda runs on a dead one.
    connect(hub, &QGlobalData::sigPressKeyEsc, this, [this] {
        // Esc anywhere leaves full screen the way the button does.
        if (m_frame->Window().IsFullScreen() && m_frame->FullScreenButton())
            emit m_frame->FullScreenButton()->sigFullScreen(true);
    });
    // The order matters: the layout and the tags come first, then the full-screen geometry, and
    // the bars last because they are placed by where the room ended up.
    connect(hub, &QGlobalData::sigSwitchDualMode, this, [this](bool dual) {
        qInfo() << "[APP]bDualMode:" << dual;
        LayoutForShareState(false);
        ShowScreenTagForLocalShare();
        if (m_frame->Window().IsFullScreen()) {
            const QRect desktop = QGlobalData::Instance()->GetCurDesktopRect(this);
            // One pixel beyond each edge of the display: a desktop of 1920x1080 at 0,0 gives a
            // room of 1922x1082 at -1,-1.
            setGeometry(desktop.adjusted(-1, -1, 1, 1));
            raise();
        }
        // The watching bar follows the room to its display.
        GetShareOtherTipBar()->Show(true);
        // BarSurroundings() reads the room's position and height, so this has to come after
        // setGeometry().
        changeRecordBarWindowState();
    });
    connect(hub, &QGlobalData::sigSwitchPrimaryAndSecondScreen, this, [this] {
        // Here the watching bar is shown only while somebody else shares, whereas the dual-mode
        // switch above shows it without asking.
        LayoutForShareState(false);
        if (CGlobal::Instance().IsOtherShare()) {
            GetShareOtherTipBar()->Show(true);
            emit QGlobalData::Instance()->sigWBBtnPressHide(true, nullptr);
        }
    });
    // The recording bar goes with the own share's start and end.
    connect(hub, &QGlobalData::sigLocalShareStatusChange, this, &MeetingRoomDialog::changeRecordBarWindowState);
    connect(hub, &QGlobalData::sigShowMeetingRoomToolbar, m_sharing, &RoomSharing::ShowToolBarForShare);
    connect(hub, &QGlobalData::sigMeetingRoomComboxItemClick, this,
            [this](QWidget* popup, QWidget*, QString, int) {
                qInfo() << "[APP]sigMeetingRoomComboxItemClick";
                // The list's own window took the front; its dialog comes back over it.
                const QWidget* group = m_groups->CreationDialog();
                // The test of group before the comparison keeps a null popup from matching a
                // creation dialog that does not exist.
                if (m_media->Settings().IsOwnWindow(popup) || (group && group == popup)) {
                    popup->showNormal();
                    popup->raise();
                }
            });
    connect(hub, &QGlobalData::sigWBBtnPressExit, this, &MeetingRoomDialog::slotWBBtnPressExit);
    connect(hub, &QGlobalData::sigWBBtnEndShare, this, &MeetingRoomDialog::slotWBBtnEndShare);
    connect(hub, &QGlobalData::sigExtendWndClicked, this, &MeetingRoomDialog::slotExtendWndClicked);
    connect(hub, &QGlobalData::sigWBDulScreenChange, this, [] { qInfo() << "[APP]sigWBDulScreenChange"; });
    connect(DualScreenSource::Current(), &DualScreenSource::sgScreenChanged, &m_frame->DisplayMoves(),
            &RoomDisplayMoves::OnDisplaysChanged);
    // The button takes its state from the window, not from the signal, so the two agree however
    // full screen was entered or left.
    connect(ui->windowTitleWidget, &WindowTitleWidget::sigMeetingRoomFullScreen, this, [this] {
        if (m_frame->FullScreenButton())
            m_frame->FullScreenButton()->SetFullScreen(m_frame->Window().IsFullScreen());
    });
    // Connected only if the group window exists at this moment; one made later is not picked up
    // here.
    if (m_groups->Window())
        connect(m_groups->Window(), &MeetingRoomGroupDiscussionIn::sigGroupDiscussTip, this,
                &MeetingRoomDialog::OnSigGroupDiscussTip, Qt::UniqueConnection);
}

// Either ground is enough: the role of host or admin, or a record permission kept by the room's
// requests.
bool MeetingRoomDialog::RecordingLink::MayRecord() const
{
    return CKoSignalHelper::GetInstance().IsHostOrAdmin() || m_room.m_asks->Requests().HasRecordPermission();
}

void MeetingRoomDialog::RecordingLink::Tip(const QString& text)
{
    m_room.m_announce->Tip(text);
}

// The screen-shot ban is worked out again at each change of the recording.
void MeetingRoomDialog::RecordingLink::RecordingChanged()
{
    m_room.ApplyForbidScreenShot();
}

// Collects the geometry at the moment of the call. Nothing is cached, so a caller has to ask again
// after the room, its tool bar or the displays change.
RecordBarSurroundings MeetingRoomDialog::RecordingLink::BarSurroundings() const
{
    RecordBarSurroundings s;
    s.room = m_room.pos();
    s.roomHeight = m_room.height();
    s.toolBarY = m_room.m_toolBar->Place().Top();
    // IfExists() may give null, which counts as not extended. The mode is asked only after
    // dual-screen mode is confirmed.
    ExtendScreenManager* screens = ExtendScreenManager::IfExists();
    s.dualExtended = screens && screens->IsDualScreenMode() &&
                     screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend;
    s.ownShare = QGlobalData::Instance()->IsMySelfShare();
    // shareArea is filled only for an own share, measured on the display of the share's tip bar;
    // otherwise it keeps its default, so check ownShare before using it.
    if (s.ownShare)
        s.shareArea = QGlobalData::Instance()->GetCurAvailableRect(DlgShareTipBar::GetInstance());
    return s;
}

// The question belongs to the board window that asked, or to the room when the signal brings none.
void MeetingRoomDialog::slotWBBtnPressExit(QWidget* pWB)
{
    qInfo() << "[APP]slotWBBtnPressExit";
    m_board.AskToEndShare(pWB ? pWB : this);
}

void MeetingRoomDialog::slotWBBtnEndShare()
{
    qInfo() << "[APP]slotWBBtnEndShare";
    m_board.AskToEndShare(this);
}

// The tip is shown only while nobody shares; during a share it is dropped, not kept for later.
void MeetingRoomDialog::OnSigGroupDiscussTip()
{
    if (ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare))
        m_toolBar->Tips().ShowGroupDiscussTip();
}
