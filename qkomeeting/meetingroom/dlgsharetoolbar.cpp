/*
 * Draws the floating row of share buttons and turns mouse input into hover, drags and clicks. A
 * press records the starting point; moves then drag the bar, and the release either ends the drag
 * or goes to TestPressBtn. A click there emits a signal for the button or flips one of the menu
 * flags, and the flags travel by signal to the slots that show or hide the pop-ups. Placement is
 * taken from the tip bar: this bar centres on it and asks it which half of the screen they are in.
 * Hit testing and painting share one set of rectangles, rebuilt before each use.
 */
#include "dlgsharetoolbar.h"
#include "keepoutofshare.h"

#include "common/toast.h"
#include "common/utility.h"
#include "dlgsharetipbar.h"
#include "dlgsharetoolannotatemenu.h"
#include "dlgsharetoolmoremenu.h"
#include "extendscreenmanager.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

// Set by the constructor and cleared by the destructor, so after the bar is deleted the next
// GetInstance makes a new one.
DlgShareToolBar* s_toolBar = nullptr;

// Shared by LayoutAreas and paintEvent. The arrow width must differ from the button width, because
// paintEvent tells arrows from buttons by it.
constexpr int kAreaTop = 8;
constexpr int kAreaHeight = 60;
constexpr int kButtonWidth = 60;
constexpr int kArrowWidth = 14;
// A drag step moving the bar this far closes its menus.
constexpr int kMenuCloseStep = 3;
// Per axis, in pixels: a release 7 away from the press is still a click, one 8 away is the end of
// a drag.
constexpr int kClickSlop = 8;

const QColor kBarColor(QStringLiteral("#2A2E36"));
const QColor kTextColor(QStringLiteral("#E0E0E0"));

QImage Svg(const char* path)
{
    QImage image;
    QGlobalFunc::GetSvgImage(QString::fromLatin1(path), 28, 28, image, false);
    return image;
}

QRect ScreenRectOf(QWidget* w)
{
    return QGlobalData::Instance()->GetCurAvailableRect(w);
}

} // namespace

// Builds the rectangles, each stored at its area number minus one. Microphone, speaker and camera
// start at x = 24, 100 and 176, their arrows 60 further on; then come attendees at 252, more at
// 314, annotate at 401 with its arrow at 461, end share at 512 and its arrow at 572.
DlgShareToolBar::Areas DlgShareToolBar::LayoutAreas(bool annotateArrow)
{
    Areas a{};
    auto area = [](int x, int w) { return QRect(x, kAreaTop, w, kAreaHeight); };
    int x = 24;
    for (int i = 0; i < 3; ++i) { // microphone, speaker, camera and their arrows
        a[size_t(2 * i)] = area(x, kButtonWidth);
        a[size_t(2 * i + 1)] = area(x + kButtonWidth, kArrowWidth);
        x += kButtonWidth + kArrowWidth + 2;
    }
    a[AreaAttendee - 1] = area(x, kButtonWidth);
    const int more = x + kButtonWidth + 2;
    a[AreaMore - 1] = area(more, kButtonWidth);
    const int annotate = more + 87;
    a[AreaAnnotate - 1] = area(annotate, kButtonWidth);
    const int annotateArrowX = annotate + kButtonWidth;
    // Without the arrow its slot stays as an empty rectangle, which no point can hit and
    // paintEvent skips. The areas after it do not shift.
    a[AreaAnnotateArrow - 1] = annotateArrow ? area(annotateArrowX, kArrowWidth) : QRect(0, 0, 0, 0);
    const int end = annotateArrowX + 51;
    a[AreaEndShare - 1] = area(end, kButtonWidth);
    a[AreaShareArrow - 1] = area(end + kButtonWidth, kArrowWidth);
    return a;
}

// Returns the area number, not the array index. A button and its arrow touch without overlapping:
// the microphone covers x = 24 to 83 and its arrow starts at 84.
int DlgShareToolBar::HitArea(const Areas& areas, const QPoint& pos)
{
    for (int i = 0; i < AreaCount; ++i)
        if (areas[size_t(i)].contains(pos))
            return i + 1;
    return AreaNone;
}

