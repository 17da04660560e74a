#pragma once
// The occurrences of one recurring appointment, grouped by month under a
// header with the rule and its end. Pages are fetched one at a time through
// the signalling controller; the next one loads when the list is scrolled
// to its end.

#include <QMap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ListLoadingItemWgt;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollBar;
class QTableWidget;
struct RelateAttendListInfo;

// One occurrence as shown.
struct CycleItemInfo {
    QString month;   // "yyyy年MM月"
    QString day;     // "MM月dd日"
    QString weekday; // "周一" .. "周日"
    QString time;    // "hh:mm" or "hh:mm-hh:mm"
};

// One month and its occurrences, in arrival order.
struct CycleMonthInfo {
    QString month;
    std::vector<CycleItemInfo> items;
};

class MeetingCycleHeaderWgt : public QWidget {
    Q_OBJECT
public:
    explicit MeetingCycleHeaderWgt(QWidget* parent = nullptr);
    // Returns the row height: the rule may wrap and push the end line down.
    int setCycleInfo(QString cycle, QString end);

private:
    QLabel* m_lCycleTitle;
    QLabel* m_lCycle;
    QLabel* m_lEndTitle;
    QLabel* m_lEnd;
    QLabel* m_lLine;
};

class MeetingCycleDetailWgt : public QWidget {
    Q_OBJECT
public:
    explicit MeetingCycleDetailWgt(QWidget* parent = nullptr);
    int setMonthInfo(CycleMonthInfo group);
    int setCycleEnded();

private:
    QLabel* m_lTitle;
    QTableWidget* m_twDetail;
    QFont m_font;
};

class MeetingCycleWgt : public QWidget {
    Q_OBJECT
public:
    // Asks for one page of a series' occurrences (relate id, cursor,
    // first-of-series flag); empty: the signalling controller.
    using RelateRequest = std::function<void(const std::string&, int64_t, int)>;
    explicit MeetingCycleWgt(QWidget* parent = nullptr, RelateRequest request = {});
    ~MeetingCycleWgt() override;

    void resetContent();
    void queryRelateInfo(QString theme, QString recurrence, int64_t endTime, QString id, int64_t pageNo, bool bMore);

    // The texts of one occurrence (local time).
    static CycleItemInfo formatCycleItem(int64_t startTime, int64_t endTime);

public slots:
    // info points to a RelateAttendListInfo that lives at least for the call.
    void onRecRelateInfoList(QString relateId, void* info);
    void on_pbBack_clicked();
    void on_lTheme_clicked();
    void on_pbShare_clicked();
    void onScrollChange(int index);

private:
    void addHeaderItem();
    void showLoadingItem(bool bShow);
    void addRow(QWidget* widget, int height);

    QPushButton* m_pbBack;
    QPushButton* m_lTheme;
    QListWidget* m_listContent;
    QLabel* m_lShadow;
    QPushButton* m_pbShare;

    QString m_strRelateId;
    QString m_strTheme;
    QString m_strRecurrence;
    int64_t m_nEndTime = 0;
    int64_t m_nPageNo = 0;
    bool m_bBusy = false;
    bool m_bHasMore = true;
    int m_nScrollValue = 0;
    QMap<QString, int> m_mapMonthIndex;
    std::vector<CycleMonthInfo> m_vecMonthInfo;
    std::vector<QListWidgetItem*> m_vecListItem;
    ListLoadingItemWgt* m_pLoadingWgt = nullptr;
    QScrollBar* m_pScrollBar = nullptr;
    RelateRequest m_request;
};
