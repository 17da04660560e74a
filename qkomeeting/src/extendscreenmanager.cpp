/*
 * Decides on which display the meeting room and the second window stand, and moves them when
 * displays, shares or the user's choice change. Display geometry is gathered into m_rects, the
 * share situation is mapped to a placement, and Apply carries it out on the room widget. The
 * layout paths share m_rects, the cached m_iDisplayMode and m_bMeetingRoomOnPrimary, so rectangles
 * are refreshed before windows are moved. The second window shows the first person found in the
 * ordered slots. Chat-app meetings are treated as having one display.
 */
#include "extendscreenmanager.h"

#include "extendscreendlg.h"
#include "meetingroomdialog.h"
#include "toast.h"

#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/sharemanager.h>
#include <KOScreenMod2/koscreenwin32.h>
#include <platform/display.h>

#include <QDebug>
#include <QApplication>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

// Widened to 64 bits before multiplying. Empty and invalid rectangles count as 0, so an
// intersection that does not exist adds no area.
long long Area(const QRect& rc) { return rc.isEmpty() ? 0 : (long long)rc.width() * rc.height(); }

// A control the hub still holds: a slot may point at one already deleted,
// whose address only is compared.
bool IsLiveControl(CVideoCtrl* ctrl)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (ctrl == hub->GetMyVideoCtrl())
        return true;
    // Held through the whole search, because the map belongs to the hub and this mutex guards it.
    QMutexLocker lock(&hub->m_mutexUserVideo);
    for (const auto& entry : hub->m_UserVideoMap)
        if (entry.second == ctrl)
            return true;
    return false;
}

} // namespace

// A pure decision without side effects, tested in this order: no share, one display, a share by
// someone else, own share by type. For example, an own share of type 1 on the primary display in a
// dual layout gives RoomToSecond, which keeps the room off the shared picture.
SharePlacement ChooseSharePlacement(const ShareSituation& s)
{
    if (!s.anyShare)
        return s.dual ? SharePlacement::NoShareTwoScreen : SharePlacement::NoShareOneScreen;
    if (!s.dual)
        return s.otherShares ? SharePlacement::OtherShareOneScreen : SharePlacement::MeShareOneScreen;
    if (s.otherShares)
        return s.otherBoard ? SharePlacement::RoomToSecond : SharePlacement::OtherShareTwoScreen;
    switch (s.ownType) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 7:
        // The room goes to the display the shared content is not on.
        return s.contentOnPrimary ? SharePlacement::RoomToSecond : SharePlacement::RoomToPrimary;
    // Type 3 sends the room to the second display whatever contentOnPrimary says.
    case 3:
        return SharePlacement::RoomToSecond;
    // Any other type leaves the windows where they are, as Apply does nothing for None.
    default:
        return SharePlacement::None;
    }
}

// QRect::center() works with an inclusive right edge: for a width of 1920 from 0 it is 959, so a
// window 800 wide starts at 559. A window larger than rc begins outside it, to the left or above.
QPoint CentredIn(const QRect& rc, const QSize& size)
{
    return QPoint(rc.center().x() - size.width() / 2, rc.center().y() - size.height() / 2);
}

// Reduces any number of displays to the primary one and the first other one; further displays are
// ignored. When no display is marked primary the first stands in. An empty list gives default
// rectangles, which is why GetScreenQRects returns before calling this in that case.
ScreenRects ComputeScreenRects(const std::vector<DisplayGeometry>& displays, bool chatAppMeeting)
{
    ScreenRects out;
    if (displays.empty())
        return out;
    auto primary = std::find_if(displays.begin(), displays.end(), [](const DisplayGeometry& d) { return d.primary; });
    if (primary == displays.end())
        primary = displays.begin();
    out.primary = primary->available;
    out.primaryFull = primary->geometry;
    out.primaryScale = primary->devicePixelRatio;
    const DisplayGeometry* second = nullptr;
    // A chat-app meeting does not look for a second display, so the one-display case below applies
    // even when two are connected.
    if (!chatAppMeeting)
        for (const DisplayGeometry& d : displays)
            if (&d != &*primary) {
                // The entries are told apart by address, because mirrored displays can have equal
                // geometry.
                second = &d;
                break;
            }
    if (second) {
        out.hasSecond = true;
        out.second = second->available;
        out.secondFull = second->geometry;
        out.secondScale = second->devicePixelRatio;
        return out;
    }
    // One display: it stands in for the second one from the origin.
    out.primary.setX(0);
    // setX and setY move only the left and top edge, so the rectangle grows instead of shifting.
    // With a bar 40 high at the top of a 1080 high display, the available area goes from y 40,
    // height 1040 to y 0, height 1080.
    out.primary.setY(0);
    out.primaryFull.setX(0);
    out.primaryFull.setY(0);
    // The copies let callers use the second rectangle without asking first; hasSecond tells them
    // whether it is a real display.
    out.second = out.primary;
    out.secondFull = out.primaryFull;
    out.secondScale = out.primaryScale;
    return out;
}

