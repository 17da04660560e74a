/*
 * Shows a recurring series in a QListWidget whose rows are widgets: a header, one row per month
 * and, while a further page loads, a loading row. queryRelateInfo stores the series and sends a
 * request; the reply reaches onRecRelateInfoList through the connection made in the constructor,
 * is grouped by month and becomes rows. The reply's cursor is kept for onScrollChange, which
 * requests the next page with it. m_bBusy turns queries away until a reply or resetContent clears
 * it, and m_strRelateId decides which replies are used.
 */
#include "meetingcyclewgt.h"

#include "common/utility.h"
#include "listloadingitemwgt.h"
#include "qglobaldata.h"
#include "toast.h"

#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <KoMeetingApi/KoMeetingApi.h>

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <memory>

namespace {

constexpr int kRowWidth = 592;
constexpr int kLoadingHeight = 48;
// Serves for the table's rows and for the height setMonthInfo reports, so a month's table shows
// all its rows without a scroll bar.
constexpr int kTableRowHeight = 32;

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

} // namespace

// ---- header row -------------------------------------------------------------------

MeetingCycleHeaderWgt::MeetingCycleHeaderWgt(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MeetingCycleHeaderWgtClass"));
    resize(672, 120);
    setEnabled(false);
    setWindowTitle(QStringLiteral("MeetingCycleHeaderWgt"));
    m_lCycleTitle = MakeLabel(this, "lCycleTitle", QRect(40, 2, 56, 16),
                              QApplication::translate("MeetingCycleHeaderWgtClass", "重复周期"));
    m_lCycleTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_lCycleTitle->setMinimumSize(0, 16);
    m_lCycleTitle->setMaximumSize(512, 16777215);
    m_lCycle = MakeLabel(this, "lCycle", QRect(120, 0, 512, 16), QStringLiteral("TextLabel"));
    // Minimum and maximum pin the width to 512, so adjustSize can change only the height.
    // setCycleInfo measures the text with the same 512; changing one alone would misplace the end
    // line.
    m_lCycle->setMinimumWidth(512);
    m_lCycle->setMaximumWidth(512);
    m_lCycle->setWordWrap(true);
    m_lCycle->setTextFormat(Qt::PlainText);
    m_lEndTitle = MakeLabel(this, "lEndTitle", QRect(40, 0, 56, 16),
                            QApplication::translate("MeetingCycleHeaderWgtClass", "截止时间"));
    m_lEndTitle->setMinimumSize(0, 16);
    m_lEndTitle->setMaximumSize(512, 16777215);
    m_lEnd = MakeLabel(this, "lEnd", QRect(120, 0, 54, 16), QStringLiteral("TextLabel"));
    m_lEnd->setTextFormat(Qt::PlainText);
    m_lLine = MakeLabel(this, "lLine", QRect(40, 76, 592, 1), QString());
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingcycleheaderwgt.qss"));
}

// Stacks the end line and the separator below the wrapped rule. A rule 16 pixels high puts the end
// text at 36, its title at 37 and the line at 76 and gives a row of 88; at 32 pixels each moves
// down by 16 and the row becomes 104.
int MeetingCycleHeaderWgt::setCycleInfo(QString cycle, QString end)
{
    m_lCycle->setText(cycle);
    m_lCycle->adjustSize();
    const QFontMetrics metrics(m_lCycle->font());
    const int h = metrics.boundingRect(QRect(0, 0, 512, metrics.height()), Qt::TextWordWrap, cycle).height();
    m_lEnd->setText(end);
    m_lEnd->adjustSize();
    m_lEnd->move(m_lEnd->x(), h + 20);
    m_lEndTitle->move(m_lEndTitle->x(), h + 21);
    m_lLine->move(m_lLine->x(), h + 60);
    return h + 72;
}

// ---- month row --------------------------------------------------------------------