// Keeps the bar inside the one rectangle that encloses all screens, so gaps between screens of
// different sizes are not excluded. Coordinates left of or above the primary screen are negative
// and handled by the minimum.
QPoint DlgShareToolBar::ClampDrag(const QPoint& target, const QList<QRect>& screens)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    for (const QRect& g : screens) {
        left = std::min(left, g.left());
        top = std::min(top, g.top());
        right = std::max(right, g.right());
        bottom = std::max(bottom, g.bottom());
    }
    int x = target.x();
    int y = target.y();
    if (x < left)
        x = left;
    if (y < top)
        y = top;
    // QRect::right() is the last column inside, so on a single screen 1920 wide the limit is 1919
    // - kWidth.
    if (x + kWidth > right)
        x = right - kWidth;
    if (y + kHeight > bottom)
        y = bottom - kHeight;
    return QPoint(x, y);
}

// The parent counts only in the call that creates the bar. The result of new is dropped because
// the constructor stores the pointer itself.
DlgShareToolBar* DlgShareToolBar::GetInstance(QWidget* parent)
{
    if (s_toolBar == nullptr)
        new DlgShareToolBar(parent);
    return s_toolBar;
}

DlgShareToolBar::DlgShareToolBar(QWidget* parent) : QWidget(parent)
{
    KeepOutOfShare(this);
    // Known before the menus are made: they reach the bar through GetInstance.
    s_toolBar = this;
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends moves only while a button is held, and the hover highlight would
    // never follow the cursor.
    setMouseTracking(true);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    setGeometry(0, 0, kWidth, kHeight);
    hide();
    m_pAnnotateMenu = new DlgShareToolAnnotateMenu(this);
    m_pAnnotateMenu->SetMenuText(tr(" 允许参会人批注"), tr(" 显示批注人名称"));
    m_pShareMennu = new DlgShareToolAnnotateMenu(this);
    m_pShareMennu->SetMenuText(tr(" 共享电脑声音"), tr(" 画面流畅度优先"));
    m_pShareMennu->SetCheckedMenu2(CGlobal::Instance().GetSmoothFirst());
    // Has to follow the making of the two menus, since it connects to their signals.
    InitSlogMap();
    LoadIcons();
    // Has to follow LoadIcons, or the attendee button would start with an empty picture.
    m_imgAttendeeCur = m_imgAttendee;
    UpdateAreas();
}

// The menus go first, while s_toolBar still points here: their code reaches the bar through
// GetInstance, which would create a new one on a null pointer. Deleting a child also takes it off
// the parent's list, so QWidget does not delete it again.
DlgShareToolBar::~DlgShareToolBar()
{
    delete m_pAnnotateMenu;
    delete m_pShareMennu;
    if (s_toolBar == this)
        s_toolBar = nullptr;
}

void DlgShareToolBar::LoadIcons()
{
    m_imgMicOn = Svg(":/Image/VideoSvg/shareTool_micOn.svg");
    m_imgMicOff = Svg(":/Image/VideoSvg/shareTool_micOff.svg");
    m_imgMicNone = Svg(":/Image/VideoSvg/shareTool_micNone.svg");
    m_imgSpeakerOn = Svg(":/Image/VideoSvg/shareTool_speakerOn.svg");
    m_imgSpeakerOff = Svg(":/Image/VideoSvg/shareTool_speakerOff.svg");
    m_imgSpeakerNone = Svg(":/Image/VideoSvg/shareTool_speakNone.svg");
    m_imgCameraOn = Svg(":/Image/VideoSvg/shareTool_cameraOn.svg");
    m_imgCameraOff = Svg(":/Image/VideoSvg/shareTool_cameraOff.svg");
    m_imgCameraNone = Svg(":/Image/VideoSvg/shareTool_cameraNone.svg");
    m_imgAttendee = Svg(":/Image/VideoSvg/shareTool_attendee.svg");
    m_imgAttendeeLock = Svg(":/Image/VideoSvg/meeting_lock_attendee.svg");
    m_imgMore = Svg(":/Image/VideoSvg/shareTool_more.svg");
    m_imgAnnotate = Svg(":/Image/VideoSvg/shareTool_annotate.svg");
    m_imgEndShare = Svg(":/Image/VideoSvg/shareTool_endshare.svg");
    m_imgOpenShare = Svg(":/Image/VideoSvg/shareTool_openshare.svg");
    m_imgArrowUp = Svg(":/Image/VideoSvg/shareTool_arrowUp.svg");
    m_imgArrowDown = Svg(":/Image/VideoSvg/shareTool_arrowDown.svg");
    // The dot keeps its own size, and paintEvent leaves it out if this load fails.
    m_imgRedDot.load(QStringLiteral(":Image/mnuBottom/reddot.svg"));
}

