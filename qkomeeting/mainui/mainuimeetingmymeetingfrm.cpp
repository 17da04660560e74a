/*
 * Lists a user's upcoming and past meetings on two tabs and loads both page by page. m_currentPage
 * steers it: 1 is planned, 2 is history, 0 forces a load and 3 marks history as stale; a tab
 * handler returns at once when its page is already current, so reloads change the number first.
 * First pages come from a direct call, later ones are requested at the scroll bar's end and arrive
 * through on_initHistoryList. Records live apart from the row widgets, with a text cursor per tab.
 * Both tabs share one scroll area, whose setWidget deletes the content shown before.
 */
#include "mainuimeetingmymeetingfrm.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "common/utility.h"
#include "mainuimeetinghistorywgt.h"
#include "mainuimeetingplannedwgt.h"
#include "mainuimeetingtoattendblankwgt.h"
#include "meetingcontroller.h"
#include "qglobalfunc.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// The answer of MeetingApi_GetAttendList on which RequestAppointList repeats the call.
constexpr int kCallAgain = 20001;

// Reduces a time to its calendar day, for equality tests only: 09:00 and 23:30 of one day give the
// same key, 00:10 of the next day another, which is what starts a new day title.
QString DayKey(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy:MM:dd"));
}

QString CursorText(const MeetingHistoryInfo& info);

} // namespace

MainUiMeetingMyMeetingFrm::MainUiMeetingMyMeetingFrm(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    // Must come before the loops and connects below, which use the buttons, underlines and scroll
    // area it creates.
    BuildForm();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuimeetingmymeetingfrm.qss"));
    // Both underlines start hidden; the tab handlers show one and hide the other when a page is
    // first loaded.
    for (QFrame* underline : {planneLine, historyLine}) {
        underline->setStyleSheet(QStringLiteral("background: #5998FF;border-radius: 2px;"));
        underline->hide();
    }
    m_currentPage = 0;
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MainUiMeetingMyMeetingFrm::on_initHistoryList);
    // A real click on one tab drops the other tab's records and cursor, so that going back there
    // finds an empty list and pulls it afresh. A direct call of on_plannedMeeting_clicked skips
    // this and leaves the history alone.
    connect(plannedMeetingsButton, &QPushButton::clicked, this, [this](bool checked) {
        m_qstrHistoryStart = QStringLiteral("0");
        ClearHistoryList();
        on_plannedMeeting_clicked(checked);
    });
    connect(meetingsHistoryButton, &QPushButton::clicked, this, [this](bool checked) {
        m_qstrAppointStart = QStringLiteral("0");
        ClearAppointList();
        on_meetingHistory_clicked(checked);
    });
    connect(meetingsScrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MainUiMeetingMyMeetingFrm::verticalScrollBarValueChanged);
    meetingsScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    SDKSignal* sdk = SDKSignal::GetInstance();
    // An ID of 0 means there is no appointment to remove.
    connect(sdk, &SDKSignal::sigMeetingNotStartOrEnd, this, [this](bool forAppoint) {
        const int id = MeetingController::GetInstance()->GetAppointID();
        qDebug() << "bAppoint:" << forAppoint << ", iAppointID:" << id;
        if (forAppoint && id != 0 && m_currentPage == 1)
            DeletePlantAppoint(id);
    });
    // A meeting that just ended belongs in the history, so the cached list is dropped in any case.
    // If the history is on screen it is rebuilt now; otherwise the empty list causes a pull at the
    // next visit.
    connect(MeetingController::GetInstance(), &MeetingController::sigEndMeeting, this, [this](int, QString) {
        if (CGlobal::Instance().IsKoChatMeeting())
            return;
        ClearHistoryList();
        m_qstrHistoryStart = QStringLiteral("0");
        if (m_currentPage == 2) {
            m_currentPage = 3;
            updatePlanOrHistortyMeeting(true);
        }
    });
    connect(sdk, &SDKSignal::sigAppointNotExist, this, [this] {
        qDebug() << "[APP]sigAppointNotExist";
        // The visibility test matters because DeletePlantAppoint ends with showNormal and raise,
        // which would bring up a hidden page.
        if (isVisible() && m_currentPage == 1)
            DeletePlantAppoint(MeetingController::GetInstance()->GetAppointID());
    });
}

MainUiMeetingMyMeetingFrm::~MainUiMeetingMyMeetingFrm()
{
    // The planned records are raw pointers owned by the map and have to be freed here; the history
    // entries are held by value.
    ClearAppointList();
    ClearHistoryList();
}

