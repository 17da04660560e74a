/*
 * Reads the live meeting state, turns it into an ordered list of rows, and uses that list to size,
 * place, paint and hit-test the menu. Opening goes through sigShowShareToolMoreMenu to OnShowMenu,
 * and showEvent then fixes the height for the current rows. LayoutRows runs again before a paint,
 * a hover test or a click, so rectangles and captions follow the state of that moment. A release
 * on a row emits that row's signal, then the menu hides and clears the tool bar's flag for it.
 * Rows, rectangles and icons are tied together by the item index, not by the position on screen.
 */
#include "dlgsharetoolmoremenu.h"
#include "keepoutofshare.h"

#include "common/utility.h"
#include "dlgsharetipbar.h"
#include "dlgsharetoolbar.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

DlgShareToolMoreMenu* s_menu = nullptr;

// The room answers these only once it offers the entries.
bool AskRoom(const char* method)
{
    // The room is reached by method name through Qt's meta-object, so the name must match an
    // invokable method without arguments that returns bool. With no room, or no such method, the
    // answer stays false and the entry is left out. The index check comes first because
    // invokeMethod prints a warning for an unknown name. A direct connection is needed to have the
    // return value on the next line.
    QWidget* room = MeetingController::GetInstance()->GetMeetingRoomWidget();
    bool answer = false;
    if (room != nullptr && room->metaObject()->indexOfMethod(QByteArray(method).append("()").constData()) >= 0)
        QMetaObject::invokeMethod(room, method, Qt::DirectConnection, Q_RETURN_ARG(bool, answer));
    return answer;
}

} // namespace

// Depends on the given state alone, and the push order is the order on screen. A default state
// gives eight rows: invite, chat, layout, meeting settings, local record, audio, video and end
// meeting. MenuHeight then yields 36 * 8 + 12 = 300.
std::vector<DlgShareToolMoreMenu::Row> DlgShareToolMoreMenu::VisibleRows(const State& s)
{
    std::vector<Row> rows;
    // The V2 rows need both the V2 mode and the translation right. V2 mode without the right shows
    // no subtitle row at all, since the plain one below requires V2 to be off. The AI summary sits
    // inside this condition, so it also needs role 0 or 1 and its own right. Role 1 with V2 and
    // both rights adds check-in, V2 subtitle and AI summary to the default eight: 11 rows, height
    // 408.
    const bool v2 = s.v2Subtitle && s.translationRight;
    if (!s.inGroupDiscussion)
        rows.push_back({ItemInvite, QStringLiteral("邀请")});
    rows.push_back({ItemChat, QStringLiteral("聊天")});
    rows.push_back({ItemLayout, QStringLiteral("窗口布局")});
    if (s.groupDiscussEntry)
        rows.push_back({ItemGroupDiscuss, QStringLiteral("分组讨论")});
    rows.push_back({ItemMeetingSet, QStringLiteral("会议设置")});
    if (s.role < 3 || s.localStartSignIn)
        rows.push_back({ItemCheckIn, s.startCheckIn ? QStringLiteral("发起签到") : QStringLiteral("查看签到")});
    rows.push_back({ItemLocalRecord, QStringLiteral("本地录制")});
    if (s.showSubTitle && !s.v2Subtitle)
        rows.push_back({ItemSubtitle, QStringLiteral("字幕")});
    if (v2) {
        rows.push_back({ItemV2Subtitle, s.openV2Subtitle ? QStringLiteral("关闭字幕") : QStringLiteral("开启字幕")});
        if (s.role < 2 && s.summaryRight)
            rows.push_back(
                {ItemAISummary, s.openAISummary ? QStringLiteral("关闭AI总结") : QStringLiteral("AI总结")});
    }
    rows.push_back({ItemAudioSet, QStringLiteral("音频设置")});
    rows.push_back({ItemVideoSet, QStringLiteral("视频设置")});
    if (s.creatorSameAccount)
        rows.push_back({ItemAssist, QStringLiteral("会控助手")});
    if (s.helpEntry)
        rows.push_back({ItemHelp, s.askHelp ? QStringLiteral("取消帮助") : QStringLiteral("请求帮助")});
    rows.push_back({ItemEndMeeting, QStringLiteral("结束会议")});
    return rows;
}