// A tie goes to the primary display, also when the rectangle touches neither. A window 1000 by 500
// with 600 of its width on the primary gives 300000 against 200000, so true.
bool RectMostlyOnPrimary(const QRect& rc, const QRect& primary, const QRect& second)
{
    return Area(rc.intersected(primary)) >= Area(rc.intersected(second));
}

// Qt geometry is in device-independent pixels, and the scale turns it into physical ones: 1536 by
// 864 at 1.25 gives 1920 by 1080. Fractions are cut off. A scale of 0.01 or less counts as unknown
// and the size stays unscaled.
void PhysicalSize(const QRect& full, double scale, int& width, int& height)
{
    width = full.width();
    height = full.height();
    if (scale > 0.01) {
        width = int(width * scale);
        height = int(height * scale);
    }
}

// Right and bottom name the last pixel inside, unlike the usual RECT where they lie one beyond. A
// width of 1920 from 0 gives right 1919, so a reader has to add 1 to get the width back.
RECT ToInclusiveRect(const QRect& rc)
{
    RECT r;
    r.left = rc.left();
    r.top = rc.top();
    r.right = rc.left() + rc.width() - 1;
    r.bottom = rc.top() + rc.height() - 1;
    return r;
}

// One display is reported as Internal even if it is an external monitor, since the list cannot
// tell them apart. With more, a single geometry that differs from the first means extended, and
// all equal means mirrored.
int TopologyFromDisplays(const std::vector<DisplayGeometry>& displays)
{
    if (displays.size() < 2)
        return ExtendScreenManager::DisplayMode_Internal;
    for (size_t i = 1; i < displays.size(); ++i)
        if (displays[i].geometry != displays[0].geometry)
            return ExtendScreenManager::DisplayMode_Extend;
    return ExtendScreenManager::DisplayMode_Clone;
}

namespace {
// Set at the end of the constructor, so IfExists gives null until the manager is fully built, and
// it does not create one itself.
std::atomic<ExtendScreenManager*> g_manager{nullptr};
} // namespace

ExtendScreenManager* ExtendScreenManager::GetInstance()
{
    // Built on the first call and not deleted afterwards. The constructor creates a window, so
    // that first call has to come from the UI thread.
    static ExtendScreenManager* instance = new ExtendScreenManager();
    return instance;
}

ExtendScreenManager* ExtendScreenManager::IfExists()
{
    return g_manager.load();
}

ExtendScreenManager::ExtendScreenManager()
{
    qInfo() << "[APP]ExtendScreenManager begin";
    connect(qApp, &QGuiApplication::screenAdded, this, &ExtendScreenManager::slotScreenAdded);
    connect(qApp, &QGuiApplication::screenRemoved, this, &ExtendScreenManager::slotScreenRemoved);
    m_pExtendScreenDlg = new CExtendScreenDlg();
    m_pExtendScreenDlg->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Shown and hidden with the dual-screen layout, never the last window.
    m_pExtendScreenDlg->setAttribute(Qt::WA_QuitOnClose, false);
    m_pExtendScreenDlg->InitScreenExt();
    m_pExtendScreenDlg->HideExtendWnd();
    GetScreenQRects();
    InitSlogMap();
    DualScreenSource::SetCurrent(this);
    g_manager.store(this);
    qInfo() << "[APP]ExtendScreenManager end";
}

void ExtendScreenManager::InitSlogMap()
{
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigDualScreenChangeToExtendMode, this, [this] {
        qInfo() << "sigDualScreenChangeToExtendMode, m_iDisplayMode:" << m_iDisplayMode;
        SetSecondaryDisplayMode(DisplayMode_Extend);
    });
    connect(hub, &QGlobalData::sigDualScreenChangeToClone, this, [this] {
        qInfo() << "sigDualScreenChangeToClone, m_iDisplayMode:" << m_iDisplayMode;
        SetSecondaryDisplayMode(DisplayMode_Clone);
    });
}

// The displays keep Qt's order. Later code goes by the primary flag, not by the position in the
// list.
std::vector<DisplayGeometry> ExtendScreenManager::CurrentDisplays()
{
    std::vector<DisplayGeometry> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens())
        out.push_back(DisplayGeometry{s->geometry(), s->availableGeometry(), s->devicePixelRatio(), s == primary});
    return out;
}