void MainUiMeetingMyMeetingFrm::BuildForm()
{
    setObjectName(QStringLiteral("MainUiMeetingMyMeetingFrm"));
    setWindowTitle(QStringLiteral("Form"));
    resize(670, 570);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(24, 0, 0, 8);
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 8, 0, 0);
    myMeetingTab = new QWidget(this);
    myMeetingTab->setObjectName(QStringLiteral("myMeetingTab"));
    myMeetingTab->setFixedSize(220, 34);
    plannedMeetingsButton = new QPushButton(tr("待参会"), myMeetingTab);
    plannedMeetingsButton->setObjectName(QStringLiteral("plannedMeetingsButton"));
    plannedMeetingsButton->setGeometry(0, 0, 80, 32);
    plannedMeetingsButton->setMinimumSize(80, 32);
    plannedMeetingsButton->setMaximumSize(100, 32);
    meetingsHistoryButton = new QPushButton(tr("历史会议"), myMeetingTab);
    meetingsHistoryButton->setObjectName(QStringLiteral("meetingsHistoryButton"));
    meetingsHistoryButton->setGeometry(80, 0, 81, 32);
    meetingsHistoryButton->setMinimumSize(64, 32);
    meetingsHistoryButton->setMaximumSize(84, 32);
    // Auto-exclusive buttons with the same parent uncheck each other, so one of the two tabs stays
    // checked without further code.
    for (QPushButton* tab : {plannedMeetingsButton, meetingsHistoryButton}) {
        tab->setCheckable(true);
        tab->setAutoExclusive(true);
        tab->setFocusPolicy(Qt::ClickFocus);
    }
    // setChecked does not emit clicked, so this loads nothing; the first load comes from
    // showEvent.
    plannedMeetingsButton->setChecked(true);
    planneLine = new QFrame(myMeetingTab);
    planneLine->setObjectName(QStringLiteral("planneLine"));
    // Centred under its button: 24 + 32 + 24 fills the button's 80 pixels. The history line starts
    // at 105, 25 pixels into the button that begins at 80.
    planneLine->setGeometry(24, 32, 32, 2);
    historyLine = new QFrame(myMeetingTab);
    historyLine->setObjectName(QStringLiteral("historyLine"));
    historyLine->setGeometry(105, 32, 32, 2);
    for (QFrame* underline : {planneLine, historyLine}) {
        underline->setFrameShape(QFrame::HLine);
        underline->setLineWidth(2);
    }
    horizontalLayout->addWidget(myMeetingTab);
    horizontalLayout->addStretch();
    verticalLayout->addLayout(horizontalLayout);
    meetingsScrollArea = new QScrollArea(this);
    meetingsScrollArea->setObjectName(QStringLiteral("meetingsScrollArea"));
    meetingsScrollArea->setStyleSheet(QStringLiteral("border:0px solid rgb(0,0,0);"));
    meetingsScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the content follow the width of the view; the contents installed later by setWidget
    // depend on it too.
    meetingsScrollArea->setWidgetResizable(true);
    auto* contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->resize(646, 513);
    meetingsScrollArea->setWidget(contents);
    verticalLayout->addWidget(meetingsScrollArea);
}

// Page 0 loads the planned tab, while page 1 stops at the handler's guard and keeps its rows. For
// 2 and 3 the clicked signal is emitted by hand, so the connected lambda also clears the planned
// records; page 2 then keeps its rows and page 3 pulls the history again.
void MainUiMeetingMyMeetingFrm::showEvent(QShowEvent* event)
{
    qDebug() << "[APP]MainUiMeetingMyMeetingFrm::showEvent, m_currentPage:" << m_currentPage;
    QWidget::showEvent(event);
    if (m_currentPage == 0 || m_currentPage == 1)
        on_plannedMeeting_clicked(true);
    else
        emit meetingsHistoryButton->clicked(true);
}

// Installs an empty planned list. The expanding spacer stays the last layout item and pushes the
// rows up; the other methods rely on it, taking count() - 1 as the insert position and count() <=
// 1 as "no rows".
void MainUiMeetingMyMeetingFrm::NewPlannedContent()
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("tmpWidget"));
    content->setStyleSheet(QStringLiteral("#tmpWidget{ border: none; background: #FFFFFF; }"));
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 32, 40);
    layout->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    meetingsScrollArea->setWidget(content);
    m_pPlannedWidget = content;
    m_pPlannedLayout = layout;
}

// The flag tells the two blank states apart: true for a good answer without meetings, false for a
// failed request. The pointers are reset because setWidget has just deleted the list they belonged
// to; updatePlantList builds a new one when it finds no layout.
void MainUiMeetingMyMeetingFrm::ShowBlank(bool empty)
{
    auto* blank = new MainUIMeetingToAttendBlankWgt();
    blank->SetBlankState(empty);
    meetingsScrollArea->setWidget(blank);
    m_pPlannedWidget = nullptr;
    m_pPlannedLayout = nullptr;
}

void MainUiMeetingMyMeetingFrm::on_plannedMeeting_clicked(bool checked)
{
    if (!checked || m_currentPage == 1)
        return;
    planneLine->show();
    historyLine->hide();
    // Set before the request below, since TakeRepull draws the rows only while the page is 1.
    m_currentPage = 1;
    NewPlannedContent();
    m_pPlannedWidget->setMaximumWidth(meetingsScrollArea->width() - 10);
    qDebug() << "[APP]on_plannedMeeting_clicked, m_qstrAppointStart:" << m_qstrAppointStart;
    // Records still in the map are drawn without asking the server.
    if (!m_mapAppointInfo.isEmpty())
        updatePlantList();
    else
        RequestAppointList(true);
}