DlgShareToolMoreMenu::State DlgShareToolMoreMenu::CurrentState()
{
    QGlobalData* hub = QGlobalData::Instance();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    State s;
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    // Without an own video control the role falls back to 3, which hides the AI summary, and hides
    // check-in unless the local sign-in flag is set.
    s.role = me != nullptr ? me->GetRole() : 3;
    s.inGroupDiscussion = signal.IsInGroupDiscussion();
    s.groupDiscussEntry = AskRoom("IsGroupDiscussEntryShown");
    s.helpEntry = AskRoom("IsHelpEntryShown");
    s.showSubTitle = CGlobal::Instance().IsShowSubTitle();
    s.v2Subtitle = CGlobalSubtitleData::IsSportV2Subtitle();
    s.translationRight = signal.IsMeetingTranslationRight();
    s.summaryRight = signal.IsMeetingSummaryRight();
    s.creatorSameAccount = signal.IsCreaterSameAccount();
    s.localStartSignIn = hub->IsLocalStartSignIn();
    s.startCheckIn = hub->m_bStartCheckIn;
    s.openV2Subtitle = CGlobalSubtitleData::bOpenV2Subtitle;
    s.openAISummary = CGlobalSubtitleData::bOpenAISummary;
    // The pending help request of a discussion group.
    s.askHelp = !hub->m_strHelpRequestId.isEmpty();
    return s;
}

// Created on first use. The parent counts only in that first call; later calls ignore it.
DlgShareToolMoreMenu* DlgShareToolMoreMenu::GetInstance(QWidget* parent)
{
    if (s_menu == nullptr)
        s_menu = new DlgShareToolMoreMenu(parent);
    return s_menu;
}

DlgShareToolMoreMenu::DlgShareToolMoreMenu(QWidget* parent) : QWidget(parent)
{
    KeepOutOfShare(this);
    // Lets what lies behind show through at the rounded corners that paintEvent leaves unpainted.
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events arrive only while a button is held, and rows would not
    // highlight on plain hover.
    setMouseTracking(true);
    // The dialog type makes this a top-level window even with a parent, so its geometry is in
    // screen coordinates, as the cursor test in InitSlogMap and the placement beside the bar
    // require.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog | Qt::WindowStaysOnTopHint);
    // A provisional height only; showEvent sets the real one from the visible rows.
    const int n = CGlobal::Instance().IsShowSubTitle() ? 10 : 9;
    setGeometry(0, 0, kWidth, MenuHeight(n));
    const QString skin = GetSkinImagePath();
    // Indexed by Item, so the order must follow the enum and not the screen order. Slot 0 stands
    // for ItemNone and stays empty.
    const QString paths[16] = {
        QString(),
        QStringLiteral(":/Image/VideoSvg/menumore_invite.svg"),
        QStringLiteral(":/Image/VideoSvg/menu_chat.svg"),
        QStringLiteral(":/Image/VideoSvg/menumore_layout.svg"),
        QStringLiteral(":/Image/VideoSvg/menumore_meetingset.svg"),
        QStringLiteral(":/Image/VideoSvg/menu_checkin.svg"),
        QStringLiteral(":/Image/VideoSvg/menumore_record.svg"),
        QStringLiteral(":/Image/VideoSvg/menumore_zimu2.svg"),
        QStringLiteral(":/Image/VideoSvg/audio_settings.svg"),
        QStringLiteral(":/Image/VideoSvg/menu_camera_open2.svg"),
        QStringLiteral(":/Image/VideoSvg/menumore_close.svg"),
        QStringLiteral(":/Image/VideoSvg/menu_groupdiscussion.svg"),
        QStringLiteral(":/Image/VideoSvg/menu_controlassistant.svg"),
        QStringLiteral(":/Image/VideoSvg/tool_button_help.svg"),
        skin + QStringLiteral("VideoSvg/ico_more_zimu.svg"),
        skin + QStringLiteral("VideoSvg/ico_more_ai.svg"),
    };
    m_icons.resize(16);
    for (int i = 1; i < 16; ++i)
        QGlobalFunc::GetSvgImage(paths[i], 40, 40, m_icons[size_t(i)], false);
    m_imgRedDot.load(QStringLiteral(":Image/mnuBottom/reddot.svg"));
    InitSlogMap();
}

void DlgShareToolMoreMenu::InitSlogMap()
{
    QGlobalData* hub = QGlobalData::Instance();
    // The rows depend on the role, so an open menu is closed and the next opening builds the list
    // for the new role.
    connect(hub, &QGlobalData::sigLocalRoleChange, this, [this](int) {
        if (isVisible())
            hide();
    });
    // OnShowMenu is private; other classes open or close the menu by emitting this signal.
    connect(this, &DlgShareToolMoreMenu::sigShowShareToolMoreMenu, this, &DlgShareToolMoreMenu::OnShowMenu);
    connect(hub, &QGlobalData::sigFocusOut, this, [this](QObject*) {
        const QPoint cursor = QCursor::pos();
        qInfo() << "[APP]sigFocusOut, rcMenu:" << geometry() << ",ptCur:" << cursor;
        // Focus loss is ignored while the cursor is on the tool bar or on the menu itself, so
        // going from one to the other does not close it.
        if (isHidden() || DlgShareToolBar::GetInstance()->geometry().contains(cursor) || geometry().contains(cursor))
            return;
        // Passing this as context drops the pending call if the menu is destroyed within the 100
        // ms.
        QTimer::singleShot(100, this, [this] {
            qInfo() << "hide";
            hide();
            DlgShareToolBar::GetInstance()->SetShowMoreMenu(false);
        });
    });
}

