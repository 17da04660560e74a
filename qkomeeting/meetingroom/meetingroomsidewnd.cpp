/*
 * Builds the room's side panel: a bar of tabs above a stack of two pages, subtitles (type 0) and
 * the AI summary (type 1). The parts talk through signals on the QGlobalData hub instead of
 * calling each other: a clicked tab is announced there, the bar marks it as current and the window
 * switches the page. A choice in a tab's menu travels the same way as a tab type and item id, and
 * OnMenuItem acts on it. Each page scrolls to its newest text for as long as its follow flag is
 * set.
 */
#include "meetingroomsidewnd.h"

#include "common/utility.h"
#include "dlgaisummary.h"
#include "meetingcontroller.h"
#include "meetingroomdialog.h"
#include "meetingroomsidewndaisummary.h"
#include "meetingroomsidewndsubtitle.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <komeetingdll/globalsubtitledata.h>

#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QFont TabFont()
{
    QFont f(QStringLiteral("Microsoft YaHei"));
    f.setPixelSize(14);
    return f;
}

// The menu icon's two looks, shared by every tab of the process.
QImage& MenuIcon(bool hover)
{
    // Both images start null and are handed out by reference, so the first tab's constructor can
    // fill them in place.
    static QImage normal;
    static QImage on;
    return hover ? on : normal;
}

bool FlowEnded()
{
    // The flag is copied while the lock is held, so the caller gets a snapshot that may be
    // outdated by the time it is used.
    QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
    return CGlobalSubtitleData::bAISummaryFlowEnd;
}

bool SummaryStreams()
{
    QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
    return CGlobalSubtitleData::bAISummaryStream;
}

bool HandleUnderCursor(const QScrollArea* area)
{
    if (!area)
        return false;
    const QScrollBar* bar = area->verticalScrollBar();
    if (!bar || bar->isHidden())
        return false;
    // The area tested is 20 pixels wider than the bar, to the right, and in global coordinates to
    // match QCursor::pos(). A bar 8 wide is tested as 28.
    const QRect rect(bar->mapToGlobal(QPoint(0, 0)), QSize(bar->width() + 20, bar->height()));
    return sidewnd::CursorOnHandle(rect, bar->minimum(), bar->maximum(), bar->pageStep(), bar->value(), QCursor::pos());
}

} // namespace

namespace sidewnd {

// Works out where the handle lies from the bar's numbers alone. With a bar 400 high, range 0 to
// 600, page step 400 and value 300, the handle is 400 * 400 / 1000 = 160 long and starts at 300 *
// 240 / 600 = 120 below the bar's top.
bool CursorOnHandle(const QRect& bar, int minimum, int maximum, int pageStep, int value, const QPoint& cursor)
{
    const int range = maximum - minimum;
    // Nothing to scroll means no handle to hit, and a range of 0 would be a division by zero
    // below.
    if (range <= 0)
        return false;
    const int length = bar.height() * pageStep / (range + pageStep);
    const int top = value * (bar.height() - length) / range + bar.top();
    return QRect(bar.left(), top, bar.width(), length).contains(cursor);
}

} // namespace sidewnd

// ---- the tab menu -----------------------------------------------------------------

MeetingRoomSideWndTabMenu::MeetingRoomSideWndTabMenu(QWidget* parent) : QWidget(parent)
{
    resize(100, 111);
    // Popup makes the menu a window of its own that closes on a click outside, while the tab stays
    // its parent; mousePressEvent depends on that parent to learn the tab's type.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Popup | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events would arrive only with a button held, and the hover colour
    // would not follow the cursor.
    setMouseTracking(true);
}

void MeetingRoomSideWndTabMenu::AddItem(const QString& text, int menuId)
{
    m_items.append({QRect(), text, false, menuId});
    // The 24 pixels are the 12 above the first row, where painting starts, and 12 below the last.
    // The position is a placeholder, since ShowTabMenu moves the menu after showing it.
    setGeometry(0, 0, 116, m_itemHeight * m_items.size() + 24);
}