void DlgShareToolBar::InitSlogMap()
{
    QGlobalData* hub = QGlobalData::Instance();
    SDKSignal* sdk = SDKSignal::GetInstance();
    connect(sdk, &SDKSignal::sigMeetingLock, this, [this](bool bLock) {
        m_bLockIcon = bLock;
        m_imgAttendeeCur = bLock ? m_imgAttendeeLock : m_imgAttendee;
        RepaintArea(AreaAttendee);
    });
    // Treats the more menu as closed after a role change, so the next click on that button asks to
    // open it.
    connect(hub, &QGlobalData::sigLocalRoleChange, this, [this](int) { m_bShowMoreMenu = false; });
    connect(hub, &QGlobalData::sigSwitchDualMode, this, [this](bool) {
        if (isVisible())
            emit sigShowToolBar(false);
    });
    connect(this, &DlgShareToolBar::sigShareTipMove, this, &DlgShareToolBar::OnShareTipMove);
    connect(this, &DlgShareToolBar::sigShowToolBar, this, &DlgShareToolBar::OnShowToolBar);
    connect(this, &DlgShareToolBar::sigShowPopupMenu, this, &DlgShareToolBar::OnShowPopupMenu);
    // While the bar is hidden the ticks are not touched; TestPressBtn loads them from QGlobalData
    // when the menu is opened. Setting them emits no click, so the news is not sent back as a
    // change by the user.
    connect(hub, &QGlobalData::sigUpdateAnnonateRight, this, [this](int iEditControl, int iEditorName, int) {
        if (!isVisible())
            return;
        m_pAnnotateMenu->SetCheckedMenu1(iEditControl == 2);
        m_pAnnotateMenu->SetCheckedMenu2(iEditorName != 0);
    });
    connect(m_pShareMennu, &DlgShareToolAnnotateMenu::sigCheckedAnnonateOrShareMenu, this,
            &DlgShareToolBar::OnShareMenuChecked);
    connect(m_pAnnotateMenu, &DlgShareToolAnnotateMenu::sigCheckedAnnonateOrShareMenu, this,
            &DlgShareToolBar::OnAnnotateMenuChecked);
    connect(hub, &QGlobalData::sigLocalMicStatus, this, [this](int s) {
        m_iMicStatus = s;
        RepaintArea(AreaMic);
    });
    connect(hub, &QGlobalData::sigLcoalCameraStatus, this, [this](int s) {
        m_iCameraStatus = s;
        RepaintArea(AreaCamera);
    });
    connect(hub, &QGlobalData::sigLocalSpeakerStatus, this, [this](int s) {
        m_iSpeakerStatus = s;
        RepaintArea(AreaSpeaker);
    });
    connect(sdk, &SDKSignal::sigCommentsStartComents, this, [this] {
        if (!ShareManager::GetInstance().IsOtherShare())
            emit sigShareToolClickAnnonate();
    });
}

// Numbers outside the valid range, such as that of no area, give an empty rectangle, and updating
// an empty rectangle repaints nothing.
QRect DlgShareToolBar::AreaRect(int index) const
{
    if (index < 1 || index > AreaCount)
        return QRect();
    return m_areas[size_t(index - 1)];
}

// The annotate arrow exists only while the local screen is shared. That can change without notice
// to the bar, so painting, hit testing and menu placement each call this first.
void DlgShareToolBar::UpdateAreas()
{
    m_areas = LayoutAreas(MeetingRoomShareManager::Instance()->IsLocalScreenShare());
}

void DlgShareToolBar::RepaintArea(int index)
{
    update(AreaRect(index));
}