void DlgShareToolMoreMenu::PlaceAgainstToolBar()
{
    DlgShareToolBar* bar = DlgShareToolBar::GetInstance();
    // Centres the menu on the bar's more button; with a width of 132 the left edge lies 66 pixels
    // left of the centre.
    const int x = bar->GetMoreBtnCenterX() - width() / 2;
    // Opens below the bar when the tip bar is in the upper half, otherwise above. Both leave one
    // free pixel row: QRect::bottom() is y + height - 1, so a bar at y 100 and 76 high has bottom
    // 175 and the menu starts at 177. Opening upward depends on the menu's own height.
    const int y = DlgShareTipBar::GetInstance()->IsInUpperHalf() ? bar->geometry().bottom() + 2
                                                                   : bar->y() - height() - 1;
    move(x, y);
}

void DlgShareToolMoreMenu::OnShowMenu(bool bShow)
{
    if (!bShow) {
        hide();
        return;
    }
    PlaceAgainstToolBar();
    show();
}

void DlgShareToolMoreMenu::showEvent(QShowEvent*)
{
    m_rows = VisibleRows(CurrentState());
    const State s = CurrentState();
    m_bShowCheckIn = s.role < 3 || s.localStartSignIn;
    if (m_bShowCheckIn)
        qInfo() << "[APP]DlgShareToolMoreMenu::showEvent";
    setGeometry(x(), y(), kWidth, MenuHeight(int(m_rows.size())));
    // Placed again because the height may just have changed; a menu opening upward would otherwise
    // overlap the bar or stand off from it.
    PlaceAgainstToolBar();
    LayoutRows();
}

void DlgShareToolMoreMenu::LayoutRows()
{
    m_rows = VisibleRows(CurrentState());
    // Clears every rectangle first, so an item no longer listed keeps no old area and cannot be
    // hit.
    for (QRect& r : m_rects)
        r = QRect(0, 0, 0, 0);
    // Rows start at 8, 44, 80 and so on, each 32 high with a gap of 4. With eight rows the last
    // spans 260 to 292 in a height of 300, leaving 8 at the bottom as at the top.
    int y = kTopMargin;
    for (const Row& row : m_rows) {
        m_rects[row.item] = QRect(0, y, kWidth, kRowHeight);
        y += kRowPitch;
    }
}

QRect DlgShareToolMoreMenu::ItemRect(int item) const
{
    return item >= 1 && item <= 15 ? m_rects[item] : QRect();
}

void DlgShareToolMoreMenu::TestHoverItem(const QPoint& pos)
{
    // Shown rectangles never overlap, so the order of this list does not affect the result. An
    // item missing here would get no hover highlight.
    static const int order[] = {ItemInvite,   ItemChat,      ItemLayout,     ItemMeetingSet, ItemCheckIn,
                                ItemLocalRecord, ItemSubtitle, ItemAudioSet,  ItemVideoSet,   ItemEndMeeting,
                                ItemAssist,   ItemHelp,      ItemGroupDiscuss, ItemV2Subtitle, ItemAISummary};
    int hit = ItemNone;
    for (int item : order)
        if (m_rects[item].contains(pos)) {
            hit = item;
            break;
        }
    // Off all rows m_rcHoverItem keeps the last rectangle, so the updates below still repaint the
    // row that loses its highlight.
    const QRect before = m_rcHoverItem;
    if (hit != ItemNone)
        m_rcHoverItem = m_rects[hit];
    if (hit != m_iHoverItem) {
        m_iHoverItem = hit;
        update(before);
        update(m_rcHoverItem);
    }
}

void DlgShareToolMoreMenu::TestPressItem(const QPoint& pos)
{
    static const int order[] = {ItemInvite,      ItemChat,     ItemLayout,   ItemMeetingSet,   ItemCheckIn,
                                ItemLocalRecord, ItemSubtitle, ItemAudioSet, ItemVideoSet,     ItemEndMeeting,
                                ItemGroupDiscuss, ItemAssist,  ItemHelp,     ItemV2Subtitle,   ItemAISummary};
    for (int item : order) {
        if (!m_rects[item].contains(pos))
            continue;
        const bool changed = item != m_iHoverItem;
        m_iHoverItem = item;
        m_rcHoverItem = m_rects[item];
        // Directly connected slots run inside this call, while the menu is still visible;
        // mouseReleaseEvent hides it afterwards.
        EmitItem(item);
        if (changed)
            update();
        return;
    }
}