MeetingCycleDetailWgt::MeetingCycleDetailWgt(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MeetingCycleDetailWgtClass"));
    resize(672, 200);
    // Disabling the row disables the table in it too, so its cells can be neither selected nor
    // edited.
    setEnabled(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setWindowTitle(QStringLiteral("MeetingCycleDetailWgt"));
    m_lTitle = MakeLabel(this, "lTitle", QRect(40, 12, 100, 14),
                         QApplication::translate("MeetingCycleDetailWgtClass", "xx年xx月"));
    m_twDetail = new QTableWidget(this);
    m_twDetail->setObjectName(QStringLiteral("twDetail"));
    m_twDetail->setGeometry(38, 40, 506, 200);
    m_twDetail->horizontalHeader()->setVisible(false);
    m_twDetail->verticalHeader()->setVisible(false);
    m_twDetail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_twDetail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_twDetail->setShowGrid(false);
    m_twDetail->setColumnCount(3);
    m_twDetail->setColumnWidth(0, 74);
    m_twDetail->setColumnWidth(1, 42);
    m_twDetail->setColumnWidth(2, 390);
    m_font = QFont(QApplication::font().family());
    m_font.setPixelSize(14);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingcycledetailwgt.qss"));
}

// Fills one table row per occurrence and returns the height for the list row: 40 pixels above the
// table, the table itself and 8 below. Three occurrences give a table of 96 and a row of 144.
int MeetingCycleDetailWgt::setMonthInfo(CycleMonthInfo group)
{
    m_lTitle->setText(group.month);
    m_lTitle->adjustSize();
    const int rows = static_cast<int>(group.items.size());
    m_twDetail->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const CycleItemInfo& item = group.items[static_cast<size_t>(row)];
        m_twDetail->setRowHeight(row, kTableRowHeight);
        const QString texts[] = {item.day, item.weekday, item.time};
        for (int column = 0; column < 3; ++column) {
            auto* cell = new QTableWidgetItem(texts[column]);
            cell->setFont(m_font);
            m_twDetail->setItem(row, column, cell);
        }
    }
    m_twDetail->resize(506, kTableRowHeight * rows);
    return kTableRowHeight * rows + 48;
}

// Reuses the month row as a notice, its table left empty. The height is the 200 set in the
// constructor, so call this on a fresh row, before addRow resizes it.
int MeetingCycleDetailWgt::setCycleEnded()
{
    m_lTitle->setText(tr("本周期会议已结束"));
    m_lTitle->adjustSize();
    return height();
}

// ---- the page ---------------------------------------------------------------------