// Asks the tip bar rather than looking at this bar's own position, so both bars agree on the side
// they open to.
bool DlgShareToolBar::IsUpper() const
{
    return DlgShareTipBar::GetInstance()->IsInUpperHalf();
}

// Sets the stored option, the running audio share and the tick together. The tick raises no click,
// so OnShareMenuChecked does not run again.
void DlgShareToolBar::SetShareAudio(bool on)
{
    CGlobal::Instance().SetShareAudio(on);
    CKoRTCHelper::GetInstance().EnableShareAudio(on);
    if (m_pShareMennu != nullptr)
        m_pShareMennu->SetCheckedMenu1(on);
}

bool DlgShareToolBar::IsNoPopupShown()
{
    return !m_pAnnotateMenu->isVisible() && !m_pShareMennu->isVisible() && !m_bMicListShown &&
           !DlgShareToolMoreMenu::GetInstance()->isVisible();
}

// The flags hold what the next arrow click flips. A menu that closes by itself must clear its flag
// here, or the next click would turn true into false and open nothing. Any other widget is
// ignored.
void DlgShareToolBar::SetPopupMenuShown(QWidget* menu, bool shown)
{
    if (menu == m_pAnnotateMenu)
        m_bShowAnnonateMenu = shown;
    else if (menu == m_pShareMennu)
        m_bShowShareMenu = shown;
}

// In screen coordinates, as the bar is a window: for a bar at x = 100 it is 100 + 314 + 30 = 444.
int DlgShareToolBar::GetMoreBtnCenterX() const
{
    const QRect more = m_areas[AreaMore - 1];
    return x() + more.x() + more.width() / 2;
}

// Lets the list's owner report a change the arrow did not cause. The flag picks the arrow's
// direction, and the next arrow click flips it.
void DlgShareToolBar::SetMicListShown(bool shown)
{
    m_bMicListShown = shown;
    update();
}

void DlgShareToolBar::SetSpeakerListShown(bool shown)
{
    m_bSpeakerListShown = shown;
    update();
}

void DlgShareToolBar::SetCameraListShown(bool shown)
{
    m_bCameraListShown = shown;
    update();
}

// With no video control of our own the role counts as 0, which gives the end caption. paintEvent
// tests the same condition for the picture, so the two must change together.
QString DlgShareToolBar::EndShareCaption() const
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const int role = me != nullptr ? me->GetRole() : 0;
    return ShareManager::GetInstance().IsOtherShare() && role >= 3 ? tr("共享屏幕") : tr("结束共享");
}

// Reached through sigShowToolBar. Showing centres the bar on the tip bar and puts it at the top,
// or at the bottom edge of the room's display when the pair is in the lower half.
void DlgShareToolBar::OnShowToolBar(bool bShow)
{
    DlgShareTipBar* tip = DlgShareTipBar::GetInstance();
    if (bShow) {
        const int x = tip->x() + (tip->width() - kWidth) / 2;
        const QRect rc = DlgShareTipBar::RoomRect();
        const int y = IsUpper() ? 0 : rc.y() + rc.height() - kHeight;
        qInfo() << QStringLiteral("setGeometry(%1, %2, %3, %4)").arg(x).arg(y).arg(kWidth).arg(kHeight);
        setGeometry(x, y, kWidth, kHeight);
        showNormal();
        raise();
        // Repeats the position after showing and raising, before sigShareToolMove announces it.
        move(x, y);
        emit sigShareToolMove();
    } else {
        hide();
    }
    // Sent on hiding too, so the tip bar is asked to show in either case.
    emit tip->sigShowShareTipBar(true);
}

// Follows the tip bar, sitting above it in the upper half and below it in the lower. It emits no
// sigShareToolMove, so this step does not answer a move with another one.
void DlgShareToolBar::OnShareTipMove()
{
    if (!isVisible())
        return;
    DlgShareTipBar* tip = DlgShareTipBar::GetInstance();
    const int x = tip->x() + (tip->width() - width()) / 2;
    // bottom() is the tip bar's last row, so the two windows overlap by one row and leave no gap
    // for the cursor to fall through.
    int y = IsUpper() ? tip->y() - height() : tip->geometry().bottom();
    // In the upper half the tip bar can be closer to the edge than this bar is high; a y of -20 on
    // a screen starting at 0 becomes 0.
    y = std::max(y, ScreenRectOf(tip).top());
    qInfo() << QStringLiteral("setGeometry(%1, %2, %3, %4)").arg(x).arg(y).arg(kWidth).arg(kHeight);
    setGeometry(x, y, kWidth, kHeight);
}