// A new item needs a case here, an enum value, an icon slot, a place in both order lists, and room
// in m_rects, m_icons and the range check of ItemRect.
void DlgShareToolMoreMenu::EmitItem(int item)
{
    switch (item) {
    case ItemInvite: emit sigShareToolMoreMenuClickInvate(); break;
    case ItemChat: emit sigShareToolMoreMenuClickChat(); break;
    case ItemLayout: emit sigShareToolMoreMenuClickLayout(); break;
    case ItemMeetingSet: emit sigShareToolMoreMenuClickMeetingSet(); break;
    case ItemCheckIn: emit sigShareToolMoreMenuClickCheckIn(); break;
    case ItemLocalRecord: emit sigShareToolMoreMenuClickLocalRecord(); break;
    case ItemSubtitle: emit sigShareToolMoreMenuClickSubtitle(); break;
    case ItemAudioSet: emit sigShareToolMoreMenuClickAudioSet(); break;
    case ItemVideoSet: emit sigShareToolMoreMenuClickVideoSet(); break;
    case ItemEndMeeting: emit sigShareToolMoreMenuClickEndMeeting(); break;
    case ItemGroupDiscuss: emit sigShareToolMoreMenuClickGroupDiscuss(); break;
    case ItemAssist: emit sigShareToolMoreMenuClickAssist(); break;
    case ItemHelp: emit sigShareToolMoreMenuClickHelp(); break;
    case ItemV2Subtitle: emit sigShareToolMoreMenuClickV2Subtitle(); break;
    case ItemAISummary: emit sigShareToolMoreMenuClickAISummary(); break;
    default: break;
    }
}

// Does nothing on press; the command is chosen by where the button is released.
void DlgShareToolMoreMenu::mousePressEvent(QMouseEvent*) {}

void DlgShareToolMoreMenu::mouseReleaseEvent(QMouseEvent* event)
{
    LayoutRows();
    TestPressItem(event->pos());
    // Runs for a release in a gap or margin too, so such a click closes the menu without a
    // command.
    hide();
    // Reset here so that the next opening starts without a highlighted row.
    m_iHoverItem = 0;
    DlgShareToolBar::GetInstance()->SetShowMoreMenu(false);
}

void DlgShareToolMoreMenu::mouseMoveEvent(QMouseEvent* event)
{
    LayoutRows();
    TestHoverItem(event->pos());
}

void DlgShareToolMoreMenu::enterEvent(QEvent*) {}

void DlgShareToolMoreMenu::leaveEvent(QEvent*)
{
    m_iHoverItem = 0;
    update();
}

void DlgShareToolMoreMenu::paintEvent(QPaintEvent*)
{
    LayoutRows();
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QColor back(QStringLiteral("#383C44"));
    const QColor text(QStringLiteral("#E0E0E0"));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(rect(), 4, 4);
    p.setFont(GetYaHeiFont(14));
    const bool unread = DlgShareTipBar::GetInstance()->HasUnreadMessage();
    for (const Row& row : m_rows) {
        const QRect r = m_rects[row.item];
        if (row.item == m_iHoverItem) {
            p.setPen(Qt::NoPen);
            // Qt reads eight hex digits as alpha first: 0x19 is 25 of 255, about a tenth of full
            // white over the background.
            p.setBrush(QColor(QStringLiteral("#19FFFFFF")));
            p.drawRoundedRect(r, 4, 4);
            p.setBrush(back);
        }
        // The offset of 6 centres a 20 pixel icon in the 32 pixel row. Its right() is 35, so the
        // caption starts at x 43 and has 132 - 44 = 88 pixels.
        const QRect icon(16, r.y() + 6, 20, 20);
        p.drawImage(icon, m_icons[size_t(row.item)]);
        if (row.item == ItemChat && unread && !m_imgRedDot.isNull())
            p.drawImage(QRect(icon.right() + 8 - m_imgRedDot.width(), icon.top() - 8, m_imgRedDot.width(),
                              m_imgRedDot.height()),
                        m_imgRedDot);
        p.setPen(row.item == ItemEndMeeting ? QColor(QStringLiteral("#FF5959")) : text);
        p.drawText(QRect(icon.right() + 8, r.y(), r.width() - 16 - 20 - 8, kRowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, row.caption);
    }
}