// Returns the full display rectangles, primary first, but is mostly called for its side effect of
// refreshing m_rects. When Qt reports no display at all, m_rects keeps the last known layout
// instead of being emptied.
QList<QRect> ExtendScreenManager::GetScreenQRects()
{
    const std::vector<DisplayGeometry> displays = CurrentDisplays();
    QList<QRect> rects;
    for (const DisplayGeometry& d : displays) {
        if (d.primary)
            rects.prepend(d.geometry);
        else
            rects.append(d.geometry);
    }
    if (displays.empty())
        return rects;
    m_rects = ComputeScreenRects(displays, CGlobal::Instance().IsKoChatMeeting());
    {
        // The lock covers both the null test and the call, so code that takes the same mutex
        // cannot replace the module in between.
        QMutexLocker lock(&CGlobal::Instance().m_mutexScreenMod);
        if (void* module = CGlobal::Instance().m_hScreenMod)
            KOScreen_SetDPIs(module, m_rects.primaryScale, m_rects.secondScale);
    }
    qInfo() << "[APP]m_rcPrimary:" << m_rects.primary << ", m_rcSecond" << m_rects.second
            << "second:" << m_rects.hasSecond;
    return rects;
}

// Goes through GetInstance, so merely asking for the scale builds the manager and its window if
// there is none yet.
double ExtendScreenManager::GetPrimaryDpiScale() { return GetInstance()->m_rects.primaryScale; }

double ExtendScreenManager::GetSecondDpiScale() { return GetInstance()->m_rects.secondScale; }

// Although const, it renews the cached mode and hides the second window when the layout is not
// extended. The result tells whether the mode changed. In a chat-app meeting the mode is set to
// Internal and the answer is false, even if the value was different before.
bool ExtendScreenManager::QueryDisplayMode() const
{
    if (CGlobal::Instance().IsKoChatMeeting()) {
        m_iDisplayMode = DisplayMode_Internal;
        return false;
    }
    const int old = m_iDisplayMode;
    UINT32 paths = 0;
    UINT32 modes = 0;
    DISPLAYCONFIG_TOPOLOGY_ID topology = DISPLAYCONFIG_TOPOLOGY_ID(0);
    // Only the topology is wanted, so no path or mode arrays are passed. The return code is just
    // logged: what counts is topology, which stays 0 if the call does not fill it and then reaches
    // the default branch.
    const LONG ret = QueryDisplayConfig(QDC_DATABASE_CURRENT, &paths, nullptr, &modes, nullptr, &topology);
    switch (topology) {
    case DISPLAYCONFIG_TOPOLOGY_INTERNAL: m_iDisplayMode = DisplayMode_Internal; break;
    case DISPLAYCONFIG_TOPOLOGY_CLONE: m_iDisplayMode = DisplayMode_Clone; break;
    case DISPLAYCONFIG_TOPOLOGY_EXTEND: m_iDisplayMode = DisplayMode_Extend; break;
    case DISPLAYCONFIG_TOPOLOGY_EXTERNAL: m_iDisplayMode = DisplayMode_External; break;
    default:
        // The session keeps the layout to itself: read it from the displays.
        m_iDisplayMode = TopologyFromDisplays(CurrentDisplays());
        break;
    }
    qInfo() << "old mode:" << old << ", new mode:" << m_iDisplayMode << ", QueryDisplayConfig ret:" << ret;
    if (m_iDisplayMode != DisplayMode_Extend && m_pExtendScreenDlg)
        m_pExtendScreenDlg->hide();
    return old != m_iDisplayMode;
}

// Asks Windows only while the mode is unknown and otherwise returns the cached value. Code that
// needs the present state has to call QueryDisplayMode first.
int ExtendScreenManager::GetDisplayMode()
{
    if (m_iDisplayMode == DisplayMode_Unknown)
        QueryDisplayMode();
    return m_iDisplayMode;
}

// Only clone and extend can be asked for. The result is true when the mode holds afterwards,
// including when it held already.
bool ExtendScreenManager::SetSecondaryDisplayMode(const DisplayMode mode)
{
    // The user can change the layout in Windows at any time, so the cached mode is renewed before
    // it is compared.
    QueryDisplayMode();
    if (mode == m_iDisplayMode) {
        qInfo() << "mode not change, ignore. mode:" << mode;
        return true;
    }
    UINT32 flags = 0;
    if (mode == DisplayMode_Clone)
        flags = SDC_APPLY | SDC_TOPOLOGY_CLONE;
    else if (mode == DisplayMode_Extend)
        flags = SDC_APPLY | SDC_TOPOLOGY_EXTEND;
    else {
        qInfo() << "mode not support, ignore. mode:" << mode;
        return false;
    }
    qInfo() << "will call SetDisplayConfig";
    // With no arrays given, Windows applies the configuration it has stored for the topology named
    // in the flags.
    const LONG ret = SetDisplayConfig(0, nullptr, 0, nullptr, flags);
    qInfo() << "SetDisplayConfig return:" << ret;
    // A refused switch keeps the topology that still holds.
    if (ret != 0)
        return false;
    // Only a clone that took place leaves no display for the second window.
    if (mode == DisplayMode_Clone)
        m_pExtendScreenDlg->hide();
    m_iDisplayMode = mode;
    qInfo() << "set to mode: " << mode;
    return true;
}