void MainUiMeetingMyMeetingFrm::on_meetingHistory_clicked(bool checked)
{
    if (!checked || m_currentPage == 2)
        return;
    // The planned content is about to be deleted by NewHistoryContent, so its pointers are let go
    // first.
    m_pPlannedWidget = nullptr;
    m_pPlannedLayout = nullptr;
    planneLine->hide();
    historyLine->show();
    m_currentPage = 2;
    // The new content has no rows yet, so drawing has to start again at the first record even when
    // the list is cached.
    m_iHistoryShowCount = 0;
    NewHistoryContent();
    qDebug() << "[APP]on_meetingHistory_clicked, m_qstrHistoryStart:" << m_qstrHistoryStart;
    if (!m_vecHistoryItem.isEmpty())
        updateHistoryList();
    else
        RequestHistoryList(true);
}

// Rebuilds the tab on show. Going through page 0 gets past the handlers' "already current" guard.
// On page 1 the planned tab is rebuilt whatever bHistory says; from 0 or 3 nothing happens unless
// bHistory is true.
void MainUiMeetingMyMeetingFrm::updatePlanOrHistortyMeeting(bool bHistory)
{
    if (m_currentPage == 1) {
        m_currentPage = 0;
        on_plannedMeeting_clicked(true);
    } else if (m_currentPage == 2 || bHistory) {
        m_currentPage = 0;
        on_meetingHistory_clicked(true);
    }
}

// Same layout rule as the planned list: the spacer is the last item, and day titles and rows go in
// before it.
void MainUiMeetingMyMeetingFrm::NewHistoryContent()
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("tmpWidget"));
    content->setStyleSheet(
        QStringLiteral("#tmpWidget{border:none; background:#FFFFFF; font-family:'Microsoft YaHei';}"));
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 32, 0);
    layout->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    meetingsScrollArea->setWidget(content);
    m_pHistoryWidget = content;
    m_pHistoryLayout = layout;
}

void MainUiMeetingMyMeetingFrm::ShowHistoryBlank(bool empty)
{
    auto* blank = new MainUIMeetingHistoryBlankWgt();
    blank->SetBlankState(empty);
    meetingsScrollArea->setWidget(blank);
    m_pHistoryWidget = nullptr;
    m_pHistoryLayout = nullptr;
}

// The drawn count goes back to 0 together with the records, because updateHistoryList uses it as
// an index into them. The cursor is not touched; callers that want the first page reset it
// themselves.
void MainUiMeetingMyMeetingFrm::ClearHistoryList()
{
    m_vecHistoryItem.clear();
    m_iHistoryShowCount = 0;
}

// Only marks the history as stale. Page 3 matches neither handler's guard, so the next showEvent
// takes the history branch, finds no records and pulls the first page.
void MainUiMeetingMyMeetingFrm::SetHistoryNeedRepull()
{
    ClearHistoryList();
    m_qstrHistoryStart = QStringLiteral("0");
    m_currentPage = 3;
}

// setChecked does not emit clicked, so the list is not reloaded. Moving the bar up by one takes it
// off its maximum: valueChanged fires only on a change, so a bar resting at the bottom could not
// ask for the next page again.
void MainUiMeetingMyMeetingFrm::ShowHistoryTab()
{
    meetingsHistoryButton->setChecked(true);
    QScrollBar* bar = meetingsScrollArea->verticalScrollBar();
    if (bar->value() > 0)
        bar->setValue(bar->value() - 1);
}

// Copies a page of library records to the end of the list, so the caller may release the page
// afterwards and the records already drawn keep their indexes. A null item or member array counts
// as empty.
void MainUiMeetingMyMeetingFrm::AppendHistory(const MeetingHistoryInfo& info)
{
    for (int i = 0; info.items && i < info.count; ++i) {
        const MeetingHistoryItem& item = info.items[i];
        MeetingDetailInfo entry;
        entry.SetId(item.id);
        entry.SetCreatorId(static_cast<int>(item.customer_id));
        // strnlen stops at the size of the field, so a text that fills it without a closing null
        // is not read past its end.
        entry.SetTheme(QString::fromUtf8(item.theme, static_cast<int>(strnlen(item.theme, sizeof(item.theme)))));
        entry.SetStartTime(QDateTime::fromMSecsSinceEpoch(item.start_time));
        entry.SetEndTime(QDateTime::fromMSecsSinceEpoch(item.end_time));
        entry.SetMeetingType(item.media_type != 0 ? tr("语音会议") : tr("视频会议"));
        entry.SetAttendeeCount(item.num_members);
        QList<QString> names;
        for (int m = 0; item.members && m < item.num_members; ++m)
            names << QString::fromUtf8(item.members[m].nickname,
                                       static_cast<int>(strnlen(item.members[m].nickname, sizeof(item.members[m].nickname))));
        entry.SetAttendeeList(names);
        entry.SetSummaryUrl(QString::fromUtf8(item.summary_url,
                                              static_cast<int>(strnlen(item.summary_url, sizeof(item.summary_url)))));
        entry.SetMeetingNumber(QString::fromUtf8(item.meeting_id,
                                                 static_cast<int>(strnlen(item.meeting_id, sizeof(item.meeting_id)))));
        entry.SetStartMSecs(item.start_time);
        m_vecHistoryItem.append(entry);
    }
}

