#include "roomsidepanels.h"
#include "roomwords.h"

#include "qglobalfunc.h"
#include "roompaneldropmenu.h"
#include "toolbarbutton.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {

// The panel as a window of its own or back inside the side column.
void SetPanelWindow(QWidget* panel, bool popup)
{
    const Qt::WindowFlags flags = popup ? (Qt::FramelessWindowHint | Qt::Tool) : Qt::FramelessWindowHint;
    if (panel->windowFlags() != flags)
        panel->setWindowFlags(flags);
}

} // namespace

// The drop menu's "弹出" and "关闭" act on the current tab.
class RoomSidePanels::DropMenuEntries : public RoomPanelDropMenuHost {
public:
    explicit DropMenuEntries(RoomSidePanels& panels) : m_panels(panels) {}
    void PopOutPanel() override { m_panels.PopOutCurrent(); }
    void ClosePanel() override { m_panels.CloseCurrent(); }

private:
    RoomSidePanels& m_panels;
};

RoomSidePanels::RoomSidePanels(QObject* parent, std::unique_ptr<RoomSidePanelsHost> host, Widgets widgets)
    : QObject(parent), m_host(std::move(host)), m_w(widgets)
{
    m_dropMenu = new RoomPanelDropMenu(m_w.room, std::make_unique<DropMenuEntries>(*this));
}

void RoomSidePanels::ToggleDropMenu(const QPoint& cursor)
{
    m_dropMenu->Toggle(cursor);
}

RoomSidePanels::~RoomSidePanels() = default;

void RoomSidePanels::ForgetTabs()
{
    m_emAttendeeStyle = kHidden;
    m_iChatWidgetStyle = kHidden;
}

RoomSidePanels::Decision RoomSidePanels::Decide(const State& state, int orderMode, int switchMode, int requestWindows,
                                              bool isPopup)
{
    Decision o{state.attendeeStyle, state.chatStyle, Action::None};
    // The style a requested panel opens in.
    int style = kDocked;
    if (state.shareRunning) {
        // While anything is shared a panel opens only as a pop-up.
        if (orderMode != 2)
            return o;
        style = kFloating;
    } else if (orderMode == 1) {
        switch (switchMode) {
        case 1:
            o.attendeeStyle = kHidden;
            o.chatStyle = kHidden;
            o.action = Action::Layout;
            break;
        case 2: {
            bool changed = false;
            for (int* st : {&o.attendeeStyle, &o.chatStyle})
                if (*st == kFloating) {
                    *st = kDocked;
                    changed = true;
                }
            o.action = changed ? Action::WidenThenLayout : Action::Layout;
            break;
        }
        case 3:
            if (state.captionExists && state.captionVisible)
                o.action = Action::HideCaptionColumn;
            break;
        case 4:
            if (state.captionExists)
                o.action = Action::ShowCaptionColumn;
            break;
        default:
            break;
        }
        return o;
    } else if (orderMode == 2) {
        const bool popup = (state.captionExists && state.captionVisible) || state.fullScreen || state.maximized;
        style = popup || isPopup ? kFloating : kDocked;
    } else {
        return o;
    }
    switch (requestWindows) {
    case 1:
        o.attendeeStyle = style;
        o.chatStyle = kHidden;
        o.action = Action::Layout;
        break;
    case 2:
        o.chatStyle = style;
        o.attendeeStyle = kHidden;
        o.action = Action::Layout;
        break;
    case 4:
        o.attendeeStyle = kHidden;
        o.action = Action::Layout;
        break;
    case 5:
        o.chatStyle = kHidden;
        o.action = Action::Layout;
        break;
    case 3:
        o.action = Action::ShowCaption;
        break;
    case 6:
        o.action = Action::HideCaption;
        break;
    default:
        break;
    }
    return o;
}

QPoint RoomSidePanels::RoomPosForPanels(const QRect& room, const QSize& size, const QRect& screen)
{
    const QRect wanted(room.topLeft(), size);
    if (room.x() <= 0 || screen.contains(wanted))
        return room.topLeft();
    return QPoint(screen.right() + 1 - size.width(), room.y());
}