// Brings both check box menus to the requested state and leaves alone one already in it, so a
// visible menu is not moved by a repeated request.
void DlgShareToolBar::OnShowPopupMenu(bool bShowAnnonateMenu, bool bShowShareMenu)
{
    UpdateAreas();
    const bool upper = IsUpper();
    auto place = [this, upper](DlgShareToolAnnotateMenu* menu, const QRect& arrow, bool clampRight) {
        // Centres the menu on the arrow. For the share arrow at 572, 14 wide, and a menu 158 wide,
        // that is the bar's x + 572 + 7 - 79 = x + 500.
        int x = this->x() + arrow.x() + arrow.width() / 2 - menu->width() / 2;
        const int y = upper ? geometry().bottom() + 2 : this->y() - menu->height() - 2;
        // Used for the share arrow at the bar's right end, where the menu could run off the
        // display: with a right edge of 1919 its x is at most 1761.
        if (clampRight) {
            const QRect rc = DlgShareTipBar::RoomRect();
            if (x + menu->width() > rc.right())
                x = rc.right() - menu->width();
        }
        menu->show();
        menu->move(x, y);
        QPointer<DlgShareToolAnnotateMenu> guard(menu);
        // Sets the place again once the window has been up for 200 ms. It never shows the menu, so
        // one hidden in the meantime stays hidden, and nothing runs if it was deleted.
        QTimer::singleShot(200, menu, [guard, x, y] {
            if (guard)
                guard->setGeometry(x, y, DlgShareToolAnnotateMenu::kWidth, DlgShareToolAnnotateMenu::kHeight);
        });
    };
    // While someone else shares, the annotation menu is neither opened nor closed here; the share
    // menu below works in both cases.
    if (!ShareManager::GetInstance().IsOtherShare()) {
        if (bShowAnnonateMenu && !m_pAnnotateMenu->isVisible())
            place(m_pAnnotateMenu, m_areas[AreaAnnotateArrow - 1], false);
        else if (!bShowAnnonateMenu && !m_pAnnotateMenu->isHidden())
            m_pAnnotateMenu->hide();
    }
    if (bShowShareMenu && !m_pShareMennu->isVisible())
        place(m_pShareMennu, m_areas[AreaShareArrow - 1], true);
    else if (!bShowShareMenu && !m_pShareMennu->isHidden())
        m_pShareMennu->hide();
}

// Stores each choice in CGlobal, from where TestPressBtn sets the ticks at the next opening, and
// also passes it to the RTC helper at once.
void DlgShareToolBar::OnShareMenuChecked(bool sound, bool smooth)
{
    qInfo() << "[APP]share options, sound:" << sound << ", smooth:" << smooth;
    CGlobal::Instance().SetShareAudio(sound);
    CKoRTCHelper::GetInstance().EnableShareAudio(sound);
    CGlobal::Instance().SetSmoothFirst(smooth);
    CKoRTCHelper::GetInstance().SetQosPreference(smooth);
}

// Uses the same coding TestPressBtn reads back: 2 or 0 for the first box, 1 or 0 for the second.
// The local values are written before the request goes out, so a reopened menu shows the choice
// without waiting for a reply.
void DlgShareToolBar::OnAnnotateMenuChecked(bool allowed, bool names)
{
    qInfo() << "[APP]annotation options, allowed:" << allowed << ", names:" << names;
    QGlobalData* hub = QGlobalData::Instance();
    hub->m_iEditControl = allowed ? 2 : 0;
    hub->m_iEditorName = names ? 1 : 0;
    CKoSignalHelper::GetInstance().ModifyCommentPrivilege(allowed ? 2 : 0, names ? 1 : 0, 1);
}