namespace {
QString CursorText(const MeetingHistoryInfo& info)
{
    return QString::fromUtf8(info.next_start, static_cast<int>(strnlen(info.next_start, sizeof(info.next_start))));
}
} // namespace

// With bRepull false, asks for the page at the cursor and returns; the result is handled in
// OnHistoryPage. With bRepull true, fetches the first page in a direct call and replaces the list,
// also when the call fails, in which case the list ends up empty.
void MainUiMeetingMyMeetingFrm::RequestHistoryList(bool bRepull)
{
    if (!bRepull) {
        CKoSignalHelper::GetInstance().GetHistoryInfoApi(m_qstrHistoryStart.toStdString(), 0);
        return;
    }
    m_qstrHistoryStart = QStringLiteral("0");
    MeetingHistoryInfo info{};
    const int answer = MeetingApi_GetMeetingHistoryInfo(CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID(),
                                                        "0", 0, &info, nullptr);
    ClearHistoryList();
    if (answer == 0 && info.count > 0) {
        AppendHistory(info);
        m_qstrHistoryStart = CursorText(info);
    }
    // Released on failure as well as success; AppendHistory and CursorText have copied what is
    // needed by now.
    MeetingApi_ReleaseMeetingHistoryInfo(&info);
    if (!m_vecHistoryItem.isEmpty()) {
        if (isVisible() && m_currentPage == 2)
            updateHistoryList();
        return;
    }
    // Nothing to show. With the cursor at "0" an empty page is treated as a first page, so
    // OnHistoryPage picks the blank: "failed" if answer is not 0, "no meetings" if it is.
    const MeetingHistoryInfo none{};
    OnHistoryPage(&none, answer);
}

void MainUiMeetingMyMeetingFrm::OnHistoryPage(const MeetingHistoryInfo* info, int answer)
{
    // The cursor is a 64-bit count.
    const bool firstPage = m_qstrHistoryStart.toLongLong() == 0;
    // A failed later page leaves the rows and the cursor as they are, so scrolling to the end
    // again repeats the same request. Only a failed first page replaces the content.
    if (answer != 0) {
        if (firstPage)
            ShowHistoryBlank(false);
        return;
    }
    const bool any = info && info->count > 0;
    // An empty later page moves the cursor but adds no rows; an empty first page falls through to
    // the blank.
    if (!firstPage || any) {
        m_qstrHistoryStart = info ? CursorText(*info) : QString();
        qDebug() << "[APP]m_qstrHistoryStart:" << m_qstrHistoryStart;
        if (any) {
            AppendHistory(*info);
            updateHistoryList();
        }
        return;
    }
    ShowHistoryBlank(true);
}

// Collects the rows in display order. Day titles fail the cast and the spacer has no widget, so
// both drop out.
QList<MainUiMeetingHistoryWgt*> MainUiMeetingMyMeetingFrm::HistoryRows() const
{
    QList<MainUiMeetingHistoryWgt*> rows;
    if (!m_pHistoryLayout)
        return rows;
    for (int i = 0; i < m_pHistoryLayout->count(); ++i)
        if (auto* row = qobject_cast<MainUiMeetingHistoryWgt*>(m_pHistoryLayout->itemAt(i)->widget()))
            rows << row;
    return rows;
}

QStringList MainUiMeetingMyMeetingFrm::HistoryDayTitles() const
{
    QStringList titles;
    if (!m_pHistoryLayout)
        return titles;
    for (int i = 0; i < m_pHistoryLayout->count(); ++i)
        if (auto* title = qobject_cast<MeetingListDateTitle*>(m_pHistoryLayout->itemAt(i)->widget()))
            titles << title->DayText();
    return titles;
}