void RoomSidePanels::Order(int orderMode, int switchMode, int requestWindows, bool isPopup)
{
    qInfo() << "[APP]orderFloatWindow orderMode:" << orderMode << ",switchMode:" << switchMode
            << ",requestWindows:" << requestWindows << ",isPopup:" << isPopup;
    QWidget* caption = m_host->CaptionPanel();
    State state;
    state.shareRunning = m_host->ShareRunning();
    state.captionExists = caption != nullptr;
    state.captionVisible = caption && !caption->isHidden() && !m_w.column->isHidden();
    state.fullScreen = m_host->RoomFullScreen();
    state.maximized = m_host->RoomMaximized();
    state.attendeeStyle = m_emAttendeeStyle;
    state.chatStyle = m_iChatWidgetStyle;
    const Decision o = Decide(state, orderMode, switchMode, requestWindows, isPopup);
    m_emAttendeeStyle = o.attendeeStyle;
    m_iChatWidgetStyle = o.chatStyle;
    switch (o.action) {
    case Action::None:
        break;
    case Action::Layout:
    case Action::WidenThenLayout:
        // The docked column is part of the room's width already (the
        // room's minimum counts the side frame when it shows).
        LayOut(m_w.room->size());
        break;
    case Action::ShowCaption:
        m_host->ShowCaptionPanel(true);
        break;
    case Action::HideCaption:
        m_host->ShowCaptionPanel(false);
        break;
    case Action::HideCaptionColumn:
        caption->hide();
        m_w.column->hide();
        break;
    case Action::ShowCaptionColumn:
        caption->show();
        m_w.column->show();
        m_w.panel->hide();
        break;
    }
}

void RoomSidePanels::LayOut(const QSize& roomSize)
{
    const int role = m_host->LocalRole();
    int selector = 0;
    if (role < 3 || m_host->ChatAppMeeting()) {
        m_w.pageRow->show();
        m_w.requestButton->setVisible(role < 3);
        selector = 50;
    } else {
        m_w.pageRow->hide();
        m_w.requestDot->hide();
        m_host->RefreshRequests();
        m_w.attendeePages->setCurrentIndex(0);
    }
    qInfo() << "[APP]showAttendeeChat attendee:" << m_emAttendeeStyle << ",chat:" << m_iChatWidgetStyle
            << ",selector:" << selector;
    if (m_emAttendeeStyle == kDocked)
        ShowAttendeeDocked();
    else if (m_emAttendeeStyle == kFloating)
        ShowAttendeeFloating();
    if (m_iChatWidgetStyle == kFloating)
        ShowChatFloating();
    else if (m_iChatWidgetStyle == kDocked)
        ShowChatDocked();
    const int page = m_w.tabs->currentIndex();
    if ((m_iChatWidgetStyle == kHidden && page == 1) || (m_emAttendeeStyle == kHidden && page == 0))
        m_w.panel->hide();
    QWidget* caption = m_host->CaptionPanel();
    const bool captionShown = caption && !caption->isHidden();
    if (m_emAttendeeStyle != kDocked && m_iChatWidgetStyle != kDocked && !captionShown)
        m_w.column->hide();
    QWidget* room = m_w.room;
    const QPoint pos = RoomPosForPanels(room->geometry(), roomSize, m_host->DesktopRect());
    if (pos != room->geometry().topLeft())
        room->move(pos);
    m_host->RestartAttendeeRefresh();
    UpdateLockIcons();
}

void RoomSidePanels::ShowAttendeeDocked()
{
    QWidget* panel = m_w.panel;
    SetPanelWindow(panel, false);
    m_w.tabs->setCurrentIndex(0);
    m_w.floatingTitleBar->setFixedHeight(0);
    m_w.allButton->move(11, 10);
    m_w.secondButton->move(118, 10);
    m_w.requestButton->move(224, 10);
    QFrame* frame = m_w.column;
    m_w.tabRow->setGeometry(0, 0, frame->width(), 40);
    m_w.tabRow->show();
    panel->setGeometry(1, m_w.tabRow->height(), frame->width() - 2, frame->height() - m_w.tabRow->height());
    m_w.attendeeTab->setChecked(true);
    frame->show();
    panel->showNormal();
    panel->raise();
}