// Painting also sets each row's rectangle, which the mouse handlers use for hit tests. Until the
// first paint the rectangles are empty and no row can be hit.
void MeetingRoomSideWndTabMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform); // high quality is the default now
    QGlobalFunc::PaintShadowBorder(this, &p, 8, 4, false, QColor(QStringLiteral("#4B4F58")));
    QFont f = p.font();
    f.setPixelSize(14);
    p.setFont(f);
    int y = 12;
    for (Item& item : m_items) {
        item.rect = QRect(8, y, width() - 16, m_itemHeight);
        // The hover colour has its alpha first: 0x19 is 25 of 255, so about a tenth of white is
        // laid over the background already painted.
        p.fillRect(item.rect, QColor(item.hovered ? QStringLiteral("#19FFFFFF") : QStringLiteral("#4B4F58")));
        p.setPen(QColor(QStringLiteral("#FFFFFF")));
        p.drawText(item.rect, Qt::AlignCenter | Qt::TextWordWrap, item.text);
        y += m_itemHeight;
    }
}

void MeetingRoomSideWndTabMenu::mouseMoveEvent(QMouseEvent* event)
{
    for (Item& item : m_items) {
        const bool under = item.rect.contains(event->pos());
        // Repaints just the rows whose hover state flips, so moving within one row costs nothing.
        if (under != item.hovered) {
            item.hovered = under;
            update(item.rect);
        }
    }
}

// Any press closes the menu; one in the margin chooses nothing. The row's own id is sent, not its
// position, because the rows differ between tab types. With a parent that is not a tab the type is
// -1, which OnMenuItem ignores.
void MeetingRoomSideWndTabMenu::mousePressEvent(QMouseEvent* event)
{
    hide();
    auto* button = qobject_cast<MeetingRoomSideWndTopTabButton*>(parentWidget());
    for (const Item& item : m_items) {
        if (item.rect.contains(event->pos())) {
            emit QGlobalData::Instance()->sigClickTabMenuItem(button ? button->Type() : -1, item.id);
            return;
        }
    }
}

// ---- one tab ------------------------------------------------------------------------

MeetingRoomSideWndTopTabButton::MeetingRoomSideWndTopTabButton(const QString& text, int type, QWidget* parent)
    : QWidget(parent), m_text(text), m_type(type)
{
    setMouseTracking(true);
    // The icons are loaded by the first tab and reused by later ones. If loading leaves the image
    // null, the next tab tries again.
    if (MenuIcon(false).isNull()) {
        QGlobalFunc::GetSvgImage(GetSkinImagePath() + QStringLiteral("VideoSvg/btnmenu_attendee_normal.svg"), 16, 16,
                                 MenuIcon(false), false);
        QGlobalFunc::GetSvgImage(GetSkinImagePath() + QStringLiteral("VideoSvg/btnmenu_attendee_on.svg"), 16, 16,
                                 MenuIcon(true), false);
    }
}

// State 0 is an unselected tab, 1 the selected one, and 2 the selected one with the cursor on its
// menu icon.
void MeetingRoomSideWndTopTabButton::SetState(int state)
{
    m_state = state;
    update();
}

void MeetingRoomSideWndTopTabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool light = IsNewSkin();
    const QString fill = m_state != 0 ? (light ? "#FFFFFF" : "#383C44") : (light ? "#EBEBEC" : "#2A2E36");
    p.fillRect(rect(), QColor(fill));
    // Kept for the mouse handlers, so the click area follows the last painted size. In a tab 196
    // wide the icon spans x 168 to 183, leaving 12 pixels at the right.
    m_menuRect = QRect(width() - 12 - 16, (height() - 16) / 2, 16, 16);
    if (m_state == 1)
        p.drawImage(m_menuRect, MenuIcon(false));
    else if (m_state == 2)
        p.drawImage(m_menuRect, MenuIcon(true));
    p.setFont(TabFont());
    p.setPen(QColor(GetFontColor()));
    // The text starts at 16 and its width ends it exactly where the icon begins, so the two cannot
    // overlap in layout: for a width of 196 it gets 152 pixels, up to x 168.
    p.drawText(QRect(16, 0, width() - 12 - 16 - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

void MeetingRoomSideWndTopTabButton::mouseMoveEvent(QMouseEvent* event)
{
    // An unselected tab shows no icon, so hovering must not put it into state 2, which would paint
    // it as selected.
    if (m_state == 0)
        return;
    const bool onIcon = m_menuRect.contains(event->pos());
    if (onIcon && m_state != 2)
        SetState(2);
    else if (!onIcon && m_state == 2)
        SetState(1);
}

void MeetingRoomSideWndTopTabButton::mousePressEvent(QMouseEvent* event)
{
    // The press that selects a tab does not open its menu, even where the icon is about to appear;
    // a second press on the icon does.
    if (m_state == 0) {
        emit QGlobalData::Instance()->sigClickTabButton(this);
        return;
    }
    if (m_menuRect.contains(event->pos()))
        ShowTabMenu();
}

void MeetingRoomSideWndTopTabButton::ShowTabMenu()
{
    // Built on the first use and then kept. It is a child of the tab and goes away with it.
    if (!m_menu) {
        m_menu = new MeetingRoomSideWndTabMenu(this);
        m_menu->AddItem(tr("弹出"), 0);
        // The summary tab has no settings row. Its close row is therefore second but still has id
        // 2, so OnMenuItem can treat the ids alike for both types.
        if (m_type != 1)
            m_menu->AddItem(tr("设置"), 1);
        m_menu->AddItem(tr("关闭"), 2);
    }
    m_menu->show();
    const QPoint cursor = QCursor::pos();
    // The menu hangs to the left of the cursor: with the cursor at x 900 and a width of 116 it
    // starts at 784.
    m_menu->move(cursor.x() - m_menu->width(), cursor.y());
}

// ---- the tab bar ----------------------------------------------------------------------

MeetingRoomSideWndTop::MeetingRoomSideWndTop(QWidget* parent) : QWidget(parent)
{
    QGlobalData* hub = QGlobalData::Instance();
    // Value 2 asks for the subtitle tab; value 1, which the settings row sends, is not handled
    // here. HasTab keeps a repeated request from adding a second tab.
    connect(hub, &QGlobalData::sigClickSubtitleItemBtn, this, [this](int type) {
        if (type == 2 && !HasTab(0))
            AddTab(tr("字幕"), 0);
    });
    connect(hub, &QGlobalData::sigOpenV2Subtitle, this, [this](bool open, bool) {
        // Opening is not acted on here. That matters when subtitles are popped out: OnMenuItem
        // then sends open as true, and the bar must not bring the tab back.
        if (!open)
            RemoveTab(0);
    });
    connect(hub, &QGlobalData::sigClickAISummary, this, &MeetingRoomSideWndTop::OnClickAISummary);
    connect(hub, &QGlobalData::sigClickTabButton, this, &MeetingRoomSideWndTop::Select);
}

bool MeetingRoomSideWndTop::HasTab(int type) const
{
    for (const auto* t : m_tabs)
        if (t->Type() == type)
            return true;
    return false;
}

int MeetingRoomSideWndTop::GetCurrentTabType() const { return m_current ? m_current->Type() : -1; }

// Does not check for duplicates itself; callers test HasTab first.
void MeetingRoomSideWndTop::AddTab(const QString& text, int type)
{
    auto* button = new MeetingRoomSideWndTopTabButton(text, type, this);
    m_tabs.append(button);
    LayoutTabs();
    // The new tab is selected through the hub rather than by calling Select, so the window
    // switches its page along with the bar.
    emit QGlobalData::Instance()->sigClickTabButton(button);
}

void MeetingRoomSideWndTop::OnClickAISummary(bool open)
{
    auto* room = qobject_cast<MeetingRoomDialog*>(MeetingController::GetInstance()->GetMeetingRoomWidget());
    if (!room) // a room that holds this bar without the controller knowing it
        room = qobject_cast<MeetingRoomDialog*>(window());
    if (room) {
        // These checks come before the open flag is looked at, so a visible separate summary, or a
        // full-screen or maximised room, leaves the tabs unchanged for both opening and closing.
        if (room->IsAISummaryVisible())
            return;
        if (room->IsFullScreenState() || room->IsMaximizedState())
            return;
    }
    if (!open) {
        RemoveTab(1);
        return;
    }
    if (!HasTab(1))
        AddTab(tr("AI总结"), 1);
}

void MeetingRoomSideWndTop::RemoveTab(int type)
{
    bool wasCurrent = false;
    for (int i = 0; i < m_tabs.size(); ++i) {
        MeetingRoomSideWndTopTabButton* t = m_tabs[i];
        if (t->Type() != type)
            continue;
        wasCurrent = t == m_current;
        // Cleared before the tab goes, so that the Select call that follows does not touch the
        // removed button.
        if (wasCurrent)
            m_current = nullptr;
        m_tabs.remove(i);
        t->hide();
        // The removal may start inside the tab's own menu.
        t->deleteLater();
        break;
    }
    // Also true when the bar had no tabs to begin with, so listeners can get this signal more than
    // once.
    if (m_tabs.isEmpty()) {
        emit QGlobalData::Instance()->sigSideWndCloseAllTab();
        return;
    }
    LayoutTabs();
    // The first remaining tab takes over if the selected one was removed; removing another tab
    // leaves the selection as it is.
    if (wasCurrent)
        emit QGlobalData::Instance()->sigClickTabButton(m_tabs.first());
}

void MeetingRoomSideWndTop::LayoutTabs()
{
    // Guards the division by the number of tabs.
    if (m_tabs.isEmpty())
        return;
    // Whole pixels are used: 393 split over two tabs gives 196 each, and the last pixel column
    // stays empty.
    const int w = width() / m_tabs.size();
    int x = 0;
    for (auto* t : m_tabs) {
        t->setGeometry(x, 0, w, height());
        t->show();
        x += w;
    }
}

void MeetingRoomSideWndTop::Select(QWidget* button)
{
    auto* tab = qobject_cast<MeetingRoomSideWndTopTabButton*>(button);
    // The hub's signal is process-wide, so a button that belongs to another bar, or has already
    // been removed from this one, is ignored.
    if (!tab || !m_tabs.contains(tab))
        return;
    if (m_current && m_current != tab)
        m_current->SetState(0);
    m_current = tab;
    tab->SetState(1);
}

void MeetingRoomSideWndTop::resizeEvent(QResizeEvent* event)
{
    // The tabs are placed by hand instead of by a layout, so each new size needs a fresh
    // LayoutTabs.
    QWidget::resizeEvent(event);
    LayoutTabs();
}

// ---- the side window ----------------------------------------------------------------

MeetingRoomSideWnd::MeetingRoomSideWnd(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MeetingRoomSideWnd"));
    resize(393, 505);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    widgetContent = new QWidget(this);
    widgetContent->setObjectName(QStringLiteral("widgetContent"));
    outer->addWidget(widgetContent);
    auto* content = new QVBoxLayout(widgetContent);
    content->setObjectName(QStringLiteral("verticalLayout_2"));
    content->setSpacing(0);
    content->setContentsMargins(0, 0, 0, 0);
    widgetTopTab = new MeetingRoomSideWndTop(widgetContent);
    widgetTopTab->setObjectName(QStringLiteral("widgetTopTab"));
    widgetTopTab->setFixedHeight(40);
    line = new QFrame(widgetContent);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(1);
    stackedWidget = new QStackedWidget(widgetContent);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    content->addWidget(widgetTopTab);
    content->addWidget(line);
    content->addWidget(stackedWidget);

    pageSubtitle = new QWidget;
    pageSubtitle->setObjectName(QStringLiteral("pageSubtitle"));
    auto* subtitleLayout = new QVBoxLayout(pageSubtitle);
    subtitleLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    subtitleLayout->setSpacing(0);
    subtitleLayout->setContentsMargins(0, 0, 0, subtitleLayout->contentsMargins().bottom());
    scrollAreaSubtitle = new QScrollArea(pageSubtitle);
    scrollAreaSubtitle->setObjectName(QStringLiteral("scrollAreaSubtitle"));
    scrollAreaSubtitle->setFrameShape(QFrame::NoFrame);
    scrollAreaSubtitle->setLineWidth(0);
    // Created without a parent; the scroll area takes ownership in setWidget. The summary page is
    // handled the same way.
    subtitlePage = new MeetingRoomSideWndSubtitle;
    subtitlePage->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    subtitlePage->setGeometry(0, 0, 393, 455);
    scrollAreaSubtitle->setWidget(subtitlePage);
    subtitleLayout->addWidget(scrollAreaSubtitle);
    // The order of the addWidget calls fixes the indexes: subtitles are page 0 and the summary
    // page 1, which the tab handler below relies on.
    stackedWidget->addWidget(pageSubtitle);

    pageAISummary = new QWidget;
    pageAISummary->setObjectName(QStringLiteral("pageAISummary"));
    auto* summaryLayout = new QVBoxLayout(pageAISummary);
    summaryLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    summaryLayout->setSpacing(0);
    summaryLayout->setContentsMargins(0, 12, 0, 16);
    labelSumarryTip = new QLabel(tr("    砚川大模型生成，仅供参考"), pageAISummary);
    labelSumarryTip->setObjectName(QStringLiteral("labelSumarryTip"));
    labelSumarryTip->setFixedSize(200, 18);
    summaryLayout->addWidget(labelSumarryTip);
    summaryLayout->addSpacerItem(new QSpacerItem(12, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    scrollArea_AISummary = new QScrollArea(pageAISummary);
    scrollArea_AISummary->setObjectName(QStringLiteral("scrollArea_AISummary"));
    scrollArea_AISummary->setFrameShape(QFrame::NoFrame);
    scrollArea_AISummary->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_AISummary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_AISummary->setWidgetResizable(true);
    aiSummaryPage = new MeetingRoomSideWndAISummary;
    aiSummaryPage->setObjectName(QStringLiteral("scrollAreaWidgetAISummary"));
    aiSummaryPage->setGeometry(0, 0, 393, 358);
    scrollArea_AISummary->setWidget(aiSummaryPage);
    summaryLayout->addWidget(scrollArea_AISummary);
    widgetSummaryButtons = new QWidget(pageAISummary);
    widgetSummaryButtons->setObjectName(QStringLiteral("widgetSummaryButtons"));
    widgetSummaryButtons->setFixedHeight(50);
    auto* buttons = new QHBoxLayout(widgetSummaryButtons);
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(12);
    buttons->setContentsMargins(16, 16, 16, 0);
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, widgetSummaryButtons);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(34);
        buttons->addWidget(b);
        return b;
    };
    pushButton_copy = button("pushButton_copy", tr("复制"));
    pushButton_save = button("pushButton_save", tr("保存"));
    pushButton_sumarryAgain = button("pushButton_sumarryAgain", tr("再次总结"));
    summaryLayout->addWidget(widgetSummaryButtons);
    stackedWidget->addWidget(pageAISummary);

    // Hidden explicitly, so that showing the parent does not bring the panel up with it.
    hide();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/MeetingRoomSideWnd.qss"));
    scrollAreaSubtitle->setWidgetResizable(true);
    scrollAreaSubtitle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollAreaSubtitle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stackedWidget->setCurrentIndex(0);
    // The tip stays hidden until a summary has text or begins to stream; see the sigShowAISummary
    // handler below.
    labelSumarryTip->hide();
    subtitleLayout->insertSpacing(0, 1);

    connect(pushButton_copy, &QPushButton::clicked, this, &MeetingRoomSideWnd::on_pushButton_copy_clicked);
    connect(pushButton_save, &QPushButton::clicked, this, &MeetingRoomSideWnd::on_pushButton_save_clicked);
    connect(pushButton_sumarryAgain, &QPushButton::clicked, this,
            &MeetingRoomSideWnd::on_pushButton_sumarryAgain_clicked);
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigClickTabButton, this, [this](QWidget* b) {
        auto* tab = qobject_cast<MeetingRoomSideWndTopTabButton*>(b);
        if (tab)
            stackedWidget->setCurrentIndex(tab->Type() == 1 ? 1 : 0);
    });
    connect(hub, &QGlobalData::sigClickTabMenuItem, this, &MeetingRoomSideWnd::OnMenuItem);
    // Position 0 means subtitles outside this panel, so the handler reuses the menu's pop-out path
    // (type 0, id 0). Any other position asks for the subtitle tab. While subtitles are off, a
    // change of position has no effect here.
    connect(hub, &QGlobalData::sigSubtitlePositionChange, this, [hub] {
        if (!CGlobalSubtitleData::bOpenV2Subtitle)
            return;
        if (CGlobalSubtitleData::iPosition != 0)
            emit hub->sigClickSubtitleItemBtn(2);
        else
            emit hub->sigClickTabMenuItem(0, 0);
    });
    connect(hub, &QGlobalData::sigShowAISummary, this, [this](QString text, bool stream, bool, int) {
        if (!text.isEmpty() || stream)
            labelSumarryTip->show();
    });
    connect(hub, &QGlobalData::sigUpdateAiSummaryBtnsState, this, [this](bool loading) {
        const QString text = aisummary::Text();
        // The "too little" text is a notice, not a summary, so it cannot be copied or saved.
        // Summarising again depends on loading alone: with no text and nothing loading, that
        // button is enabled while the other two are not.
        const bool nothing = text.isEmpty() || text == aisummary::TooLittleText();
        pushButton_copy->setEnabled(!nothing);
        pushButton_save->setEnabled(!nothing);
        pushButton_sumarryAgain->setEnabled(!loading);
    });
    QScrollBar* subtitleBar = scrollAreaSubtitle->verticalScrollBar();
    QScrollBar* summaryBar = scrollArea_AISummary->verticalScrollBar();
    // Following stops when the user scrolls away from the end and resumes when they return. With a
    // maximum of 600, moving to 500 clears the flag and moving back to 600 sets it. Growing text
    // raises the maximum without changing the value, so it does not clear the flag by itself.
    connect(subtitleBar, &QScrollBar::valueChanged, this,
            [this, subtitleBar](int v) { m_bFollowSubtitle = v == subtitleBar->maximum(); });
    connect(summaryBar, &QScrollBar::valueChanged, this,
            [this, summaryBar](int v) { m_bFollowSummary = v == summaryBar->maximum(); });
    connect(subtitlePage, &MeetingRoomSideWndSubtitle::sigUpdateSubtitleHeight, this, [this, subtitleBar](int h) {
        // The page is given a minimum height once its text is taller than the visible area;
        // shorter text fits as it is.
        if (scrollAreaSubtitle->height() < h) {
            SetCssProperty(subtitleBar, QStringLiteral("scroll"));
            subtitlePage->SetScroll(true);
            subtitlePage->setMinimumHeight(h);
        }
        if (m_bFollowSubtitle)
            subtitleBar->setValue(subtitleBar->maximum());
    });
    connect(aiSummaryPage, &MeetingRoomSideWndAISummary::sigUpdateAISummaryHeight, this, [this, summaryBar](int h) {
        const bool lower = scrollArea_AISummary->height() < h;
        aiSummaryPage->SetScrollBarShown(lower);
        if (lower)
            SetCssProperty(summaryBar, QStringLiteral("scroll"));
        aiSummaryPage->setMinimumHeight(h);
        // The view is pulled down during streaming alone, so a later height change does not move a
        // finished summary that is being read.
        if (m_bFollowSummary && SummaryStreams())
            summaryBar->setValue(summaryBar->maximum());
    });
}

void MeetingRoomSideWnd::OnMenuItem(int type, int id)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (type == 0 && id == 0) {
        // Stored before the tab is removed and the signal sent, so that listeners already read the
        // new position. If this was the last tab, the close-all signal goes out before the one
        // that opens the subtitles.
        CGlobalSubtitleData::iPosition = 0;
        widgetTopTab->RemoveTab(0);
        emit hub->sigOpenV2Subtitle(true, false);
    } else if (type == 0 && id == 1) {
        emit hub->sigClickSubtitleItemBtn(1);
    } else if (type == 0 && id == 2) {
        widgetTopTab->RemoveTab(0);
    } else if (type == 1 && id == 0) {
        // The tab goes first, then the hub is asked for the separate summary window, so the
        // summary is not shown in both places.
        widgetTopTab->RemoveTab(1);
        emit hub->sigShowDlgAISummary();
    } else if (type == 1 && id == 2) {
        widgetTopTab->RemoveTab(1);
        emit hub->sigCloseAISummary();
    }
}