MeetingCycleWgt::MeetingCycleWgt(QWidget* parent, RelateRequest request)
    : QWidget(parent)
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("MeetingCycleWgtClass"));
    resize(672, 557);
    setWindowTitle(QStringLiteral("MeetingCycleWgt"));
    m_pbBack = new QPushButton(this);
    m_pbBack->setObjectName(QStringLiteral("pbBack"));
    m_pbBack->setGeometry(40, 12, 14, 18);
    m_pbBack->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pbBack->setMaximumSize(16, 20);
    m_pbBack->setIconSize(QSize(16, 20));
    m_lTheme = new QPushButton(QApplication::translate("MeetingCycleWgtClass", "会议主题"), this);
    m_lTheme->setObjectName(QStringLiteral("lTheme"));
    m_lTheme->setGeometry(60, 11, 54, 20);
    m_listContent = new QListWidget(this);
    m_listContent->setObjectName(QStringLiteral("listContent"));
    m_listContent->setGeometry(0, 64, 668, 440);
    m_lShadow = MakeLabel(this, "lShadow", QRect(0, 496, 672, 8), QString());
    m_lShadow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_lShadow->setMinimumSize(672, 8);
    m_lShadow->setFixedHeight(8);
    m_pbShare = new QPushButton(QApplication::translate("MeetingCycleWgtClass", "分享"), this);
    m_pbShare->setObjectName(QStringLiteral("pbShare"));
    m_pbShare->setGeometry(286, 514, 100, 36);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingcyclewgt.qss"));

    // A row holds a whole month, and 20 occurrences make it 688 pixels high in a list of 440;
    // scrolling by item would jump over part of it.
    m_listContent->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pScrollBar = m_listContent->verticalScrollBar();

    // The controller writes its one record again as soon as the next request
    // of any page finishes: copy it while it is handed over, then carry the
    // copy to the UI thread.
    connect(
        SDKSignal::GetInstance(), &SDKSignal::sigRelateAttendListInfo, this,
        [this](QString relateId, void* info) {
            std::shared_ptr<RelateAttendListInfo> copy;
            if (info)
                copy = std::make_shared<RelateAttendListInfo>(*static_cast<RelateAttendListInfo*>(info));
            // With this as the context, the queued call is dropped if the page is destroyed first;
            // the captured shared pointer keeps the copy alive until the slot returns.
            QMetaObject::invokeMethod(
                this, [this, relateId, copy] { onRecRelateInfoList(relateId, copy.get()); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(m_pScrollBar, SIGNAL(valueChanged(int)), this, SLOT(onScrollChange(int)));
    connect(m_pbBack, &QPushButton::clicked, this, &MeetingCycleWgt::on_pbBack_clicked);
    connect(m_lTheme, &QPushButton::clicked, this, &MeetingCycleWgt::on_lTheme_clicked);
    connect(m_pbShare, &QPushButton::clicked, this, &MeetingCycleWgt::on_pbShare_clicked);

    addHeaderItem();
}

MeetingCycleWgt::~MeetingCycleWgt()
{
    // Ends the direct connection while the members still exist; QObject's own disconnect would
    // come only after they are gone.
    disconnect(SDKSignal::GetInstance(), &SDKSignal::sigRelateAttendListInfo, this, nullptr);
    // The list deletes the loading row's item; the widget must not delete it again.
    if (m_pLoadingWgt)
        m_pLoadingWgt->m_pListItem = nullptr;
}

// The item has to be in the list before setItemWidget, which hands the widget to the list. Only
// month rows, the ended notice among them, enter m_vecListItem, so its last element is the row a
// later page may have to extend.
void MeetingCycleWgt::addRow(QWidget* widget, int height)
{
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(kRowWidth, height));
    widget->resize(kRowWidth, height);
    m_listContent->addItem(item);
    m_listContent->setItemWidget(item, widget);
    if (qobject_cast<MeetingCycleDetailWgt*>(widget))
        m_vecListItem.push_back(item);
}

// Drops the rows together with the data behind them: clear deletes the items that m_vecListItem
// points to, so the pointers must not outlive it. With the id emptied, a late reply for the former
// series no longer matches and is ignored.
void MeetingCycleWgt::resetContent()
{
    if (m_pLoadingWgt) {
        m_pLoadingWgt->m_pListItem = nullptr; // cleared with the list below
        delete m_pLoadingWgt;
        m_pLoadingWgt = nullptr;
    }
    m_listContent->clear();
    m_mapMonthIndex.clear();
    m_vecMonthInfo.clear();
    m_vecListItem.clear();
    m_bHasMore = true;
    m_strRelateId.clear();
    m_bBusy = false;
    m_listContent->scrollToTop();
}

// Starts a series or continues one. A non-empty id other than the current one resets the page,
// stores the series and sends the flag 1; an empty id goes on with the current series and sends 0.
// The guards come first, so once a series has ended, resetContent must be called before a new one
// is accepted.
void MeetingCycleWgt::queryRelateInfo(QString theme, QString recurrence, int64_t endTime, QString id,
                                      int64_t pageNo, bool bMore)
{
    if (pageNo < 0 || !m_bHasMore) {
        qDebug() << "noMore";
        return;
    }
    if (m_bBusy) {
        qDebug() << "busy id:" << m_strRelateId << ",pageNo:" << qint64(m_nPageNo) << ",nId:" << id
                 << ",nPageNo:" << qint64(pageNo);
        return;
    }
    const bool isNew = !id.isEmpty() && id != m_strRelateId;
    if (isNew) {
        resetContent();
        m_strTheme = theme;
        m_lTheme->setText(theme);
        m_lTheme->adjustSize();
        m_strRecurrence = recurrence;
        m_nEndTime = endTime;
        m_strRelateId = id;
    }
    if (m_strRelateId.isEmpty())
        return;
    m_nScrollValue = 0;
    m_nPageNo = pageNo;
    // Set before showLoadingItem: that scrolls to the bottom, which can call onScrollChange and
    // come back here, and the flag then stops a second request.
    m_bBusy = true;
    if (bMore) {
        showLoadingItem(true);
        // Read after the loading row is in, so it is the position at the end of the list. For a
        // request without bMore it stays 0 and nothing is restored.
        m_nScrollValue = m_pScrollBar->value();
    }
    m_pScrollBar->setEnabled(false);
    const std::string relateId = m_strRelateId.toUtf8().toStdString();
    if (m_request) {
        m_request(relateId, pageNo, isNew ? 1 : 0);
        return;
    }
    CKoSignalHelper::GetInstance().GetRelateAttendListInfo(relateId, pageNo, isNew ? 1 : 0);
}

void MeetingCycleWgt::onRecRelateInfoList(QString relateId, void* info)
{
    // The loading row goes first, as the count tests below must not see it.
    showLoadingItem(false);
    m_bBusy = false;
    if (relateId != m_strRelateId) {
        qDebug() << "not match relateId:" << relateId << ", m_strRelateId" << m_strRelateId;
        return;
    }
    if (m_listContent->count() == 0)
        addHeaderItem();
    auto* record = static_cast<RelateAttendListInfo*>(info);
    if (record) {
        if (record->error_code != 0 || record->result != 0) {
            Toast::showTip(tr("获取会议数据失败，请重试"), nullptr, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
            qDebug() << "errorCode:" << qint64(record->error_code) << ",result:" << record->result;
            emit QGlobalData::Instance()->sigBackFromMeetingCycle();
            return;
        }
        qDebug() << "onRecRelateInfoList:" << qint64(record->next_cursor) << "size:" << record->entries.size();
        if (!record->entries.empty()) {
            // Sorts the caller's record in place, so months come out in order within a page;
            // occurrences with the same start keep their order.
            std::stable_sort(record->entries.begin(), record->entries.end(),
                             [](const RelateAttendEntry& a, const RelateAttendEntry& b) {
                                 return a.start_time < b.start_time;
                             });
            // Index of the first month that needs a new row. With two months shown it is 2; if the
            // page opens with an entry of the second, that month grows, first becomes 1 and its
            // row is built anew. Only entry 0 is tested, since a later hit may be a month this
            // same page added. This relies on pages following each other in time.
            int first = static_cast<int>(m_vecMonthInfo.size());
            bool merge = false;
            for (size_t i = 0; i < record->entries.size(); ++i) {
                const CycleItemInfo item = formatCycleItem(record->entries[i].start_time, record->entries[i].end_time);
                auto found = m_mapMonthIndex.constFind(item.month);
                if (found != m_mapMonthIndex.constEnd()) {
                    m_vecMonthInfo[static_cast<size_t>(found.value())].items.push_back(item);
                    if (i == 0) {
                        merge = true;
                        --first;
                    }
                } else {
                    m_mapMonthIndex.insert(item.month, static_cast<int>(m_vecMonthInfo.size()));
                    m_vecMonthInfo.push_back(CycleMonthInfo{item.month, {item}});
                }
            }
            qDebug() << "updateLast:" << merge << ", Datasize:" << m_vecMonthInfo.size()
                     << ",itemSize:" << m_vecListItem.size();
            if (merge && !m_vecListItem.empty()) {
                // takeItem gives the item back to the caller, hence the delete; the widget is
                // looked up while the item is still in the list.
                QListWidgetItem* last = m_vecListItem.back();
                m_vecListItem.pop_back();
                QWidget* widget = m_listContent->itemWidget(last);
                delete m_listContent->takeItem(m_listContent->row(last));
                delete widget;
            }
            for (size_t g = static_cast<size_t>(std::max(first, 0)); g < m_vecMonthInfo.size(); ++g) {
                auto* row = new MeetingCycleDetailWgt(this);
                addRow(row, row->setMonthInfo(m_vecMonthInfo[g]));
            }
            if (m_nScrollValue > 0)
                m_pScrollBar->setValue(m_nScrollValue);
        }
        // The cursor for the next request; a value below 1 marks the last page.
        m_nPageNo = record->next_cursor;
        m_bHasMore = record->next_cursor >= 1;
        m_pScrollBar->setEnabled(true);
    } else {
        qDebug() << "empty data";
    }
    // The header alone after the last page means that no occurrence came at all.
    if (!m_bHasMore && m_listContent->count() == 1) {
        auto* ended = new MeetingCycleDetailWgt(this);
        addRow(ended, ended->setCycleEnded());
    }
}

void MeetingCycleWgt::on_pbBack_clicked()
{
    emit QGlobalData::Instance()->sigBackFromMeetingCycle();
}

void MeetingCycleWgt::on_lTheme_clicked()
{
    emit QGlobalData::Instance()->sigBackFromMeetingCycle();
}

void MeetingCycleWgt::on_pbShare_clicked()
{
    emit QGlobalData::Instance()->sigShowShareScheduleMeetingDlg();
}

// The empty id makes queryRelateInfo continue the current series from the stored cursor, so the
// other empty arguments are not stored.
void MeetingCycleWgt::onScrollChange(int index)
{
    if (index >= m_pScrollBar->maximum() && m_bHasMore)
        queryRelateInfo(QString(), QString(), 0, QString(), m_nPageNo, true);
}

void MeetingCycleWgt::addHeaderItem()
{
    auto* header = new MeetingCycleHeaderWgt(this);
    const QString end = m_nEndTime <= 0
                            ? tr("无截止时间")
                            : QDateTime::fromMSecsSinceEpoch(m_nEndTime).toString(QStringLiteral("yyyy年MM月dd日"));
    addRow(header, header->setCycleInfo(m_strRecurrence, end));
}

// Month and day come from the start alone, so 23:00 to 01:00 stays on the day it began and reads
// "23:00-01:00"; an end of 0 gives just "23:00".
CycleItemInfo MeetingCycleWgt::formatCycleItem(int64_t startTime, int64_t endTime)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(startTime);
    CycleItemInfo item;
    // Also the grouping key in onRecRelateInfoList; the year in it keeps the same month of two
    // years apart.
    item.month = start.toString(QStringLiteral("yyyy年MM月"));
    item.day = start.toString(QStringLiteral("MM月dd日"));
    // The page is Chinese whatever the system's locale: a locale's own
    // abbreviation ("Mon" under C) would stand among Chinese texts.
    static const char* const kWeekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const int weekday = start.date().dayOfWeek(); // 1 Monday .. 7 Sunday
    if (weekday >= 1 && weekday <= 7)
        item.weekday = QString::fromUtf8(kWeekdays[weekday - 1]);
    item.time = start.toString(QStringLiteral("hh:mm"));
    if (endTime > 0)
        item.time += QStringLiteral("-") + QDateTime::fromMSecsSinceEpoch(endTime).toString(QStringLiteral("hh:mm"));
    return item;
}

void MeetingCycleWgt::showLoadingItem(bool bShow)
{
    if (bShow) {
        m_pLoadingWgt = new ListLoadingItemWgt(this);
        auto* item = new QListWidgetItem();
        m_pLoadingWgt->m_pListItem = item;
        item->setSizeHint(QSize(kRowWidth, kLoadingHeight));
        m_pLoadingWgt->resize(kRowWidth, kLoadingHeight);
        m_listContent->addItem(item);
        m_listContent->setItemWidget(item, m_pLoadingWgt);
        m_pLoadingWgt->StartAnimation();
        m_listContent->scrollToBottom();
        return;
    }
    // Does nothing when no loading row is up, as after a first page. The list's link to the widget
    // is removed before the widget is deleted.
    if (m_pLoadingWgt) {
        if (m_pLoadingWgt->m_pListItem)
            m_listContent->removeItemWidget(m_pLoadingWgt->m_pListItem);
        delete m_pLoadingWgt;
        m_pLoadingWgt = nullptr;
    }
}