void RoomSidePanels::PreparePopup(int page, const QSize& size, const QString& title, const QPoint& close)
{
    QWidget* panel = m_w.panel;
    SetPanelWindow(panel, true);
    m_w.tabs->setCurrentIndex(page);
    m_w.floatingTitleBar->setFixedHeight(50);
    m_w.floatingTitleBar->show();
    // The layout still holds the minimum of the last form (a page row
    // shown then) until it is worked out again; a resize before that
    // would be clamped to the old minimum.
    if (QLayout* layout = panel->layout())
        layout->activate();
    panel->resize(size);
    m_w.floatingTitle->setText(title);
    m_w.floatingTitle->adjustSize();
    m_w.floatingTitle->move((panel->width() - m_w.floatingTitle->width()) / 2, 16);
    m_w.closeButton->move(close);
}

void RoomSidePanels::ShowPopup(const QSize& size)
{
    QWidget* panel = m_w.panel;
    QGlobalFunc::MoveToAppCenter(panel);
    panel->showNormal();
    panel->raise();
    panel->setFocus();
    m_host->RestorePopupAfterShare(panel);
    // Once the window manager placed it, the size is set again.
    QTimer::singleShot(100, panel, [panel, size] { panel->resize(size); });
}

void RoomSidePanels::ShowAttendeeFloating()
{
    const bool manager = m_host->LocalRole() < 3;
    const QSize size = manager ? kManagerAttendeeFloatSize : kAttendeeFloatSize;
    PreparePopup(0, size, manager ? Tr("参会者") : Tr("参会者(%1人)").arg(m_host->AttendeeCount()),
                 QPoint(manager ? 484 : 364, 20));
    m_w.allButton->move(20, 10);
    m_w.secondButton->move(220, 10);
    m_w.requestButton->move(414, 10);
    if (manager)
        m_w.pageRow->setFixedSize(520, 50);
    else
        m_host->UpdateToolBarAttendeeCount();
    ShowPopup(size);
}

void RoomSidePanels::ShowChatDocked()
{
    QWidget* panel = m_w.panel;
    SetPanelWindow(panel, false);
    m_w.tabs->setCurrentIndex(1);
    m_w.floatingTitleBar->setFixedHeight(0);
    m_w.floatingTitleBar->hide();
    QFrame* frame = m_w.column;
    panel->setGeometry(0, m_w.tabRow->height(), frame->width(), frame->height() - m_w.tabRow->height());
    m_w.chatTab->setChecked(true);
    m_host->ChatPlaced(false);
    frame->show();
    panel->show();
}

void RoomSidePanels::ShowChatFloating()
{
    PreparePopup(1, kChatFloatSize, Tr("聊天"), QPoint(484, 18));
    m_w.pageRow->hide();
    m_host->RefreshChatTargets();
    m_host->ChatPlaced(true);
    ShowPopup(kChatFloatSize);
}

void RoomSidePanels::ResizeRoom(bool check, const std::function<void()>& fn, bool resize)
{
    qInfo() << "[APP]TestResizeRoomForShowAttendeeAndChat bCheck:" << check
            << ",m_bExtendWidgetForAttendeeOrChat:" << m_widened;
    if (!resize) {
        m_widened = check;
        if (!check)
            m_host->ToolBarAttendeeUnchecked();
        if (fn)
            fn();
        return;
    }
    QWidget* room = m_w.room;
    const int minWidth = m_host->MinRoomWidth();
    QRect next = room->geometry();
    bool changed = false;
    if (m_widened && !check && !m_host->RoomMaximized()) {
        room->setMinimumWidth(minWidth);
        m_widened = false;
        next.setWidth(next.width() - kPanelWidth);
        changed = true;
    }
    if (!check)
        m_host->ToolBarAttendeeUnchecked();
    if (m_emAttendeeStyle != kFloating && m_iChatWidgetStyle != kFloating) {
        if (m_host->RoomMaximized() || m_host->RoomFullScreen() || m_host->ShareRunning()) {
            room->setMinimumWidth(minWidth);
        } else if (check && !m_widened) {
            const QRect available = m_host->AvailableRect();
            next.setWidth(room->width() > available.width() ? available.width() : next.width() + kPanelWidth);
            m_widened = true;
            room->setMinimumWidth(minWidth + kPanelWidth);
            changed = true;
        } else if (!check && m_widened) {
            next.setWidth(next.width() - kPanelWidth);
            room->setMinimumWidth(minWidth);
            m_widened = false;
            changed = true;
        }
    }
    if (!changed) {
        if (fn)
            fn();
        return;
    }
    // The left edge stays; the room grows or shrinks on the right while the
    // video keeps its width, so only the panel's column appears or goes.
    const int videoWidth = PinVideoWidth();
    room->setGeometry(next);
    if (fn)
        fn();
    ReleaseVideoWidth(videoWidth);
}