// Draws only the records not shown yet, from m_iHistoryShowCount on. With 10 rows drawn and 5
// records appended, the loop runs from 10 to 14 and the first 10 rows stay untouched.
void MainUiMeetingMyMeetingFrm::updateHistoryList()
{
    if (!m_pHistoryLayout)
        NewHistoryContent();
    const bool newList = m_pHistoryLayout->count() <= 1;
    // The last day is remembered between calls so that a page which continues the same day gets no
    // second title. A fresh list forgets it, or its first day could be left without one.
    if (newList)
        m_qstrLastHistoryDay.clear();
    // The position of the spacer: widgets inserted here land after the existing rows and before
    // it.
    int insertAt = m_pHistoryLayout->count() - 1;
    // Holds back repaints while the rows are inserted. Each path from here has to reach the call
    // that turns them on again, or the list stays frozen.
    m_pHistoryWidget->setUpdatesEnabled(false);
    const QDate today = Now().date();
    for (int i = m_iHistoryShowCount; i < m_vecHistoryItem.size(); ++i) {
        MeetingDetailInfo& entry = m_vecHistoryItem[i];
        auto* row = new MainUiMeetingHistoryWgt(this, entry.GetId());
        const QString key = DayKey(entry.GetStartTime());
        if (key != m_qstrLastHistoryDay) {
            auto* title = new MeetingListDateTitle(this);
            // The special style belongs to the title at the very top of a fresh list, not to the
            // first title of a later page.
            if (i == 0 && newList)
                title->setFirstTitleStyle();
            const QDate day = entry.GetStartTime().date();
            if (day == today)
                title->setDateTimeText(tr("今天"));
            else if (day == today.addDays(-1))
                title->setDateTimeText(tr("昨天"));
            else
                title->setDateTimeText(entry.GetStartTime().toString(QStringLiteral("MM月dd日")));
            title->setDateText(QString());
            m_pHistoryLayout->insertWidget(insertAt++, title);
            m_qstrLastHistoryDay = key;
        }
        connect(row, &MainUiMeetingHistoryWgt::historyWgtClicked, this,
                &MainUiMeetingMyMeetingFrm::on_historyDetail_clicked);
        row->SetMeetingInfo(entry);
        row->SetTheme(entry.GetTheme());
        m_pHistoryLayout->insertWidget(insertAt++, row);
        ++m_iHistoryShowCount;
    }
    m_pHistoryWidget->setUpdatesEnabled(true);
}

// Switches to the history tab and shows the window in any case, but removes the entry only while
// the history page is current. Record and row are looked up separately, since a record may not
// have a row yet.
void MainUiMeetingMyMeetingFrm::DeleteHistoryItem(int iHistoryId)
{
    ShowHistoryTab();
    showNormal();
    if (m_currentPage != 2)
        return;
    for (int i = 0; i < m_vecHistoryItem.size(); ++i) {
        if (m_vecHistoryItem.at(i).GetId() != iHistoryId)
            continue;
        m_vecHistoryItem.remove(i);
        // Keeps the drawn count in step with the list. With 10 records drawn, deleting one leaves
        // 9; were the count still 10, the next page would start at index 10 and skip its first
        // record.
        if (i < m_iHistoryShowCount)
            --m_iHistoryShowCount;
        break;
    }
    if (!m_pHistoryLayout)
        return;
    for (int p = 0; p < m_pHistoryLayout->count(); ++p) {
        auto* row = qobject_cast<MainUiMeetingHistoryWgt*>(m_pHistoryLayout->itemAt(p)->widget());
        if (!row || row->GetId() != iHistoryId)
            continue;
        auto titleAt = [this](int at) {
            return at >= 0 && at < m_pHistoryLayout->count()
                       ? qobject_cast<MeetingListDateTitle*>(m_pHistoryLayout->itemAt(at)->widget())
                       : nullptr;
        };
        // The title goes only if the deleted row was the day's single one: a title directly above,
        // and below it either another title or just the spacer. In title, row, title, row, spacer,
        // deleting the row at 1 removes the title at 0, and the title at 2 takes the first-title
        // style.
        MeetingListDateTitle* before = titleAt(p - 1);
        const bool lastItem = p + 1 >= m_pHistoryLayout->count() - 1; // only the spacer follows
        if (before && (lastItem || titleAt(p + 1))) {
            // The day keeps no row: its title goes too.
            if (p == 1 && !lastItem)
                titleAt(p + 1)->setFirstTitleStyle();
            m_pHistoryLayout->removeWidget(before);
            delete before;
            --p;
        }
        m_pHistoryLayout->removeWidget(row);
        delete row;
        break;
    }
    if (HistoryRows().isEmpty())
        ShowHistoryBlank(true);
}

void MainUiMeetingMyMeetingFrm::on_historyDetail_clicked(MeetingDetailInfo& meetingInfo)
{
    // The summary is still being made: pull the list again on return.
    if (meetingInfo.GetSummaryUrl().isEmpty())
        SetHistoryNeedRepull();
    emit myMeetingSignalShowHistoryDetail(meetingInfo);
}

// Pulls a non-empty list again right away. An empty one gets page 0 instead, so that the delayed
// handler call passes its guard and does the pull.
void MainUiMeetingMyMeetingFrm::ReloadPlannedList()
{
    m_qstrAppointStart = QStringLiteral("0");
    if (!m_mapAppointInfo.isEmpty())
        RequestAppointList(true);
    else
        m_currentPage = 0;
    // If page 1 is still current, the handler returns at once and only the button is checked.
    // Passing this as context cancels the call if the widget is destroyed within the 200 ms.
    QTimer::singleShot(200, this, [this] {
        plannedMeetingsButton->setChecked(true);
        on_plannedMeeting_clicked(true);
    });
}

// Loads nothing itself: page 0 makes the next showEvent build the planned tab. The records are
// kept, so if there are any they are redrawn without a request.
void MainUiMeetingMyMeetingFrm::ResetToPlannedTab()
{
    meetingsHistoryButton->setChecked(false);
    plannedMeetingsButton->setChecked(true);
    m_currentPage = 0;
    m_qstrAppointStart = QStringLiteral("0");
}

