/*
 * Runs the three pages of the attendee panel: a tab click goes through the button group to
 * ShowPage, and typed text is stored for the open page and passed on as a search. CreateLists
 * makes the two lists and connects the search box, which has no effect here before that.
 * RestartRefresh delays and merges updates; when its timer fires, Refresh has the lists sorted,
 * searches again and rewrites the counts. The meeting's start type decides what the second page
 * lists, searches and counts.
 */
#include "roomattendeepanel.h"
#include "roomwords.h"

#include "attendeewidget.h"
#include "qglobaldata.h"
#include "resizeablewindowwidget.h"

#include <komeetingdll/cglobal.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <utility>

RoomAttendeePanel::RoomAttendeePanel(QObject* parent, RoomAttendeePanelHost& host, Widgets widgets)
    : QObject(parent), m_host(host), m_w(widgets)
{
    m_timerFreshAttendee.setSingleShot(true);
    connect(&m_timerFreshAttendee, &QTimer::timeout, this, &RoomAttendeePanel::Refresh);
    for (QPushButton* b : {m_w.allButton, m_w.secondButton, m_w.requestButton})
        b->setCheckable(true);
    m_w.allButton->setChecked(true);
    m_pAttendeePageGroup = new QButtonGroup(this);
    m_pAttendeePageGroup->setExclusive(true);
    // The ids are also the page indexes of the stacked widget, since ShowPage uses one number for
    // both. idClicked comes from the user's clicks and not from setChecked, so ShowPage can check
    // a button without being called again.
    m_pAttendeePageGroup->addButton(m_w.allButton, 0);
    m_pAttendeePageGroup->addButton(m_w.secondButton, 1);
    m_pAttendeePageGroup->addButton(m_w.requestButton, 2);
    connect(m_pAttendeePageGroup, &QButtonGroup::idClicked, this, &RoomAttendeePanel::ShowPage);
}

// Later calls return at once, which also keeps the search box from being connected twice.
void RoomAttendeePanel::CreateLists()
{
    if (m_pAttendeeWidget)
        return;
    m_pAttendeeWidget = new AttendeeWidget(m_w.allFrame);
    m_pMuteAttendeeWidget = new AttendeeWidget(m_w.secondFrame);
    // The second page lists the invitees still to join in a meeting the chat
    // application started, the unmuted attendees otherwise.
    if (CGlobal::m_startType != 0)
        m_pMuteAttendeeWidget->UpdateListCollapsed();
    else
        m_pMuteAttendeeWidget->UpdateList();
    // Each list sits in a frame that keeps it filling the frame and offers
    // "弹出" and "关闭" for it.
    const std::pair<ResizeableWindowWidget*, AttendeeWidget*> frames[] = {{m_w.allFrame, m_pAttendeeWidget},
                                                                         {m_w.secondFrame, m_pMuteAttendeeWidget}};
    for (const auto& [frame, list] : frames) {
        // The flag carries no window type, so the frame stays a child inside its page.
        frame->setWindowFlags(Qt::FramelessWindowHint);
        frame->SetTopStyle();
        frame->SetContentWidget(list);
        // New flags hide a widget; its page decides whether it shows.
        frame->show();
    }
    m_w.allFrame->SetTitle(Tr("参会者"));
    m_w.allFrame->SetPopupStyle(0);
    m_w.secondFrame->SetTitle(Tr("未静音"));
    m_w.pages->setCurrentIndex(0);
    connect(m_w.search, &QLineEdit::textChanged, this, &RoomAttendeePanel::OnSearchTextChanged);
    connect(m_w.search, &QLineEdit::returnPressed, this, &RoomAttendeePanel::SearchAgain);
}

// The page must be switched before the text is set, because setText triggers OnSearchTextChanged,
// which files the text under the current page. With "li" on page 0 and nothing on page 1, the
// other order would wipe the "li" when page 1 is opened. An unchanged text emits nothing and
// starts no search.
void RoomAttendeePanel::ShowPage(int page)
{
    if (QAbstractButton* button = m_pAttendeePageGroup->button(page))
        button->setChecked(true);
    m_w.pages->setCurrentIndex(page);
    MoveTabLine(page);
    // Each page keeps the text last searched on it.
    if (const QString* search = PageSearch(page))
        m_w.search->setText(*search);
}

// Centres the line under the button's text, not under the button. The sums take the text as
// left-aligned on the first, centred on the second and right-aligned on the third. For a second
// button at x = 100, 120 wide, with 60 px of text and a 20 px line, x = 100 + 30 + 20 = 150.
void RoomAttendeePanel::MoveTabLine(int page)
{
    QFrame* line = m_w.underline;
    const int w = line->width();
    auto textWidth = [](QPushButton* b) { return QFontMetrics(b->font()).horizontalAdvance(b->text()); };
    int x = 0;
    if (page == 0) {
        const int t = textWidth(m_w.allButton);
        x = m_w.allButton->x() + (t - w) / 2;
    } else if (page == 1) {
        const int t = textWidth(m_w.secondButton);
        x = m_w.secondButton->x() + (m_w.secondButton->width() - t) / 2 + (t - w) / 2;
    } else if (page == 2) {
        const int t = textWidth(m_w.requestButton);
        // QRect::right() is x + width - 1, so 1 is added to get the true edge.
        x = m_w.requestButton->geometry().right() + 1 - t + (t - w) / 2;
    }
    line->move(x, 40);
}

