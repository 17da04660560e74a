// The overlays in the video area's top-right corner: the full-screen
// button, the meeting-time tag and the sign-in tag; while this client shares
// on a single display the two tags float on the primary display instead.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "attendeevideolayout.h"
#include "dlgshareothertipbar.h"
#include "dualscreensource.h"
#include "meetingroomscreentimetag.h"
#include "qglobaldata.h"
#include "roomsmallbuttons.h"
#include "windowtitlewidget.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr Qt::WindowFlags kTagChildFlags = Qt::Widget | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
constexpr Qt::WindowFlags kTagWindowFlags = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

bool IsWindowFlagged(const QWidget* w) { return (w->windowFlags() & (Qt::Window | Qt::Dialog)) != 0; }

QWidget* SignTag(const RoomCheckIn* checkIn) { return checkIn ? checkIn->Tag() : nullptr; }

// Lays the tags out again whenever the video area changes size.
class VideoAreaResizeWatch : public QObject {
public:
    VideoAreaResizeWatch(MeetingRoomDialog* room, QWidget* area) : QObject(room), m_room(room)
    {
        area->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_room->UpdateFullScreenButtonPos();
        return false;
    }

private:
    MeetingRoomDialog* m_room;
};

} // namespace

ScreenTagPlaces ScreenTagPlacesInArea(int areaWidth, int top, int buttonWidth, int timeWidth, int signWidth,
                                      bool timeCounted)
{
    ScreenTagPlaces p;
    p.button = QPoint(areaWidth - buttonWidth - 12, top);
    p.time = QPoint(p.button.x() - timeWidth - 10, top);
    p.sign = QPoint((timeCounted ? p.time.x() : p.button.x()) - signWidth - 10, top);
    return p;
}

ScreenTagPlaces ScreenTagPlacesOnDisplay(const QRect& primary, int timeWidth, int signWidth, bool timeCounted)
{
    ScreenTagPlaces p;
    p.time = QPoint(primary.right() - timeWidth - 10, 12);
    p.sign = QPoint((timeCounted ? p.time.x() : primary.right()) - signWidth - 10, 12);
    return p;
}

void MeetingRoomDialog::CreateScreenTags()
{
    if (m_pWidgetFullScreenButton)
        return;
    QWidget* area = ui->widgetAttendeeVideoLayout;
    m_pWidgetFullScreenButton = new WidgetFullScreenButton(area);
    m_pScreenTimeTag = new MeetingRoomScreenTimeTag(area);
    m_pScreenTimeTag->setWindowFlags(kTagChildFlags);
    m_pScreenTimeTag->setAttribute(Qt::WA_TranslucentBackground);
    m_pScreenTimeTag->hide();
    connect(m_pScreenTimeTag, &MeetingRoomScreenTimeTag::sigScreenTimeTagWidthChange, this,
            &MeetingRoomDialog::LayOutScreenTags);
    connect(QGlobalData::Instance(), &QGlobalData::sigSignInTagWidthChange, this,
            &MeetingRoomDialog::LayOutScreenTags);
    connect(QGlobalData::Instance(), &QGlobalData::sigLocalShareStatusChange, this,
            &MeetingRoomDialog::ShowScreenTagForLocalShare);
    m_pScreenTimeTag->move(20, 12);
    // A meeting time that started before this room counts on its new tag.
    if (QGlobalData::Instance()->m_bTimingStarted)
        emit QGlobalData::Instance()->sigMeetingTimeStart();
    new VideoAreaResizeWatch(this, area);
}

bool MeetingRoomDialog::IsMeetingTimeCounted() const
{
    // The tag counts (and shows itself) while the meeting time runs.
    return m_pScreenTimeTag && m_pScreenTimeTag->IsTimerRunning();
}

int MeetingRoomDialog::ScreenTagTop() const
{
    if (m_window.IsFullScreen() && ui->windowTitleWidget && ui->windowTitleWidget->isVisible())
        return 12 + ui->windowTitleWidget->height();
    return 12;
}

