/*
 * Lays out what surrounds the room's video: margins, the tool bar's row, and the full-screen
 * button with the time and sign-in tags in the corner. A resize of the video area places the
 * button first and the tags after it, since their positions are counted leftwards from it. When
 * local sharing starts or stops, the tags may change between children of the video area and
 * windows on the primary display. The geometry and pointer helpers are added after construction,
 * and the accessors that dereference them need that done first.
 */
#include "roomframe.h"

#include "dualscreensource.h"
#include "meetingroommindialog.h"
#include "meetingroomscreentimetag.h"
#include "qglobaldata.h"
#include "roomsmallbuttons.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/sharemanager.h>

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QBoxLayout>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace {

constexpr Qt::WindowFlags kTagChildFlags = Qt::Widget | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
constexpr Qt::WindowFlags kTagWindowFlags = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

// Qt::Widget is zero and the hint flags lie outside this mask, so kTagChildFlags gives false and
// kTagWindowFlags gives true.
bool IsWindowFlagged(const QWidget* w) { return (w->windowFlags() & (Qt::Window | Qt::Dialog)) != 0; }

} // namespace

// With an area 1000 wide, a button of 30, a time tag of 100 and a sign-in tag of 80, the button
// goes to x 958 and the time tag to 848. The sign-in tag goes to 758 while time is counted, else
// to 868, taking the time tag's room.
ScreenTagPlaces ScreenTagPlacesInArea(int areaWidth, int top, int buttonWidth, int timeWidth, int signWidth,
                                      bool timeCounted)
{
    ScreenTagPlaces p;
    p.button = QPoint(areaWidth - buttonWidth - 12, top);
    p.time = QPoint(p.button.x() - timeWidth - 10, top);
    p.sign = QPoint((timeCounted ? p.time.x() : p.button.x()) - signWidth - 10, top);
    return p;
}

// QRect::right() is left + width - 1, so a 1920 wide display at 0 gives 1919. A time tag of 100
// then starts at 1809, and a sign-in tag of 80 at 1719, or at 1829 when no time is counted.
// `button` is left at its default, as no button is placed here.
ScreenTagPlaces ScreenTagPlacesOnDisplay(const QRect& primary, int timeWidth, int signWidth, bool timeCounted)
{
    ScreenTagPlaces p;
    p.time = QPoint(primary.right() - timeWidth - 10, 12);
    p.sign = QPoint((timeCounted ? p.time.x() : primary.right()) - signWidth - 10, 12);
    return p;
}

// Each link is moved out of `links` to one owner, so none may be used from it afterwards. The
// geometry does not exist yet, and until CreateGeometry the two display-move callbacks do nothing.
RoomFrame::RoomFrame(QWidget* room, QLayout* margins, QBoxLayout* column, QWidget* videoArea,
                     MeetingRoomMinDialog* minDialog, RoomFrameLinks links, RoomDisplayMoves::Timing displayTiming)
    : QObject(room), m_room(room), m_margins(margins), m_column(column), m_videoArea(videoArea),
      m_host(std::move(links.frame)),
      m_pMinDialog(minDialog), m_displayMoves(new RoomDisplayMoves(room, *this, displayTiming)),
      m_layouts(new RoomLayoutDialogs(room, std::move(links.layouts))),
      m_moreMenus(new RoomMoreMenus(room, std::move(links.moreMenus)))
{
}

RoomFrame::~RoomFrame()
{
    // The minimised window has no parent, so Qt would not delete it along with the room.
    DeleteMinDialog();
}

void RoomFrame::FitRoomToScreen()
{
    if (m_geometry)
        m_geometry->FitToScreen();
}

void RoomFrame::ShowRoomNormal()
{
    if (m_geometry)
        m_geometry->ShowNormalWindow();
}

void RoomFrame::CreateGeometry(const RoomGeometryWidgets& widgets, std::unique_ptr<RoomGeometryHost> host)
{
    // Only the first call counts. A later one leaves the existing geometry in place, and the host
    // passed with it is destroyed on return.
    if (!m_geometry)
        m_geometry = new RoomGeometry(m_room, *this, widgets, std::move(host));
}

void RoomFrame::CreatePointer(const RoomPointerWidgets& widgets, std::unique_ptr<RoomPointerHost> host)
{
    if (!m_pointer)
        m_pointer = new RoomPointer(m_room, *this, widgets, std::move(host));
}

void RoomFrame::SetMinimumSize(int width, int height)
{
    m_iMinRoomWidth = width;
    m_iMinRoomHeight = height;
}