// A role below 3 gets all the tabs and stays on its page. A role of 3 or more goes back to the
// first page: it keeps the row without the request tab if the start type is not 0, and otherwise
// loses the whole row. The row itself may be null.
void RoomAttendeePanel::ShowPagesForRole(int role)
{
    const auto firstPage = [this] {
        m_w.pages->setCurrentIndex(0);
        m_w.allButton->setChecked(true);
    };
    if (role < 3 || CGlobal::m_startType != 0) {
        m_w.requestButton->show();
        if (m_w.pageRow)
            m_w.pageRow->show();
        if (role >= 3) {
            m_w.requestButton->hide();
            firstPage();
        }
        return;
    }
    if (m_w.pageRow)
        m_w.pageRow->hide();
    m_w.requestDot->hide();
    m_host.RefreshRequests();
    firstPage();
}

// Null for a page without a stored text, including the -1 of an empty stacked widget, so callers
// have to test it.
QString* RoomAttendeePanel::PageSearch(int page)
{
    if (page < 0 || page >= static_cast<int>(m_searches.size()))
        return nullptr;
    return &m_searches[static_cast<size_t>(page)];
}

void RoomAttendeePanel::OnSearchTextChanged(const QString& text)
{
    qInfo() << "[APP]on_searchLineEdit_textChanged arg1:" << text;
    if (QString* search = PageSearch(m_w.pages->currentIndex()))
        *search = text;
    SearchCurrentPage(text);
}

// Repeats the search with unchanged text, for which the line edit sends no textChanged.
void RoomAttendeePanel::SearchAgain()
{
    SearchCurrentPage(m_w.search->text());
}

void RoomAttendeePanel::SearchCurrentPage(const QString& text)
{
    QGlobalData* hub = QGlobalData::Instance();
    switch (m_w.pages->currentIndex()) {
    case 0:
        emit hub->sigSearchAttendeeListByText(text);
        break;
    case 1:
        if (CGlobal::m_startType != 0)
            emit hub->sigKoChatSearchUnJoinListByText(text);
        else
            emit hub->sigSearchAttendeeMicOnListByText(text);
        break;
    case 2:
        m_host.SearchRequests(text);
        break;
    default:
        break;
    }
}

// Each call starts the wait afresh, so a burst ends in one refresh: calls at 0, 100 and 200 ms
// with `ms` = 300 give a single Refresh at 500. The lock icons do not wait for it.
void RoomAttendeePanel::RestartRefresh(int ms)
{
    m_timerFreshAttendee.stop();
    m_timerFreshAttendee.start(ms);
    m_host.UpdateLockIcons();
}

// The sort is announced before the search, so the filter runs on the new order. The count shows in
// the floating title for a role of 3 or more and on the docked tab for 3 exactly; the first page's
// button shows it for everyone.
void RoomAttendeePanel::Refresh()
{
    QGlobalData* hub = QGlobalData::Instance();
    emit hub->sigUpdateVectorSort();
    SearchAgain();
    const int count = hub->GetAttendeeCount();
    const int role = m_host.LocalRole();
    if (m_host.PanelFloating()) {
        QLabel* title = m_w.floatingTitle;
        title->setText(role < 3 ? Tr("参会者") : Tr("参会者(%1人)").arg(count));
        // The label must take the size of its new text before its width is used: 100 px in a 300
        // px bar gives x = 100.
        title->adjustSize();
        title->move((m_w.floatingTitleBar->width() - title->width()) / 2, 16);
    } else {
        m_w.tabButton->setText(role == 3 ? Tr("  参会者(%1人)").arg(count) : Tr("  参会者"));
    }
    m_w.allFrame->setWindowTitle(Tr("全部(%1人)").arg(count));
    m_w.allButton->setText(Tr("全部(%1人)").arg(count));
    UpdateTabCounts();
    m_host.ListsRefreshed();
    emit hub->sigUpdateAttendeeWidget();
}

// With `frameTitle` false the frame's window title keeps its earlier count.
void RoomAttendeePanel::ShowAllCount(int count, bool frameTitle)
{
    const QString all = Tr("全部(%1人)").arg(count);
    if (frameTitle)
        m_w.allFrame->setWindowTitle(all);
    m_w.allButton->setText(all);
}

// The label needs a parent widget, as it is centred over that width.
void RoomAttendeePanel::CenterFloatingTitle()
{
    QLabel* title = m_w.floatingTitle;
    title->adjustSize();
    title->move((title->parentWidget()->width() - title->width()) / 2, 16);
}

int RoomAttendeePanel::CurrentPage() const { return m_w.pages->currentIndex(); }

void RoomAttendeePanel::UpdateTabCounts()
{
    QGlobalData* hub = QGlobalData::Instance();
    if (CGlobal::m_startType != 0)
        m_w.secondButton->setText(Tr("未入会(%1人)").arg(hub->GetKoChatUnJoinCount()));
    else
        m_w.secondButton->setText(Tr("未静音(%1人)").arg(hub->GetUserNotMuteCount()));
    m_w.secondFrame->show();
    // The lists changed under the search: it is run again on the open page.
    SearchAgain();
}