// Joins the last refreshed rectangles with a fresh query of the mode. Anything but Internal
// counts, so a mirrored or external-only layout gives true as well. Whether the second window has
// a display of its own is answered by GetDisplayMode() == DisplayMode_Extend.
bool ExtendScreenManager::IsHasDulScreen() const
{
    QueryDisplayMode();
    qInfo() << "[APP]IsHasDulScreen m_iDsplayMode:" << m_iDisplayMode;
    return m_rects.hasSecond || m_iDisplayMode != DisplayMode_Internal;
}

// Tells what the user chose, not whether a second display exists; IsDualLayoutActive asks for
// both.
bool ExtendScreenManager::IsDualScreenMode() const
{
    if (CGlobal::Instance().IsKoChatMeeting())
        return false;
    return m_bUserSetDualMode;
}

void ExtendScreenManager::SetUserDualMode(bool bUserSetDualMode)
{
    qInfo() << "bUserSetDualMode=" << bUserSetDualMode;
    // Stored before the room is looked for, so a choice made without a meeting room is still in
    // force when one appears.
    m_bUserSetDualMode = bUserSetDualMode;
    if (!MeetingController::GetInstance()->GetMeetingRoomWidget()) {
        qInfo() << "GetActiveMeetingDialog is null";
        return;
    }
    // The windows are moved before the signals go out, so receivers that position themselves by
    // the room or the second window find them in their new places.
    InitShowStatus(false);
    emit QGlobalData::Instance()->sigSwitchDualMode(bUserSetDualMode);
    emit sigUpdateNoteBoardPos();
}

void ExtendScreenManager::GetPrimaryScreenSize(int& width, int& height) const
{
    PhysicalSize(m_rects.primaryFull, m_rects.primaryScale, width, height);
}

void ExtendScreenManager::GetSecondScreenSize(int& width, int& height) const
{
    PhysicalSize(m_rects.secondFull, m_rects.secondScale, width, height);
}

// True stands for the primary display. With one display both rectangles are equal, the areas tie
// and the answer is true.
bool ExtendScreenManager::GetScreenOfRect(const QRect& rc) const
{
    return RectMostlyOnPrimary(rc, m_rects.primary, m_rects.second);
}

// full selects whole displays instead of the areas left free by the taskbar. Both outputs are
// filled even when the result is false because one of them is empty.
bool ExtendScreenManager::GetScreenRects(RECT& primary, RECT& second, bool full) const
{
    const QRect& p = full ? m_rects.primaryFull : m_rects.primary;
    const QRect& s = full ? m_rects.secondFull : m_rects.second;
    primary = ToInclusiveRect(p);
    second = ToInclusiveRect(s);
    return !p.isEmpty() && !s.isEmpty();
}

QRect ExtendScreenManager::GetShareScreenGeometry() const
{
    int type = 0;
    int index = 0;
    ShareManager::GetInstance().GetShareTypeAndIndex(type, index);
    return ShareScreenRect(type, index, m_rects.primaryFull, m_rects.secondFull);
}

QRect ExtendScreenManager::GetMeetingRoomRect()
{
    QWidget* room = MeetingController::GetInstance()->GetMeetingRoomWidget();
    // A minimised window's position says nothing about its display, so in an extended layout the
    // remembered side decides. In the other cases the hub works out the area from the room.
    if (!room || !room->isMinimized() || GetDisplayMode() != DisplayMode_Extend)
        return QGlobalData::Instance()->GetCurAvailableRect(room);
    return m_bMeetingRoomOnPrimary ? m_rects.primary : m_rects.second;
}

bool ExtendScreenManager::IsExtendWndVisible() const { return m_pExtendScreenDlg && m_pExtendScreenDlg->isVisible(); }

WId ExtendScreenManager::GetExtendWndId() const { return m_pExtendScreenDlg ? m_pExtendScreenDlg->winId() : 0; }