// Concerns the planned records only; the history list and its cursor stay.
void MainUiMeetingMyMeetingFrm::ClearAllList()
{
    m_qstrAppointStart = QStringLiteral("0");
    ClearAppointList();
}

// The map owns its records, so they are deleted before the pointers are cleared.
void MainUiMeetingMyMeetingFrm::ClearAppointList()
{
    qDeleteAll(m_mapAppointInfo);
    m_mapAppointInfo.clear();
}

// With bRepull false, asks for the page at the cursor, one request at a time. With bRepull true,
// fetches the first page in a direct call and hands it to TakeRepull. During a KoChat meeting it
// does neither.
void MainUiMeetingMyMeetingFrm::RequestAppointList(bool bRepull)
{
    if (CGlobal::Instance().IsKoChatMeeting())
        return;
    if (!bRepull) {
        if (m_bAppointInFlight) {
            // A single flag, so several requests made while one is running become one. It is sent
            // after the answer was handled and thus uses the cursor as it stands then.
            m_bAppointNextWaiting = true;
            return;
        }
        m_bAppointInFlight = true;
        // True: refused at once, no answer follows.
        if (CKoSignalHelper::GetInstance().GetAppointment(m_qstrAppointStart.toLongLong()))
            m_bAppointInFlight = false;
        return;
    }
    m_qstrAppointStart = QStringLiteral("0");
    AttendListInfo info;
    int answer = kCallAgain;
    // "Call again" is honoured a bounded number of times, then counts as failed.
    for (int i = 0; i < kRepullTries && answer == kCallAgain; ++i) {
        // Starts each try with an empty record, so entries from a refused try cannot mix with the
        // next.
        info = AttendListInfo();
        answer = MeetingApi_GetAttendList(0, &info, nullptr);
    }
    QMap<int, AppointmentInfoAll*> map;
    if (answer == 0) {
        for (const AttendListEntry& entry : info.entries) {
            auto* record = new AppointmentInfoAll;
            record->CopyEntry(entry);
            // If an ID comes twice the later entry wins; the earlier record is deleted first, as
            // insert would only overwrite its pointer. Deleting the null default does nothing.
            delete map.value(static_cast<int>(entry.appointment_id), nullptr);
            map.insert(static_cast<int>(entry.appointment_id), record);
        }
    }
    TakeRepull(answer, map);
}

// Takes over the records in map. The old ones must be freed before the assignment; the other way
// round the old pointers would be lost and the new records deleted. An empty map goes through
// OnAppointmentList, which chooses the blank by answer.
void MainUiMeetingMyMeetingFrm::TakeRepull(int answer, QMap<int, AppointmentInfoAll*> map)
{
    ClearAppointList();
    m_mapAppointInfo = map;
    if (m_mapAppointInfo.isEmpty()) {
        const AttendListInfo none;
        OnAppointmentList(&none, answer);
    } else if (isVisible() && m_currentPage == 1) {
        updatePlantList();
    }
}