QRect RoomFrame::RoomScreen() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return QRect();
    // screenNumber gives -1 for a widget on no screen, and its index could also lie past the list
    // just read. Both cases fall back to screen 0, while an empty list has already returned a null
    // rectangle.
    int n = QApplication::desktop()->screenNumber(m_room);
    if (n < 0 || n >= screens.size())
        n = 0;
    return screens.at(n)->geometry();
}

void RoomFrame::SetNormalMargins()
{
    const int m = CGlobal::Instance().IsWin7() ? 0 : 8;
    m_margins->setContentsMargins(m, m, m, m);
}

void RoomFrame::ClearMargins()
{
    m_margins->setContentsMargins(0, 0, 0, 0);
}

QMargins RoomFrame::Margins() const
{
    return m_margins->contentsMargins();
}

void RoomFrame::ReserveToolBarRow(int height)
{
    // Searched from the end, so the last spacer in the column is taken as the tool bar's row. A
    // spacer added after it would be resized instead, and with no spacer nothing happens.
    for (int i = m_column->count() - 1; i >= 0; --i) {
        if (QSpacerItem* row = m_column->itemAt(i)->spacerItem()) {
            row->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
            // A spacer's new size takes effect only once its layout is invalidated.
            m_column->invalidate();
            return;
        }
    }
}

void RoomFrame::DeleteMinDialog()
{
    delete m_pMinDialog;
    // Cleared so that a second call, such as the destructor's after an earlier delete, does
    // nothing.
    m_pMinDialog = nullptr;
}

bool RoomFrame::RestoreAllowed(int shareStatus, bool needShowMainUi, bool otherShareBoard, bool dualScreen,
                               bool shareCodeJoin)
{
    // In dual-screen mode only the share-code join matters: a restore is allowed even during a
    // share or with a whiteboard shown. On one display, `needShowMainUi` lifts the ban of the
    // client's own share but not that of another's whiteboard.
    if (dualScreen)
        return !shareCodeJoin;
    if (shareStatus != ShareManager::NoShare && !needShowMainUi)
        return false;
    return !otherShareBoard;
}

void RoomFrame::CreateScreenTags()
{
    // The button and the time tag are made together, so a non-null button also proves the time tag
    // exists. ShowTagsInArea relies on this when it checks the button alone.
    if (m_pWidgetFullScreenButton)
        return;
    m_pWidgetFullScreenButton = new WidgetFullScreenButton(m_videoArea);
    m_pScreenTimeTag = new MeetingRoomScreenTimeTag(m_videoArea);
    m_pScreenTimeTag->setWindowFlags(kTagChildFlags);
    m_pScreenTimeTag->setAttribute(Qt::WA_TranslucentBackground);
    m_pScreenTimeTag->hide();
    // Positions are computed from the tags' widths, so a width change of either tag has to lay
    // them out again.
    connect(m_pScreenTimeTag, &MeetingRoomScreenTimeTag::sigScreenTimeTagWidthChange, this, &RoomFrame::LayOutTags);
    connect(QGlobalData::Instance(), &QGlobalData::sigSignInTagWidthChange, this, &RoomFrame::LayOutTags);
    connect(QGlobalData::Instance(), &QGlobalData::sigLocalShareStatusChange, this,
            &RoomFrame::ShowTagsForLocalShare);
    m_pScreenTimeTag->move(20, 12);
    // A meeting time that started before this room counts on its new tag.
    if (QGlobalData::Instance()->m_bTimingStarted)
        emit QGlobalData::Instance()->sigMeetingTimeStart();
    m_videoArea->installEventFilter(this);
}

bool RoomFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_videoArea && event->type() == QEvent::Resize)
        PlaceFullScreenButton();
    // The resize is passed on rather than consumed, so the video area still handles it itself.
    return QObject::eventFilter(watched, event);
}

bool RoomFrame::IsMeetingTimeCounted() const
{
    return m_pScreenTimeTag && m_pScreenTimeTag->IsTimerRunning();
}

int RoomFrame::TagTop() const
{
    const int title = m_host->ShownTitleBarHeight();
    // With a title bar of 40 shown in full screen the result is 52; outside full screen the height
    // is ignored and it stays 12.
    if (m_window.IsFullScreen() && title > 0)
        return 12 + title;
    return 12;
}

void RoomFrame::LayOutTags()
{
    if (QGlobalData::Instance()->IsMySelfShare())
        ShowTagsForLocalShare();
    else
        ShowTagsInArea();
}

void RoomFrame::PlaceFullScreenButton()
{
    if (!m_pWidgetFullScreenButton)
        return;
    // The button moves before the tip bar is placed, because that bar stands under it.
    m_pWidgetFullScreenButton->move(m_videoArea->width() - m_pWidgetFullScreenButton->width() - 12, TagTop());
    m_host->PlaceOtherTipBar();
    m_pWidgetFullScreenButton->showNormal();
    m_pWidgetFullScreenButton->raise();
    LayOutTags();
}