int RoomSidePanels::PinVideoWidth()
{
    QFrame* frame = m_w.videoFrame;
    const int width = frame->width();
    frame->setFixedWidth(width);
    return width;
}

void RoomSidePanels::ReleaseVideoWidth(int width)
{
    QFrame* frame = m_w.videoFrame;
    frame->setMinimumWidth(m_host->MinRoomWidth() - 30);
    frame->setMaximumWidth(65536);
    frame->resize(width, frame->height());
}

void RoomSidePanels::MoveDropButtonTo(QPushButton* tab)
{
    m_w.dropButton->move(tab->geometry().right() + 1 - m_w.dropButton->width(), m_w.dropButton->y());
}

void RoomSidePanels::ShowTab(int tab, bool open)
{
    QWidget* panel = m_w.panel;
    const bool chat = tab == 1;
    const int style = chat ? m_iChatWidgetStyle : m_emAttendeeStyle;
    const int other = chat ? m_emAttendeeStyle : m_iChatWidgetStyle;
    m_host->TabChanging(panel, open);
    // A floating tab is only brought to the front; its own buttons close it.
    if (style == kFloating && panel->isVisible()) {
        m_host->RestorePopupAfterShare(panel);
        m_host->ChatFollowsPanel(panel);
        panel->showNormal();
        panel->raise();
        return;
    }
    // Closing a tab that is not open must not narrow the room under the
    // other tab, which is still docked.
    if (!open && style == kHidden && other != kHidden)
        return;
    const int request = chat ? (open ? 2 : 5) : (open ? 1 : 4);
    // The tab buttons are exclusive, which refuses unchecking the last one.
    for (QPushButton* b : {m_w.attendeeTab, m_w.chatTab}) {
        b->setAutoExclusive(false);
        b->setChecked(open && (b == m_w.chatTab) == chat);
        b->setAutoExclusive(true);
    }
    m_host->SetToolBarChecks(open && !chat, open && chat);
    m_host->HideToolTip();
    // Where the panel goes is the window order's decision.
    auto place = [this, chat, request](bool popup) {
        Order(2, 0, request, popup);
        if (!chat)
            m_host->AttendeePageShown(m_w.attendeePages->currentIndex());
        m_host->HideInviteTip();
        MoveDropButtonTo(chat ? m_w.chatTab : m_w.attendeeTab);
    };
    // Over another participant's whiteboard the panel floats.
    if (m_host->OtherShareBoard()) {
        if (!chat)
            qInfo() << "[APP]iReqWindow1:" << request << ",bPopup:" << true;
        place(true);
        return;
    }
    const int videoWidth = PinVideoWidth();
    // The caption side window takes the panel's room; the room keeps its width.
    const bool sideShown = m_host->SideWndShown();
    m_host->RoomWidening();
    ResizeRoom(
        open,
        [chat, request, place] {
            if (!chat)
                qInfo() << "[APP]iReqWindow0:" << request;
            place(false);
        },
        !sideShown);
    ReleaseVideoWidth(videoWidth);
    if (!open)
        m_w.column->hide();
}

// The docked strip's tab buttons open their tab as the tool bar does, so
// the styles, the bar's checks and the room's width stay in step.
void RoomSidePanels::OnTabButton(int tab)
{
    if (tab != 0 && tab != 1)
        return;
    const int style = tab == 1 ? m_iChatWidgetStyle : m_emAttendeeStyle;
    if (style != kHidden && m_w.tabs->currentIndex() == tab)
        return;
    ShowTab(tab, true);
    MoveDropButtonTo(tab == 1 ? m_w.chatTab : m_w.attendeeTab);
}