// Entry point for library messages. wParam carries a pointer whose type depends on the message,
// lParam the answer code. Results for a tab that is no longer in front are not drawn.
void MainUiMeetingMyMeetingFrm::on_initHistoryList(const KoMsgPayload& payload)
{
    const int msg = payload.msg();
    if (msg == WM_SIGNAL_APPOINTMENT_LIST) {
        // The answer ends the request, shown or not.
        m_bAppointInFlight = false;
    }
    if (!isVisible())
        return;
    if (msg == WM_SIGNAL_ERROR_100005) {
        Toast::showTipNew(this, tr("会议未开始，请与会议发起人确认"), Toast::POS_CENTER, 0, 0,
                          QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
    } else if (msg == WM_SIGNAL_HISTORY_INFO) {
        if (meetingsHistoryButton->isChecked() && m_currentPage == 2)
            OnHistoryPage(reinterpret_cast<const MeetingHistoryInfo*>(payload.wParam()),
                          static_cast<int>(payload.lParam()));
    } else if (msg == WM_SIGNAL_APPOINTMENT_LIST) {
        if (plannedMeetingsButton->isChecked() && m_currentPage == 1)
            OnAppointmentList(reinterpret_cast<const AttendListInfo*>(payload.wParam()),
                              static_cast<int>(payload.lParam()));
        // Comes after OnAppointmentList, which may have moved the cursor; sent earlier, the
        // waiting request would ask for the same page again.
        if (m_bAppointNextWaiting) {
            m_bAppointNextWaiting = false;
            RequestAppointList(false);
        }
    }
}

// Merges a page into the map and redraws. An error or an empty answer brings up a blank only on
// the first page; a failed later page leaves the rows alone.
void MainUiMeetingMyMeetingFrm::OnAppointmentList(const AttendListInfo* info, int answer)
{
    const bool firstPage = m_qstrAppointStart.toLongLong() == 0;
    if (answer != 0) {
        if (firstPage)
            ShowBlank(false);
        return;
    }
    const bool none = !info || info->entries.empty();
    if (none && firstPage) {
        ShowBlank(true);
        return;
    }
    if (!none) {
        // Copied now: the record is the controller's and serves its next request.
        for (const AttendListEntry& entry : info->entries) {
            auto* record = new AppointmentInfoAll;
            record->CopyEntry(entry);
            const int id = static_cast<int>(entry.appointment_id);
            // A meeting that arrives again replaces its old record instead of appearing twice.
            delete m_mapAppointInfo.value(id, nullptr);
            m_mapAppointInfo.insert(id, record);
        }
        updatePlantList();
        return;
    }
    // An empty later page: redraw from the records at hand, and show the blank only if there are
    // neither records nor rows.
    if (!m_mapAppointInfo.isEmpty())
        updatePlantList();
    else if (!m_pPlannedLayout || m_pPlannedLayout->count() <= 1)
        ShowBlank(true);
}

QList<MainUiMeetingPlannedWgt*> MainUiMeetingMyMeetingFrm::PlannedRows() const
{
    QList<MainUiMeetingPlannedWgt*> rows;
    if (!m_pPlannedLayout)
        return rows;
    for (int i = 0; i < m_pPlannedLayout->count(); ++i)
        if (auto* row = qobject_cast<MainUiMeetingPlannedWgt*>(m_pPlannedLayout->itemAt(i)->widget()))
            rows << row;
    return rows;
}

// Writes the records into the rows by position, reusing row i if it exists. With 3 rows and 5
// records, the layout counts 4 items with the spacer: records 0 to 2 reuse rows, 3 and 4 get new
// ones. A reused row may therefore change to another meeting, so its fields are set again each
// time.
void MainUiMeetingMyMeetingFrm::updatePlantList()
{
    qDebug() << "[APP]updatePlantList, m_currentPage:" << m_currentPage;
    if (!m_pPlannedLayout)
        NewPlannedContent();
    m_pPlannedWidget->setUpdatesEnabled(false);
    QList<AppointmentInfoAll*> records = m_mapAppointInfo.values();
    // The map is ordered by ID, the list by start time. The stable sort keeps ID order for
    // meetings that start together, so they do not swap places between redraws.
    std::stable_sort(records.begin(), records.end(),
                     [](const AppointmentInfoAll* a, const AppointmentInfoAll* b) { return a->start_time < b->start_time; });
    const int64_t self = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
    for (int i = 0; i < records.size(); ++i) {
        AppointmentInfoAll* record = records.at(i);
        const bool wasEmpty = m_pPlannedLayout->count() <= 1;
        MainUiMeetingPlannedWgt* row = nullptr;
        if (i < m_pPlannedLayout->count() - 1) {
            row = qobject_cast<MainUiMeetingPlannedWgt*>(m_pPlannedLayout->itemAt(i)->widget());
        } else {
            row = new MainUiMeetingPlannedWgt(this, static_cast<int>(record->appointment_id));
            connect(row, &MainUiMeetingPlannedWgt::meetingPlannedWgtSignalScheduleDetail, this,
                    &MainUiMeetingMyMeetingFrm::on_scheduleDetail_clicked);
            m_pPlannedLayout->insertWidget(m_pPlannedLayout->count() - 1, row);
        }
        if (!row)
            continue;
        if (i == 0 && wasEmpty)
            row->HideTitleLine();
        row->SetCycleMeeting(!record->recurrence_a.empty() && !record->recurrence_b.empty());
        // Rows must be filled from top to bottom: IsShowDayTitle compares with the start time that
        // this call has just stored in the row above.
        UpdateItemByAttend(row, record, self == record->creator_id, IsShowDayTitle(i, record->start_time));
        // After the loop the cursor holds the latest start time, since the records are sorted; the
        // next page is requested from there.
        m_qstrAppointStart = QString::number(record->start_time);
    }
    m_pPlannedWidget->setUpdatesEnabled(true);
    qDebug() << "[APP]]m_qstrAppointStart:" << m_qstrAppointStart;
}

// A row carries a day title if it is the first or if the row above falls on another day. With
// 23:30 above and 00:15 the next day here, it does; with 09:00 and 14:00 of one day, it does not.
// An index at or past the spacer gives false.
bool MainUiMeetingMyMeetingFrm::IsShowDayTitle(int iIndex, qint64 llStartTime) const
{
    if (!m_pPlannedLayout || iIndex >= m_pPlannedLayout->count() - 1)
        return false;
    if (iIndex > 0) {
        auto* before = qobject_cast<MainUiMeetingPlannedWgt*>(m_pPlannedLayout->itemAt(iIndex - 1)->widget());
        if (before && DayKey(before->GetStartTime()) == DayKey(QDateTime::fromMSecsSinceEpoch(llStartTime)))
            return false;
    }
    return true;
}

void MainUiMeetingMyMeetingFrm::UpdateItemByAttend(MainUiMeetingPlannedWgt* pItem, AppointmentInfoAll* pAttend,
                                                   bool bCreator, bool bShowDay)
{
    if (!pItem || !pAttend)
        return;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(pAttend->start_time);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(pAttend->end_time);
    const QString number = QString::fromStdString(QGlobalFunc::FormatMeetingNumber(pAttend->meeting_id));
    // Gives, for example, "09:00-10:30" followed by two spaces and the number. Passing all values
    // to one arg call fills the places in a single pass, so a percent sign in a value is not taken
    // for a place.
    const QString lineText = QStringLiteral("%1-%2  %3")
                                 .arg(start.toString(QStringLiteral("hh:mm")), end.toString(QStringLiteral("hh:mm")),
                                      number);
    if (bShowDay) {
        const QDate today = Now().date();
        QString day;
        if (start.date() == today) {
            day = tr("今天");
        } else if (start.date() == today.addDays(1)) {
            day = tr("明天");
        } else {
            static const char* const names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
            // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the minus 1: Sunday reads
            // index 6, the last name.
            day = tr(names[start.date().dayOfWeek() - 1]);
        }
        pItem->SetTitleDay(day);
        pItem->SetTitleDate(QStringLiteral("|  ") + start.toString(QStringLiteral("MM月dd日")));
    }
    pItem->ShowTitleDate(bShowDay);
    pItem->SetTitle(QString::fromStdString(pAttend->theme));
    pItem->SetDateTimeText(lineText);
    pItem->SetActionType(bCreator ? 1 : 2);
    pItem->SetAppointID(static_cast<int>(pAttend->appointment_id));
    pItem->SetMeetingInfo(pAttend->meeting_id, pAttend->unicode, pAttend->password, start, end);
    pItem->repaint();
}

// Refreshes just the one row from its stored record; if the record is gone, the row stays as it
// was. The window is brought to the front either way.
void MainUiMeetingMyMeetingFrm::BackFromScheduleDetail(int iAppointID)
{
    if (m_currentPage == 1) {
        const QList<MainUiMeetingPlannedWgt*> rows = PlannedRows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i)->GetAppointID() != iAppointID)
                continue;
            if (AppointmentInfoAll* record = GetAppointInfo(iAppointID)) {
                rows.at(i)->SetCycleMeeting(!record->recurrence_a.empty() && !record->recurrence_b.empty());
                const bool creator =
                    QString::fromStdString(CKoAccountHelper::GetInstance().GetCustomerId()).toLongLong() ==
                    record->creator_id;
                // The index in PlannedRows also serves as the layout index, because the rows come
                // first and only the spacer follows them.
                UpdateItemByAttend(rows.at(i), record, creator, IsShowDayTitle(i, record->start_time));
            }
            break;
        }
    }
    showNormal();
    raise();
    QScrollBar* bar = meetingsScrollArea->verticalScrollBar();
    if (bar->value() > 0)
        bar->setValue(bar->value() - 1);
}