// Remembers cursor and bar position in screen coordinates. Nothing is clicked yet; the release
// decides between click and drag.
void DlgShareToolBar::mousePressEvent(QMouseEvent* event)
{
    m_bPressed = true;
    m_ptPressGlobalPos = event->globalPos();
    m_ptPressPos = pos();
    DlgShareTipBar::GetInstance()->SavePosAndRaise();
}

void DlgShareToolBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bPressed) {
        UpdateAreas();
        const int hit = HitArea(m_areas, event->pos());
        // Off all areas the last rectangle is kept; m_iHoverBtn alone tells paintEvent whether to
        // highlight.
        if (hit != AreaNone)
            m_rcHoverBtn = AreaRect(hit);
        if (hit != m_iHoverBtn) {
            const QRect before = AreaRect(m_iHoverBtn);
            m_iHoverBtn = hit;
            update(before);
            update(m_rcHoverBtn);
        }
        return;
    }
    QList<QRect> screens;
    for (QScreen* s : QGuiApplication::screens())
        screens << s->geometry();
    const QPoint before = pos();
    // Measured from the press, not from the last step, so clamping at an edge does not build up an
    // offset. Bar at (100, 0), press at (500, 500), cursor now at (530, 510): the target is (130,
    // 10).
    const QPoint at = ClampDrag(m_ptPressPos + (event->globalPos() - m_ptPressGlobalPos), screens);
    setGeometry(at.x(), at.y(), kWidth, kHeight);
    // Compares with the place before this event, not with the start of the drag. The flags are
    // cleared along with the windows, so the next arrow click opens a menu again.
    if (std::abs(at.x() - before.x()) >= kMenuCloseStep || std::abs(at.y() - before.y()) >= kMenuCloseStep) {
        m_bShowMoreMenu = false;
        m_bShowAnnonateMenu = false;
        m_bShowShareMenu = false;
        emit DlgShareToolMoreMenu::GetInstance()->sigShowShareToolMoreMenu(false);
        emit sigShowPopupMenu(false, false);
    }
    emit sigShareToolMove();
}

void DlgShareToolBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_bPressed = false;
    const QPoint moved = event->globalPos() - m_ptPressGlobalPos;
    // Moves below the slop have already shifted the bar, but it travelled with the cursor, so the
    // local position normally still lies in the pressed area.
    if (std::abs(moved.x()) < kClickSlop && std::abs(moved.y()) < kClickSlop)
        TestPressBtn(event->pos());
    else
        DlgShareTipBar::GetInstance()->ReShow();
}

