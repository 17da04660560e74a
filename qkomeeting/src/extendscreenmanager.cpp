#include "extendscreenmanager.h"

#include "extendscreendlg.h"

#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/sharemanager.h>
#include <KOScreenMod2/koscreenwin32.h>
#include <platform/display.h>

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

long long Area(const QRect& rc) { return rc.isEmpty() ? 0 : (long long)rc.width() * rc.height(); }

// A control the hub still holds: a slot may point at one already deleted,
// whose address only is compared.
bool IsLiveControl(CVideoCtrl* ctrl)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (ctrl == hub->GetMyVideoCtrl())
        return true;
    QMutexLocker lock(&hub->m_mutexUserVideo);
    for (const auto& entry : hub->m_UserVideoMap)
        if (entry.second == ctrl)
            return true;
    return false;
}

} // namespace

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
    if (!chatAppMeeting)
        for (const DisplayGeometry& d : displays)
            if (&d != &*primary) {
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
    out.primary.setY(0);
    out.primaryFull.setX(0);
    out.primaryFull.setY(0);
    out.second = out.primary;
    out.secondFull = out.primaryFull;
    out.secondScale = out.primaryScale;
    return out;
}

bool RectMostlyOnPrimary(const QRect& rc, const QRect& primary, const QRect& second)
{
    return Area(rc.intersected(primary)) >= Area(rc.intersected(second));
}

void PhysicalSize(const QRect& full, double scale, int& width, int& height)
{
    width = full.width();
    height = full.height();
    if (scale > 0.01) {
        width = int(width * scale);
        height = int(height * scale);
    }
}

RECT ToInclusiveRect(const QRect& rc)
{
    RECT r;
    r.left = rc.left();
    r.top = rc.top();
    r.right = rc.left() + rc.width() - 1;
    r.bottom = rc.top() + rc.height() - 1;
    return r;
}

int TopologyFromDisplays(const std::vector<DisplayGeometry>& displays)
{
    if (displays.size() < 2)
        return ExtendScreenManager::DisplayMode_Internal;
    for (size_t i = 1; i < displays.size(); ++i)
        if (displays[i].geometry != displays[0].geometry)
            return ExtendScreenManager::DisplayMode_Extend;
    return ExtendScreenManager::DisplayMode_Clone;
}

ExtendScreenManager* ExtendScreenManager::GetInstance()
{
    static ExtendScreenManager* instance = new ExtendScreenManager();
    return instance;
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

std::vector<DisplayGeometry> ExtendScreenManager::CurrentDisplays()
{
    std::vector<DisplayGeometry> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens())
        out.push_back(DisplayGeometry{s->geometry(), s->availableGeometry(), s->devicePixelRatio(), s == primary});
    return out;
}

void ExtendScreenManager::GetScreenQRects()
{
    const std::vector<DisplayGeometry> displays = CurrentDisplays();
    if (displays.empty())
        return;
    m_rects = ComputeScreenRects(displays, CGlobal::Instance().IsKoChatMeeting());
    {
        QMutexLocker lock(&CGlobal::Instance().m_mutexScreenMod);
        if (void* module = CGlobal::Instance().m_hScreenMod)
            KOScreen_SetDPIs(module, m_rects.primaryScale, m_rects.secondScale);
    }
    qInfo() << "[APP]m_rcPrimary:" << m_rects.primary << ", m_rcSecond" << m_rects.second
            << "second:" << m_rects.hasSecond;
}

double ExtendScreenManager::GetPrimaryDpiScale() { return GetInstance()->m_rects.primaryScale; }

double ExtendScreenManager::GetSecondDpiScale() { return GetInstance()->m_rects.secondScale; }