// Removes record and row only while the planned page is current, but shows and raises the window
// on any page.
void MainUiMeetingMyMeetingFrm::DeletePlantAppoint(int iAppointID)
{
    if (m_currentPage == 1) {
        for (auto it = m_mapAppointInfo.begin(); it != m_mapAppointInfo.end(); ++it) {
            if ((*it)->appointment_id == iAppointID) {
                delete *it;
                m_mapAppointInfo.erase(it);
                // The loop has to end here, as erase has made the iterator invalid.
                break;
            }
        }
        const QList<MainUiMeetingPlannedWgt*> rows = PlannedRows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i)->GetAppointID() != iAppointID)
                continue;
            if (rows.at(i)->IsShowTitleDate() && i + 1 < rows.size())
                rows.at(i + 1)->ShowTitleDate(true);
            qDebug() << "[APP]MainUiMeetingMyMeetingFrm::DeletePlantAppoint";
            m_pPlannedLayout->removeWidget(rows.at(i));
            delete rows.at(i);
            break;
        }
        // Only the spacer is left, so the blank takes the place of the list.
        if (m_pPlannedLayout && m_pPlannedLayout->count() <= 1)
            ShowBlank(true);
    }
    showNormal();
    raise();
}

void MainUiMeetingMyMeetingFrm::on_scheduleDetail_clicked(int id)
{
    qDebug() << "schedule detail iAppointmentID: " << id;
    emit myMeetingSignalShowScheduleDetail(id, true);
}

// Reaching the end of the bar asks for the next page of the current tab. An empty list asks for
// nothing, which keeps a blank page from sending requests. Calls of setValue from code come
// through here too.
void MainUiMeetingMyMeetingFrm::verticalScrollBarValueChanged(int val)
{
    QScrollBar* bar = meetingsScrollArea->verticalScrollBar();
    if (m_currentPage == 2 && val == bar->maximum() && !m_vecHistoryItem.isEmpty()) {
        qDebug() << "[APP]verticalScrollBarValueChanged, m_qstrHistoryStart:" << m_qstrHistoryStart;
        RequestHistoryList(false);
    } else if (m_currentPage == 1 && val == bar->maximum() && !m_mapAppointInfo.isEmpty()) {
        qDebug() << "[APP]verticalScrollBarValueChanged, m_qstrAppointStart:" << m_qstrAppointStart;
        RequestAppointList(false);
    }
}