// Runs a click in three steps: emit the button's own signal or note a menu request, repaint the
// highlight, then settle the menu flags and send them out.
void DlgShareToolBar::TestPressBtn(const QPoint& pos)
{
    UpdateAreas();
    const int before = m_iHoverBtn;
    // Taken before m_rcHoverBtn is overwritten, so the old highlight can be repainted.
    const QRect beforeRect = m_rcHoverBtn;
    bool moreReq = false;
    bool annotateReq = false;
    bool shareReq = false;
    const int hit = HitArea(m_areas, pos);
    m_iHoverBtn = hit;
    if (hit != AreaNone)
        m_rcHoverBtn = AreaRect(hit);
    const auto centreX = [this](int area) { return x() + AreaRect(area).x() + AreaRect(area).width() / 2; };
    switch (hit) {
    case AreaMic:
        emit sigShareToolClickMic(false);
        break;
    case AreaMicArrow:
        // The flag flips before the signal, which carries the wanted state and the arrow's centre
        // on the screen for placing the list.
        m_bMicListShown = !m_bMicListShown;
        emit sigToolMicMoreClicked(centreX(AreaMicArrow), m_bMicListShown);
        break;
    case AreaSpeaker:
        emit sigShareToolClickSpeaker();
        break;
    case AreaSpeakerArrow:
        m_bSpeakerListShown = !m_bSpeakerListShown;
        emit sigToolSpeakerMoreClicked(centreX(AreaSpeakerArrow), m_bSpeakerListShown);
        break;
    case AreaCamera:
        emit sigShareToolClickCamera(false);
        break;
    case AreaCameraArrow:
        m_bCameraListShown = !m_bCameraListShown;
        emit sigToolCameraMoreClicked(centreX(AreaCameraArrow), m_bCameraListShown);
        break;
    case AreaAttendee:
        emit sigShareToolClickAttendee();
        break;
    case AreaMore:
        moreReq = true;
        break;
    case AreaAnnotate:
        OnClickAnnotate();
        break;
    case AreaAnnotateArrow:
        annotateReq = true;
        break;
    case AreaEndShare:
        emit sigShareToolEndShare();
        break;
    case AreaShareArrow:
        shareReq = true;
        break;
    default:
        break;
    }
    if (hit != before) {
        update(beforeRect);
        update(m_rcHoverBtn);
    }
    // At most one of the three flags is left true. With the annotation menu open, a click on the
    // share arrow clears the first flag and sets the other, so one menu closes as the other opens;
    // a second click on the same arrow closes it, and a click elsewhere on the bar closes all.
    if (moreReq) {
        m_bShowMoreMenu = !m_bShowMoreMenu;
        m_bShowAnnonateMenu = false;
        m_bShowShareMenu = false;
    } else if (annotateReq) {
        m_bShowAnnonateMenu = !m_bShowAnnonateMenu;
        m_bShowMoreMenu = false;
        m_bShowShareMenu = false;
        RepaintArea(AreaAnnotateArrow);
    } else if (shareReq) {
        m_bShowShareMenu = !m_bShowShareMenu;
        m_bShowMoreMenu = false;
        m_bShowAnnonateMenu = false;
        RepaintArea(AreaShareArrow);
    } else {
        m_bShowMoreMenu = false;
        m_bShowAnnonateMenu = false;
        m_bShowShareMenu = false;
    }
    // Loads the ticks before the menu is shown, as the values may have changed while it was
    // closed.
    if (m_bShowAnnonateMenu) {
        QGlobalData* hub = QGlobalData::Instance();
        m_pAnnotateMenu->SetCheckedMenu1(hub->m_iEditControl == 2);
        m_pAnnotateMenu->SetCheckedMenu2(hub->m_iEditorName != 0);
    }
    if (m_bShowShareMenu) {
        m_pShareMennu->SetCheckedMenu1(CGlobal::Instance().GetShareAudio());
        m_pShareMennu->SetCheckedMenu2(CGlobal::Instance().GetSmoothFirst());
    }
    // Sent after every click, also with false, because that is how open menus are closed.
    emit DlgShareToolMoreMenu::GetInstance()->sigShowShareToolMoreMenu(m_bShowMoreMenu);
    emit sigShowPopupMenu(m_bShowAnnonateMenu, m_bShowShareMenu);
}

// Opens annotation only if ShareManager reports the share as the same as the desktop; otherwise
// the user gets a hint.
void DlgShareToolBar::OnClickAnnotate()
{
    if (ShareManager::GetInstance().IsShareSameToDesktop())
        emit QGlobalData::Instance()->sigClickOpenComments();
    else
        Toast::showTipMeetingRoom(tr("共享屏幕后才能打开批注"), nullptr, nullptr, QString(), 3000, true);
}

void DlgShareToolBar::enterEvent(QEvent*) {}

// Ends the press, so a later move without a button is taken as hover and does not drag the bar.
void DlgShareToolBar::leaveEvent(QEvent*)
{
    m_bPressed = false;
}

// Sent from the event rather than from OnShowToolBar, so a show or hide by another route is
// reported as well.
void DlgShareToolBar::showEvent(QShowEvent*)
{
    emit sigShareToolHadShow(true);
}

void DlgShareToolBar::hideEvent(QHideEvent*)
{
    emit sigShareToolHadShow(false);
}