void RoomSidePanels::PopOutCurrent()
{
    qInfo() << "[APP]onPushButtonPopupClicked";
    m_dropMenu->Hide();
    m_host->HideToolTip();
    if (m_w.tabs->currentIndex() == 1) {
        Order(2, 0, 2, true);
    } else {
        Order(2, 0, 1, true);
        m_host->AttendeePageShown(m_w.attendeePages->currentIndex());
    }
    // The docked column is gone: a widened room narrows back.
    ResizeRoom(false, {}, true);
}

void RoomSidePanels::CloseCurrent()
{
    qInfo() << "onPushButtonCloseAttendeeClicked";
    m_dropMenu->Hide();
    m_host->HideToolTip();
    // The style is dropped first, so a floating tab closes too (the tool
    // bar only raises it).
    if (m_w.tabs->currentIndex() == 1) {
        m_iChatWidgetStyle = kHidden;
        ShowTab(1, false);
    } else {
        m_emAttendeeStyle = kHidden;
        ShowTab(0, false);
    }
}

void RoomSidePanels::FloatAttendee()
{
    Order(2, 0, 1, true);
    // A docked list that floats leaves no empty column behind.
    ResizeRoom(false, {}, true);
}

void RoomSidePanels::HideAttendee()
{
    Order(2, 0, 4, false);
    ResizeRoom(false, {}, true);
}

// The floating attendee or chat panel follows the cursor and keeps its size.
bool RoomSidePanels::DragFloating(QMouseEvent* event)
{
    if (m_emAttendeeStyle != kFloating && m_iChatWidgetStyle != kFloating)
        return false;
    QWidget* panel = m_w.panel;
    if (event->type() == QEvent::MouseButtonPress) {
        panel->showNormal();
        panel->raise();
        m_dragLast = event->globalPos();
        return true;
    }
    if (event->buttons() != Qt::LeftButton)
        return true;
    const QPoint delta = event->globalPos() - m_dragLast;
    panel->move(panel->pos() + delta);
    if (m_emAttendeeStyle == kFloating)
        panel->resize(m_host->LocalRole() > 2 ? kAttendeeFloatSize : kManagerAttendeeFloatSize);
    else
        panel->resize(kChatFloatSize);
    m_dragLast = event->globalPos();
    return true;
}

void RoomSidePanels::CreateLockIcons()
{
    if (m_pLabelLockTitle)
        return;
    m_pLabelLockTitle = new QLabel(m_w.floatingTitleBar);
    m_pLabelLockTitle->setFixedSize(20, 20);
    m_pLabelLockTitle->setScaledContents(true);
    QPixmap lock;
    QGlobalFunc::GetSvgPixImage(GetSkinImagePath() + QStringLiteral("VideoSvg/meeting_lock_20.svg"), 40, 40, lock);
    m_pLabelLockTitle->setPixmap(lock);
    m_pLabelLockTitle->hide();
    m_pLabelLockTab = new QLabel(m_w.attendeeTab);
    m_pLabelLockTab->setFixedSize(16, 16);
    m_pLabelLockTab->setScaledContents(true);
    QGlobalFunc::GetSvgPixImage(GetSkinImagePath() + QStringLiteral("VideoSvg/meeting_lock_16.svg"), 32, 32, lock);
    m_pLabelLockTab->setPixmap(lock);
    m_pLabelLockTab->hide();
}

void RoomSidePanels::UpdateLockIcons()
{
    if (!m_pLabelLockTitle || !m_pLabelLockTab)
        return;
    if (!m_host->MeetingLocked()) {
        m_pLabelLockTitle->hide();
        m_pLabelLockTab->hide();
        return;
    }
    const QLabel* title = m_w.floatingTitle;
    const int titleX = title->x() + QFontMetrics(title->font()).horizontalAdvance(title->text()) + 4;
    const int titleY = title->y() + title->height() / 2 + 2 - m_pLabelLockTitle->height() / 2;
    m_pLabelLockTitle->move(titleX, titleY);
    m_pLabelLockTitle->setVisible(m_emAttendeeStyle == kFloating);
    const QPushButton* tab = m_w.attendeeTab;
    const QFontMetrics tabMetrics(tab->font());
    const int tabX = tabMetrics.horizontalAdvance(tab->text()) - tabMetrics.horizontalAdvance(QStringLiteral("  ")) + 4;
    m_pLabelLockTab->move(tabX, tab->height() / 2 - m_pLabelLockTab->height() / 2 + 1);
    m_pLabelLockTab->show();
}