void MeetingRoomDialog::LayOutScreenTags()
{
    if (QGlobalData::Instance()->IsMySelfShare())
        ShowScreenTagForLocalShare();
    else
        ShowScreenTag();
}

void MeetingRoomDialog::UpdateFullScreenButtonPos()
{
    if (!m_pWidgetFullScreenButton)
        return;
    const QWidget* area = ui->widgetAttendeeVideoLayout;
    m_pWidgetFullScreenButton->move(area->width() - m_pWidgetFullScreenButton->width() - 12, ScreenTagTop());
    m_sharing->Bars().PlaceOtherTipBar();
    m_pWidgetFullScreenButton->showNormal();
    m_pWidgetFullScreenButton->raise();
    LayOutScreenTags();
}

void MeetingRoomDialog::ShowScreenTag()
{
    if (!m_pWidgetFullScreenButton)
        return;
    if (m_pScreenTimeTag->isVisible()) {
        m_pScreenTimeTag->showNormal();
        m_pScreenTimeTag->raise();
    }
    const bool checkInIdle = QGlobalData::Instance()->m_bStartCheckIn;
    qInfo() << "[APP]MeetingRoomDialog::ShowScreenTag, QGlobalData::Instance().m_bStartCheckIn:" << checkInIdle;
    if (SignTag(m_checkIn) && !checkInIdle) {
        SignTag(m_checkIn)->showNormal();
        SignTag(m_checkIn)->raise();
    }
    // A tag already shown stays in front of the video whatever the flag.
    if (SignTag(m_checkIn) && SignTag(m_checkIn)->isVisible()) {
        SignTag(m_checkIn)->showNormal();
        SignTag(m_checkIn)->raise();
    }
    const ScreenTagPlaces p =
        ScreenTagPlacesInArea(ui->widgetAttendeeVideoLayout->width(), ScreenTagTop(), m_pWidgetFullScreenButton->width(),
                              m_pScreenTimeTag->width(), SignTag(m_checkIn) ? SignTag(m_checkIn)->width() : 0,
                              IsMeetingTimeCounted());
    m_pScreenTimeTag->move(p.time);
    if (SignTag(m_checkIn))
        SignTag(m_checkIn)->move(p.sign);
}

void MeetingRoomDialog::ShowScreenTagForLocalShare()
{
    if (!m_pScreenTimeTag)
        return;
    qInfo() << "[APP]ShowScreenTagForLocalShare";
    // The sign-in tag's flags decide; without it, the time tag's.
    QWidget* leader = SignTag(m_checkIn) ? SignTag(m_checkIn) : static_cast<QWidget*>(m_pScreenTimeTag);
    const bool selfShare = QGlobalData::Instance()->IsMySelfShare();
    // In dual mode the room stays in sight on its own display.
    const bool dualScreen = DualScreenSource::Current()->IsDualScreenMode();
    if (selfShare)
        qInfo() << "[APP]ShowScreenTagForLocalShare IsSelfShare==true, DoubleScreenMode:" << dualScreen;
    bool popup = false;
    bool changed = false;
    auto setFlags = [this](Qt::WindowFlags flags) {
        m_pScreenTimeTag->setWindowFlags(flags);
        if (SignTag(m_checkIn))
            SignTag(m_checkIn)->setWindowFlags(flags);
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
        const ScreenTagPlaces p = ScreenTagPlacesOnDisplay(primary ? primary->geometry() : QRect(),
                                                           m_pScreenTimeTag->width(),
                                                           SignTag(m_checkIn) ? SignTag(m_checkIn)->width() : 0, counted);
        m_pScreenTimeTag->move(p.time);
        if (SignTag(m_checkIn))
            SignTag(m_checkIn)->move(p.sign);
    } else {
        ShowScreenTag();
    }
    if (counted) {
        m_pScreenTimeTag->showNormal();
        m_pScreenTimeTag->raise();
    }
    if (SignTag(m_checkIn) && !QGlobalData::Instance()->m_bStartCheckIn) {
        SignTag(m_checkIn)->showNormal();
        SignTag(m_checkIn)->raise();
    }
}