bool ExtendScreenManager::QueryDisplayMode()
{
    if (CGlobal::Instance().IsKoChatMeeting()) {
        m_iDisplayMode = DisplayMode_Internal;
        return false;
    }
    const int old = m_iDisplayMode;
    UINT32 paths = 0;
    UINT32 modes = 0;
    DISPLAYCONFIG_TOPOLOGY_ID topology = DISPLAYCONFIG_TOPOLOGY_ID(0);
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

int ExtendScreenManager::GetDisplayMode()
{
    if (m_iDisplayMode == DisplayMode_Unknown)
        QueryDisplayMode();
    return m_iDisplayMode;
}

bool ExtendScreenManager::SetSecondaryDisplayMode(const DisplayMode mode)
{
    QueryDisplayMode();
    if (mode == m_iDisplayMode) {
        qInfo() << "mode not change, ignore. mode:" << mode;
        return true;
    }
    UINT32 flags = 0;
    if (mode == DisplayMode_Clone) {
        m_pExtendScreenDlg->hide();
        flags = SDC_APPLY | SDC_TOPOLOGY_CLONE;
    }
    else if (mode == DisplayMode_Extend)
        flags = SDC_APPLY | SDC_TOPOLOGY_EXTEND;
    else {
        qInfo() << "mode not support, ignore. mode:" << mode;
        return false;
    }
    qInfo() << "will call SetDisplayConfig";
    const LONG ret = SetDisplayConfig(0, nullptr, 0, nullptr, flags);
    qInfo() << "SetDisplayConfig return:" << ret;
    // A refused switch keeps the topology that still holds.
    if (ret != 0)
        return false;
    m_iDisplayMode = mode;
    qInfo() << "set to mode: " << mode;
    return true;
}

bool ExtendScreenManager::IsHasDulScreen()
{
    QueryDisplayMode();
    qInfo() << "[APP]IsHasDulScreen m_iDsplayMode:" << m_iDisplayMode;
    return m_rects.hasSecond || m_iDisplayMode != DisplayMode_Internal;
}

bool ExtendScreenManager::IsDualScreenMode() const
{
    if (CGlobal::Instance().IsKoChatMeeting())
        return false;
    return m_bUserSetDualMode;
}

void ExtendScreenManager::SetUserDualMode(bool bUserSetDualMode)
{
    qInfo() << "bUserSetDualMode=" << bUserSetDualMode;
    m_bUserSetDualMode = bUserSetDualMode;
    if (!MeetingController::GetInstance()->GetMeetingRoomWidget()) {
        qInfo() << "GetActiveMeetingDialog is null";
        return;
    }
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

bool ExtendScreenManager::GetScreenOfRect(const QRect& rc) const
{
    return RectMostlyOnPrimary(rc, m_rects.primary, m_rects.second);
}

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
    const bool desktop = type == 1 || type == 4 || type == 5 || type == 7;
    return desktop && index == 1 ? m_rects.secondFull : m_rects.primaryFull;
}

QRect ExtendScreenManager::GetMeetingRoomRect()
{
    QWidget* room = MeetingController::GetInstance()->GetMeetingRoomWidget();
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
    const bool dual = IsHasDulScreen() && m_bUserSetDualMode;
    QTimer::singleShot(1000, this, [this, added, dual] {
        if (added)
            GetScreenQRects();
        SetUserDualMode(dual);
    });
    emit sgScreenChanged();
}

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
    for (int slot = Slot_Share; slot < Slot_Default; ++slot) {
        CVideoCtrl* expected = ctrl;
        m_persons[slot].compare_exchange_strong(expected, nullptr);
    }
    UpdateKOScreenExtendPersonInfo();
}

void ExtendScreenManager::Reset()
{
    for (int slot = Slot_Share; slot < Slot_Default; ++slot)
        m_persons[slot].store(nullptr);
}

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
    CVideoCtrl* person = GetExtendPerson();
    if (!person)
        return;
    if (!IsLiveControl(person)) {
        qInfo() << "IsVideoCtrlHadDelete == true";
        return;
    }
    const QString name = person->GetName();
    if (name.isEmpty())
        return;
    const QByteArray utf8 = name.toUtf8();
    qInfo() << "UpdateKOScreenExtendPersonInfo nickName len:" << utf8.size() << ",qstrtmp:" << name;
    m_pExtendScreenDlg->SetPersonInfo(person, person->GetUserId().c_str(), person->m_bIsSelf, person->GetRole(),
                                      utf8.constData(), person->m_iHeadColorIndex);
}

void ExtendScreenManager::PlayFrame(CVideoCtrl* ctrl, std::string userId, int streamType, void* frame)
{
    if (m_pExtendScreenDlg->IsShownForFrames() && IsExtendPerson(ctrl))
        m_pExtendScreenDlg->PlayFrame(std::move(userId), streamType, frame);
}