bool ExtendScreenManager::IsOnExtendScreen(QWidget* widget) const
{
    if (!widget || !IsExtendWndVisible())
        return false;
    // A centre that lies on no display counts as being on the primary one. geometry() is relative
    // to the parent for child widgets, so this comparison is meant for top-level windows.
    const auto screenAt = [](const QPoint& p) {
        QScreen* s = QGuiApplication::screenAt(p);
        return s ? s : QGuiApplication::primaryScreen();
    };
    return screenAt(widget->geometry().center()) == screenAt(m_pExtendScreenDlg->geometry().center());
}

void ExtendScreenManager::slotScreenAdded(QScreen* pScreen)
{
    qInfo() << "[APP]slotScreenAdded" << (pScreen ? pScreen->name() : QString());
    OnScreenListChanged(true);
}

void ExtendScreenManager::slotScreenRemoved(QScreen* pScreen)
{
    qInfo() << "[APP]slotScreenRemoved" << (pScreen ? pScreen->name() : QString());
    OnScreenListChanged(false);
}

void ExtendScreenManager::OnScreenListChanged(bool added)
{
    if (CGlobal::Instance().IsKoChatMeeting())
        return;
    QueryDisplayMode();
    // Decided at once, from a freshly queried mode and from m_rects as last refreshed. The delayed
    // part uses this captured value and does not decide again.
    const bool dual = IsHasDulScreen() && m_bUserSetDualMode;
    // The windows are moved a second later, after an added display has had time to get its
    // geometry. The timer is bound to this object, so it does not fire once the manager is gone.
    QTimer::singleShot(1000, this, [this, added, dual] {
        if (added)
            GetScreenQRects();
        SetUserDualMode(dual);
    });
    emit sgScreenChanged();
    // The room repaints a few times while the displays settle.
    if (auto* room = qobject_cast<MeetingRoomDialog*>(MeetingController::GetInstance()->GetMeetingRoomWidget()))
        room->ScheduleExtendScreenUpdate();
}

// A null ctrl empties the slot. The second window is then told about whoever comes first now,
// which need not be the person just stored.
void ExtendScreenManager::SetPerson(PersonSlot slot, CVideoCtrl* ctrl)
{
    m_persons[slot].store(ctrl);
    UpdateKOScreenExtendPersonInfo();
}

void ExtendScreenManager::SetFocusPerson(CVideoCtrl* ctrl)
{
    if (m_persons[Slot_Focus].load() == ctrl)
        return;
    SetPerson(Slot_Focus, ctrl);
}

void ExtendScreenManager::RemovePerson(CVideoCtrl* ctrl)
{
    // Stops short of Slot_Default, which Reset leaves as it is too.
    for (int slot = Slot_Share; slot < Slot_Default; ++slot) {
        CVideoCtrl* expected = ctrl;
        // Clears the slot only if it still holds this control, so a person stored meanwhile from
        // another thread stays. expected is set anew for each slot because a failed exchange
        // overwrites it with the slot's content.
        m_persons[slot].compare_exchange_strong(expected, nullptr);
    }
    UpdateKOScreenExtendPersonInfo();
}

// Unlike SetPerson and RemovePerson this does not tell the second window, which keeps its person
// until the next update.
void ExtendScreenManager::Reset()
{
    for (int slot = Slot_Share; slot < Slot_Default; ++slot)
        m_persons[slot].store(nullptr);
}

// The order of the slots is their priority: a person in an earlier slot hides those in later ones.
// Null means that no slot is filled.
CVideoCtrl* ExtendScreenManager::GetExtendPerson() const
{
    for (const auto& slot : m_persons)
        if (CVideoCtrl* ctrl = slot.load())
            return ctrl;
    return nullptr;
}

bool ExtendScreenManager::IsExtendPerson(const CVideoCtrl* ctrl) const
{
    const CVideoCtrl* chosen = GetExtendPerson();
    return chosen && chosen == ctrl;
}

void ExtendScreenManager::UpdateKOScreenExtendPersonInfo()
{
    // The second-screen module is fed only while its window shows; showing
    // it brings the person up to date.
    if (!IsExtendWndVisible())
        return;
    CVideoCtrl* person = GetExtendPerson();
    if (!person)
        return;
    // The control is looked up before any of its members is read, because a slot can outlive the
    // control it points at.
    if (!IsLiveControl(person)) {
        qInfo() << "IsVideoCtrlHadDelete == true";
        return;
    }
    const QString name = person->GetName();
    // Without a name nothing is sent, and the window keeps the person it shows.
    if (name.isEmpty())
        return;
    const QByteArray utf8 = name.toUtf8();
    qInfo() << "UpdateKOScreenExtendPersonInfo nickName len:" << utf8.size() << ",qstrtmp:" << name;
    m_pExtendScreenDlg->SetPersonInfo(person, person->GetUserId().c_str(), person->m_bIsSelf, person->GetRole(),
                                      utf8.constData(), person->m_iHeadColorIndex);
}