void RoomFrame::ShowTagsInArea()
{
    if (!m_pWidgetFullScreenButton)
        return;
    // A hidden time tag stays hidden here; only one already visible is brought to the front.
    if (m_pScreenTimeTag->isVisible()) {
        m_pScreenTimeTag->showNormal();
        m_pScreenTimeTag->raise();
    }
    QWidget* sign = m_host->SignInTag();
    const bool checkInIdle = QGlobalData::Instance()->m_bStartCheckIn;
    qInfo() << "[APP]MeetingRoomDialog::ShowScreenTag, QGlobalData::Instance().m_bStartCheckIn:" << checkInIdle;
    // When the flag is true a hidden sign-in tag is left hidden, whatever the local's name
    // suggests.
    if (sign && !checkInIdle) {
        sign->showNormal();
        sign->raise();
    }
    // A tag already shown stays in front of the video whatever the flag.
    if (sign && sign->isVisible()) {
        sign->showNormal();
        sign->raise();
    }
    const ScreenTagPlaces p = ScreenTagPlacesInArea(m_videoArea->width(), TagTop(), m_pWidgetFullScreenButton->width(),
                                                    m_pScreenTimeTag->width(), sign ? sign->width() : 0,
                                                    IsMeetingTimeCounted());
    m_pScreenTimeTag->move(p.time);
    if (sign)
        sign->move(p.sign);
}

// Works in a fixed order: choose the window style, place the tags, then show them. The style comes
// first because a window is moved in screen coordinates and a child in those of its parent. The
// path for the video area calls ShowTagsInArea directly, since LayOutTags would lead back here
// during a share.
void RoomFrame::ShowTagsForLocalShare()
{
    if (!m_pScreenTimeTag)
        return;
    qInfo() << "[APP]ShowScreenTagForLocalShare";
    QWidget* sign = m_host->SignInTag();
    // The sign-in tag's flags decide; without it, the time tag's.
    QWidget* leader = sign ? sign : static_cast<QWidget*>(m_pScreenTimeTag);
    const bool selfShare = QGlobalData::Instance()->IsMySelfShare();
    // In dual mode the room stays in sight on its own display.
    const bool dualScreen = DualScreenSource::Current()->IsDualScreenMode();
    if (selfShare)
        qInfo() << "[APP]ShowScreenTagForLocalShare IsSelfShare==true, DoubleScreenMode:" << dualScreen;
    bool popup = false;
    bool changed = false;
    // Qt hides a widget when its window flags change, so the tags must be shown again at the end.
    // Flags are therefore set only when the style really differs, and for both tags together so
    // that one can stand for the other.
    auto setFlags = [this, sign](Qt::WindowFlags flags) {
        m_pScreenTimeTag->setWindowFlags(flags);
        if (sign)
            sign->setWindowFlags(flags);
    };
    if (selfShare && !dualScreen) {
        popup = true;
        if (!IsWindowFlagged(leader)) {
            setFlags(kTagWindowFlags);
            changed = true;
        }
    } else if (IsWindowFlagged(leader)) {
        setFlags(kTagChildFlags);
        changed = true;
    }
    qInfo() << "[APP]ShowScreenTagForLocalShare, bTagPopup:" << popup << ",bChangeStyle:" << changed;
    const bool counted = IsMeetingTimeCounted();
    if (popup) {
        QScreen* primary = QGuiApplication::primaryScreen();
        const ScreenTagPlaces p = ScreenTagPlacesOnDisplay(primary ? primary->geometry() : QRect(), m_pScreenTimeTag->width(),
                                                           sign ? sign->width() : 0, counted);
        m_pScreenTimeTag->move(p.time);
        if (sign)
            sign->move(p.sign);
    } else {
        ShowTagsInArea();
    }
    // The time tag returns only while time is counted. ShowTagsInArea cannot bring it back after a
    // style change, as it skips a hidden time tag.
    if (counted) {
        m_pScreenTimeTag->showNormal();
        m_pScreenTimeTag->raise();
    }
    if (sign && !QGlobalData::Instance()->m_bStartCheckIn) {
        sign->showNormal();
        sign->raise();
    }
}

void RoomFrame::OnFullScreenButton()
{
    if (m_window.IsMaximized() && m_pWidgetFullScreenButton)
        m_pWidgetFullScreenButton->move(m_pWidgetFullScreenButton->pos() + QPoint(0, 30));
    m_host->ToggleFullScreen();
    // The state is read after the toggle, so the button shows what the room really is, even if the
    // host did not change it.
    if (m_pWidgetFullScreenButton)
        m_pWidgetFullScreenButton->SetFullScreen(m_window.IsFullScreen());
}