void DlgShareToolBar::paintEvent(QPaintEvent*)
{
    UpdateAreas();
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(kBarColor);
    p.drawRoundedRect(rect(), 8, 8);
    const QFont font = GetYaHeiFont(12);
    p.setFont(font);
    const int h = height();
    const QColor separator(QStringLiteral("#80000000"));
    const QRect more = m_areas[AreaMore - 1];
    // Rebuilt here because the stored rectangle is empty without the arrow, and the second
    // separator must not move. With more at 314 the lines fall at x = 387 and 493. The 87 has to
    // match the step in LayoutAreas.
    const QRect annotateArrow(more.x() + 87 + kButtonWidth, kAreaTop, kArrowWidth, kAreaHeight);
    p.setPen(separator);
    p.drawLine(more.x() + 73, 16, more.x() + 73, h - 16);
    p.drawLine(annotateArrow.x() + 32, 16, annotateArrow.x() + 32, h - 16);

    // 1 is on and 0 is off; any other status gets the third picture.
    const auto statusImage = [](int status, const QImage& on, const QImage& off, const QImage& none) {
        return status == 1 ? on : status == 0 ? off : none;
    };
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const bool otherShareForAttendee =
        ShareManager::GetInstance().IsOtherShare() && me != nullptr && me->GetRole() >= 3;
    DlgShareTipBar* tip = DlgShareTipBar::GetInstance();
    for (int index = 1; index <= AreaCount; ++index) {
        const QRect r = m_areas[size_t(index - 1)];
        if (r.isEmpty())
            continue;
        if (index == m_iHoverBtn) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(QStringLiteral("#19FFFFFF")));
            p.drawRoundedRect(r, 4, 4);
            // Puts back the pen and brush the highlight replaced.
            p.setPen(kTextColor);
            p.setBrush(kBarColor);
        }
        // The device lists are drawn from flags, as their windows are not held here, while the two
        // check box menus are asked directly.
        if (r.width() == kArrowWidth) {
            bool open = false;
            if (index == AreaMicArrow)
                open = m_bMicListShown;
            else if (index == AreaSpeakerArrow)
                open = m_bSpeakerListShown;
            else if (index == AreaCameraArrow)
                open = m_bCameraListShown;
            else if (index == AreaAnnotateArrow)
                open = m_pAnnotateMenu->isVisible();
            else
                open = m_pShareMennu->isVisible();
            p.drawImage(QRect(r.x() + 1, r.y() + 24, 12, 12), open ? m_imgArrowDown : m_imgArrowUp);
            continue;
        }
        QImage picture;
        QString caption;
        bool redDot = false;
        switch (index) {
        case AreaMic:
            picture = statusImage(m_iMicStatus, m_imgMicOn, m_imgMicOff, m_imgMicNone);
            caption = tr("麦克风");
            break;
        case AreaSpeaker:
            picture = statusImage(m_iSpeakerStatus, m_imgSpeakerOn, m_imgSpeakerOff, m_imgSpeakerNone);
            caption = tr("扬声器");
            break;
        case AreaCamera:
            picture = statusImage(m_iCameraStatus, m_imgCameraOn, m_imgCameraOff, m_imgCameraNone);
            caption = tr("摄像头");
            break;
        case AreaAttendee:
            picture = m_imgAttendeeCur;
            caption = tr("参会者");
            // The tip bar keeps the counts; they are read at paint time, so a change shows with
            // the next repaint.
            redDot = tip->HasPendingApply();
            break;
        case AreaMore:
            picture = m_imgMore;
            caption = tr("更多");
            redDot = tip->HasUnreadMessage();
            break;
        case AreaAnnotate:
            picture = m_imgAnnotate;
            caption = tr("互动批注");
            break;
        // Arrows have left the loop above, so only the end share button gets here.
        default:
            picture = otherShareForAttendee ? m_imgOpenShare : m_imgEndShare;
            caption = EndShareCaption();
            break;
        }
        // Centres the 28 pixel picture in the 60 pixel button, with 16 on either side. The red dot
        // reaches past its upper right corner, its top at 8 + 6 - 8 = 6, still inside the bar.
        const QRect pic(r.x() + 16, r.y() + 6, 28, 28);
        p.drawImage(pic, picture);
        if (redDot && !m_imgRedDot.isNull())
            p.drawImage(QRect(pic.right() + 8 - m_imgRedDot.width(), pic.top() - 8, m_imgRedDot.width(),
                              m_imgRedDot.height()),
                        m_imgRedDot);
        p.setPen(kTextColor);
        p.drawText(QRect(r.x(), pic.bottom() + 3, kButtonWidth, h - 43), Qt::AlignHCenter | Qt::AlignTop, caption);
    }
}