// Frames are passed on only for the chosen person and while the window takes frames; others are
// ignored here.
void ExtendScreenManager::PlayFrame(CVideoCtrl* ctrl, std::string userId, int streamType, void* frame)
{
    if (m_pExtendScreenDlg->IsShownForFrames() && IsExtendPerson(ctrl))
        m_pExtendScreenDlg->PlayFrame(std::move(userId), streamType, frame);
}

// Reads the cached mode directly instead of calling GetDisplayMode, so a caller that asks for
// every frame does not set off a query to Windows.
bool ExtendScreenManager::TakesFramesOf(const CVideoCtrl* ctrl) const
{
    return IsDualScreenMode() && m_iDisplayMode.load() == DisplayMode_Extend && IsExtendPerson(ctrl);
}

bool ExtendScreenManager::IsDualLayoutActive() { return IsDualScreenMode() && GetDisplayMode() == DisplayMode_Extend; }

// Arranges the windows for the present share. The result is true once a share has been handled,
// even if the placement was None, and false in a chat-app meeting, without a room or without a
// share. bDoSwitch matters only without a share, where UserSwitchPrimaryAndExtendScreen takes
// over.
bool ExtendScreenManager::ShareSwitchPrimaryAndExtendScreen(int iShareType, int iSelIdx, bool bDoSwitch)
{
    if (CGlobal::Instance().IsKoChatMeeting()) {
        qInfo() << "ShareSwitchPrimaryAndExtendScreen IsKoChatMeeting";
        return false;
    }
    qInfo() << "ShareSwitchPrimaryAndExtendScreen begin";
    QWidget* room = MeetingController::GetInstance()->GetMeetingRoomWidget();
    if (!room) {
        qInfo() << "MeetingRoomDialog not exists, ignore";
        return false;
    }
    ShareManager& share = ShareManager::GetInstance();
    if (!share.IsMeOrOtherShare()) {
        UserSwitchPrimaryAndExtendScreen(false, bDoSwitch);
        return false;
    }
    // Refreshed first, because the placement functions called by Apply take their targets from
    // m_rects.
    GetScreenQRects();
    CGlobal& global = CGlobal::Instance();
    ShareSituation situation;
    situation.anyShare = true;
    situation.dual = IsDualLayoutActive();
    situation.otherShares = global.IsOtherShare();
    situation.otherBoard = global.IsOtherShareBoard();
    situation.ownType = situation.otherShares && situation.otherBoard ? 3 : iShareType;
    // A window's place on the desktop is not known here: its display is
    // taken as the primary one.
    situation.contentOnPrimary = iShareType == 2 || iSelIdx == 0;
    // For an own share of type 1 with index 1 in a dual layout, contentOnPrimary is false and the
    // room goes to the primary display.
    const SharePlacement placement = ChooseSharePlacement(situation);
    if (placement == SharePlacement::RoomToSecond || placement == SharePlacement::RoomToPrimary)
        qInfo().noquote() << QStringLiteral("MeShareTwoScreenShow：iShareType=%1").arg(situation.ownType);
    if (placement == SharePlacement::None)
        qInfo() << "should not goto here. iShareType=" << iShareType << ", iSelIdx=" << iSelIdx;
    Apply(placement, room);
    return true;
}

// Lays the windows out again for the present share, passing false for bDoSwitch so that they go to
// their remembered sides and are not swapped.
void ExtendScreenManager::InitShowStatus(bool)
{
    int type = 0;
    int index = 0;
    ShareManager::GetInstance().GetShareTypeAndIndex(type, index);
    ShareSwitchPrimaryAndExtendScreen(type, index, false);
}