bool MeetingRoomSideWnd::IsCursorOnScrollHandle() const
{
    return HandleUnderCursor(scrollAreaSubtitle) || HandleUnderCursor(scrollArea_AISummary);
}

QString MeetingRoomSideWnd::GetSavePath(const QString& folder, const QString& fileName)
{
    // The folder is expected without a trailing slash: "D:/notes" and "a.txt" are offered as
    // "D:/notes/a.txt".
    return aisummary::ChooseWithFileDialog(this, folder + QLatin1Char('/') + fileName);
}

void MeetingRoomSideWnd::on_pushButton_copy_clicked(bool) { aisummary::CopySummary(); }

void MeetingRoomSideWnd::on_pushButton_save_clicked(bool) { aisummary::SaveSummary(this, aisummary::ChooseWithFileDialog); }

void MeetingRoomSideWnd::on_pushButton_sumarryAgain_clicked(bool)
{
    // The new summary is followed from its start, even if the user had scrolled up in the old one.
    m_bFollowSummary = true;
    aisummary::SummariseAgain(this, labelSumarryTip);
}

void MeetingRoomSideWnd::SetSummaryButtons(bool enabled)
{
    for (QPushButton* b : {pushButton_copy, pushButton_save, pushButton_sumarryAgain})
        b->setEnabled(enabled);
}

void MeetingRoomSideWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The buttons are set from the flow's state at each showing, so they stay disabled while a
    // summary is still being produced.
    SetSummaryButtons(FlowEnded());
}

MeetingRoomSideWnd::~MeetingRoomSideWnd()
{
    // Cuts the hub's connections while this object is still whole. The base destructor would do so
    // later, when this class's members are already gone and a signal could still reach the
    // handlers above.
    QObject::disconnect(QGlobalData::Instance(), nullptr, this, nullptr);
}

void MeetingRoomSideWnd::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding forgets where the user had scrolled, so the next showing follows the newest text
    // again. Moving the subtitle bar to its maximum agrees with the flag, because the valueChanged
    // handler sets it to true there.
    m_bFollowSubtitle = true;
    m_bFollowSummary = true;
    QScrollBar* bar = scrollAreaSubtitle->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Leaves the buttons enabled while hidden; showEvent sets them again from the real state.
    SetSummaryButtons(true);
}