// Handles the layout without a share and the user's own swap. A manual swap is refused while this
// side shares or someone else shares a board, since the share then decides the places. Only these
// refusals give false; a missing room gives true.
bool ExtendScreenManager::UserSwitchPrimaryAndExtendScreen(bool bIsManualSwitch, bool bDoSwitch)
{
    qInfo().noquote() << QStringLiteral("m_bUserSetDualMode=%1, bIsManualSwitch=%2, bDoSwitch=%3")
                             .arg(m_bUserSetDualMode)
                             .arg(bIsManualSwitch)
                             .arg(bDoSwitch);
    if (bIsManualSwitch && QGlobalData::Instance()->IsMySelfShare()) {
        Toast::showTip(QStringLiteral("本端共享时不能切换屏幕"), nullptr, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
        return false;
    }
    if (bIsManualSwitch && CGlobal::Instance().IsOtherShareBoard()) {
        Toast::showTip(QStringLiteral("远端共享白板时不能切换屏幕"), nullptr, QStringLiteral(":/Image/video/tishi_2x.png"),
                       3000);
        return false;
    }
    QWidget* room = MeetingController::GetInstance()->GetMeetingRoomWidget();
    if (!room) {
        qInfo() << "MeetingRoomDialog not exists, ignore";
        return true;
    }
    // Turned round before anything is placed, because the calls below read the flag to find the
    // room's side.
    if (bIsManualSwitch)
        m_bMeetingRoomOnPrimary = !m_bMeetingRoomOnPrimary;
    GetScreenQRects();
    if (!m_bUserSetDualMode || GetDisplayMode() != DisplayMode_Extend) {
        NoShareOneScreenShow(room);
        return true;
    }
    const auto screenOf = [](QWidget* w) {
        QScreen* s = QGuiApplication::screenAt(w->geometry().center());
        return s ? s : QGuiApplication::primaryScreen();
    };
    QScreen* roomScreen = screenOf(room);
    // Both windows on the same display means the dual layout is not in place yet, so they go to
    // their remembered sides and nothing is swapped.
    if (roomScreen == screenOf(m_pExtendScreenDlg)) {
        NoShareTwoScreenShow(room, true);
    } else if (bDoSwitch) {
        // This argument sends the room to the display it is not on, whatever the flag says. Flag
        // true and room on the primary gives false, and false with flag true means second. Flag
        // false and room on the second also gives false, and false with flag false means primary.
        NoShareTwoScreenShow(room, m_bMeetingRoomOnPrimary != (roomScreen == QGuiApplication::primaryScreen()));
        qInfo() << "Switch primary and secondly screen ok";
    } else {
        NoShareTwoScreenShow(room, true);
        qInfo() << "Dual screen show state is ok, and not to switch";
    }
    emit sigUpdateNoteBoardPos();
    return true;
}

// Run when a share has ended. The room returns to the side remembered in m_bMeetingRoomOnPrimary,
// and a room minimised for the share is restored on the way.
void ExtendScreenManager::UnShareSwitchPrimaryAndExtendScreen()
{
    qInfo() << "UnShareSwitchPrimaryAndExtendScreen begin";
    QWidget* room = MeetingController::GetInstance()->GetMeetingRoomWidget();
    if (!room) {
        qInfo() << "MeetingRoomDialog not exists, ignore";
        return;
    }
    GetScreenQRects();
    if (IsDualLayoutActive())
        NoShareTwoScreenShow(room, true);
    else
        NoShareOneScreenShow(room);
}

void ExtendScreenManager::Apply(SharePlacement placement, QWidget* room)
{
    switch (placement) {
    case SharePlacement::None:
        return;
    case SharePlacement::NoShareOneScreen:
        NoShareOneScreenShow(room);
        return;
    case SharePlacement::NoShareTwoScreen:
        NoShareTwoScreenShow(room, true);
        return;
    case SharePlacement::OtherShareOneScreen:
        OtherShareOneScreenShow(room);
        return;
    case SharePlacement::OtherShareTwoScreen:
        OtherShareTwoScreenShow(room);
        return;
    case SharePlacement::MeShareOneScreen:
        MeShareOneScreenShow(room);
        return;
    case SharePlacement::RoomToSecond:
    case SharePlacement::RoomToPrimary:
        // The last argument means that the content is on the primary display, so true moves the
        // room to the second one.
        MeShareTwoScreenShow(room, placement == SharePlacement::RoomToSecond);
        return;
    }
}

void ExtendScreenManager::OtherShareOneScreenShow(QWidget* room) { NoShareOneScreenShow(room); }

void ExtendScreenManager::OtherShareTwoScreenShow(QWidget* room) { NoShareTwoScreenShow(room, true); }

void ExtendScreenManager::MeShareOneScreenShow(QWidget* room)
{
    qInfo() << "MeShareOneScreenShow";
    m_pExtendScreenDlg->hide();
    // With a single display the room would cover what is being shared, so it is minimised.
    room->showMinimized();
    UpdateMeetingRoomScreen(room);
}

void ExtendScreenManager::MeShareTwoScreenShow(QWidget* room, bool contentOnPrimary)
{
    // Noted before the room is moved. NoShareTwoScreenShow goes by this flag when the share ends,
    // and noting it after the move would leave the room where the share had put it.
    UpdateMeetingRoomScreen(room);
    if (contentOnPrimary)
        MoveMeetingRoomToSecond(room);
    else
        MoveMeetingRoomToPrimary(room);
}

void ExtendScreenManager::MoveMeetingRoomToSecond(QWidget* room)
{
    MoveMainWnd2Center(room, m_rects.second);
    m_pExtendScreenDlg->hide();
}

void ExtendScreenManager::MoveMeetingRoomToPrimary(QWidget* room)
{
    MoveMainWnd2Center(room, m_rects.primary);
    m_pExtendScreenDlg->hide();
}

void ExtendScreenManager::NoShareOneScreenShow(QWidget* room)
{
    m_pExtendScreenDlg->hide();
    // In dual mode the remembered side is the target. If only one display is left, both rectangles
    // are the same and either choice fits.
    const QRect target =
        m_bUserSetDualMode ? (m_bMeetingRoomOnPrimary ? m_rects.primary : m_rects.second) : GetMeetingRoomRect();
    // A room that lies wholly inside the target keeps the place the user gave it and is only shown
    // and raised. If any part sticks out, it is centred.
    if (!target.contains(room->geometry())) {
        MoveMainWnd2Center(room, target);
        return;
    }
    if (room->isMinimized())
        room->showNormal();
    else
        room->show();
    room->raise();
}

void ExtendScreenManager::NoShareTwoScreenShow(QWidget* room, bool bDefaultStat)
{
    qInfo() << "bDefaultStat:" << bDefaultStat << m_rects.primary << m_rects.second;
    // Shown before the person is updated, because UpdateKOScreenExtendPersonInfo returns at once
    // for a hidden window.
    m_pExtendScreenDlg->showNormal();
    m_pExtendScreenDlg->raise();
    UpdateKOScreenExtendPersonInfo();
    const bool on = m_bMeetingRoomOnPrimary;
    // Equal values put the room on the primary display, different ones on the second. So
    // bDefaultStat true keeps the room on its remembered side and false puts it on the opposite
    // one; the second window gets the other display.
    const QRect roomRect = bDefaultStat == on ? m_rects.primary : m_rects.second;
    const QRect extRect = bDefaultStat == on ? m_rects.second : m_rects.primary;
    MoveMainWnd2Center(room, roomRect);
    m_pExtendScreenDlg->move(extRect.topLeft());
    m_pExtendScreenDlg->resize(extRect.size());
    // The default state covers the other display whole, panels included.
    if (bDefaultStat && m_rects.secondScale > 0) {
        const QRect full = on ? m_rects.secondFull : m_rects.primaryFull;
        // One pixel wider than the display: 1920 becomes 1921, so the window does not have exactly
        // the size of the display.
        m_pExtendScreenDlg->setGeometry(full.x(), full.y(), full.width() + 1, full.height());
    } else if (!bDefaultStat && m_rects.primaryScale > 0) {
        // In the swapped state the window covers only the available area, so the taskbar stays
        // visible.
        m_pExtendScreenDlg->setGeometry(extRect.x(), extRect.y(), extRect.width() + 1, extRect.height());
    }
}

void ExtendScreenManager::Move2Center(QWidget* widget, const QRect& rc)
{
    // Restored first, since the size used for centring has to be that of the normal window.
    if (widget->isMinimized()) {
        widget->showNormal();
        qInfo() << widget << " isMinimized, restore";
    }
    const QPoint at = CentredIn(rc, widget->size());
    widget->move(at);
    qInfo() << "pWgt[obj:" << widget << ", size:" << widget->size() << ", isMaximized:" << widget->isMaximized()
            << ", isMinimized:" << widget->isMinimized() << "]" << ", rc:" << rc << ", move to (" << at << ")";
    widget->show();
    qInfo() << "show at (" << widget->pos() << ")";
    // The platform may put the window elsewhere when it is shown. A wrong x is corrected once,
    // while y stays as the platform set it.
    if (widget->x() != at.x()) {
        widget->move(at.x(), widget->y());
        qInfo() << "redo move to (" << widget->pos() << ")";
    }
    widget->raise();
}

void ExtendScreenManager::MoveMainWnd2Center(QWidget* room, const QRect& rc)
{
    auto* dialog = qobject_cast<MeetingRoomDialog*>(room);
    if (dialog && dialog->IsFullScreenState()) {
        qInfo() << "MeetingRoomDialog is fullscreen";
        Move2Center(room, rc);
        // Called again after the move, so that the full-screen state is set up on the display the
        // room now stands on.
        dialog->FullScreenUI(true);
        return;
    }
    Move2Center(room, rc);
}

// Remembers which display the room is on. A minimised room, or one on no known display, leaves the
// flag unchanged, so the last visible place is the one that counts.
void ExtendScreenManager::UpdateMeetingRoomScreen(QWidget* room)
{
    const int number = QApplication::desktop()->screenNumber(room);
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (number >= 0 && number < screens.size() && !room->isMinimized())
        m_bMeetingRoomOnPrimary = screens.at(number) == QGuiApplication::primaryScreen();
}
