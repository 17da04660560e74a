#pragma once
// The my-meetings page: the "to attend" tab lists the user's appointments
// page by page, sorted by start with a title for each day; the past tab
// lists the meetings held, newest first, under a title per day.

#include "meetinglistrecords.h"

#include <komeetingdll/komsgpayload.h>

#include <QDateTime>
#include <QMap>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <functional>

class MainUiMeetingHistoryWgt;
class MainUiMeetingPlannedWgt;
class QFrame;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class MainUiMeetingMyMeetingFrm : public QWidget {
    Q_OBJECT
public:
    explicit MainUiMeetingMyMeetingFrm(QWidget* parent = nullptr);
    ~MainUiMeetingMyMeetingFrm() override;

    void updatePlanOrHistortyMeeting(bool bHistory);
    void ReloadPlannedList();
    void ResetToPlannedTab();
    void ClearAllList();
    AppointmentInfoAll* GetAppointInfo(int iAppointID) const { return m_mapAppointInfo.value(iAppointID, nullptr); }
    void RequestAppointList(bool bRepull);
    void ClearAppointList();
    void BackFromScheduleDetail(int iAppointID);
    void DeletePlantAppoint(int iAppointID);
    void RequestHistoryList(bool bRepull);
    void ClearHistoryList();
    void SetHistoryNeedRepull();
    void ShowHistoryTab();
    void updateHistoryList();
    void DeleteHistoryItem(int iHistoryId);
    QString HistoryCursor() const { return m_qstrHistoryStart; }
    // The past rows in list order (empty when another view is shown).
    QList<MainUiMeetingHistoryWgt*> HistoryRows() const;
    // The date titles of the past list, in order.
    QStringList HistoryDayTitles() const;

    void updatePlantList();
    bool IsShowDayTitle(int iIndex, qint64 llStartTime) const;
    void UpdateItemByAttend(MainUiMeetingPlannedWgt* pItem, AppointmentInfoAll* pAttend, bool bCreator,
                            bool bShowDay);

    int CurrentPage() const { return m_currentPage; }
    QString AppointCursor() const { return m_qstrAppointStart; }
    bool IsAppointRequestInFlight() const { return m_bAppointInFlight; }
    // The planned rows in list order (empty when another view is shown).
    QList<MainUiMeetingPlannedWgt*> PlannedRows() const;
    QScrollArea* ScrollArea() const { return meetingsScrollArea; }

    // The clock that names the days ("today", "tomorrow").
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // Times a re-pull asks again while the service answers "call again".
    static constexpr int kRepullTries = 5;

signals:
    void myMeetingSignalShowHistoryDetail(MeetingDetailInfo& meetingInfo);
    void myMeetingSignalShowScheduleDetail(int id, bool bGetShortUrl = true);
    void myMeetingSignalJoinedMeeting(int msg, uintptr_t wParam);

private slots:
    void on_plannedMeeting_clicked(bool checked);
    void on_meetingHistory_clicked(bool checked);
    void on_scheduleDetail_clicked(int id);
    void on_historyDetail_clicked(MeetingDetailInfo& meetingInfo);
    void on_initHistoryList(const KoMsgPayload& payload);
    void verticalScrollBarValueChanged(int val);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void NewPlannedContent();
    void ShowBlank(bool empty);
    void OnAppointmentList(const AttendListInfo* info, int answer);
    void TakeRepull(int answer, QMap<int, AppointmentInfoAll*> map);
    void NewHistoryContent();
    void ShowHistoryBlank(bool empty);
    void OnHistoryPage(const MeetingHistoryInfo* info, int answer);
    void AppendHistory(const MeetingHistoryInfo& info);
    QDateTime Now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    QWidget* myMeetingTab;
    QPushButton* plannedMeetingsButton;
    QPushButton* meetingsHistoryButton;
    QFrame* planneLine;
    QFrame* historyLine;
    QScrollArea* meetingsScrollArea;

    int m_currentPage = 0;
    QString m_qstrAppointStart = QStringLiteral("0");
    QMap<int, AppointmentInfoAll*> m_mapAppointInfo;
    QWidget* m_pPlannedWidget = nullptr;
    QVBoxLayout* m_pPlannedLayout = nullptr;
    QString m_qstrHistoryStart = QStringLiteral("0");
    QVector<MeetingDetailInfo> m_vecHistoryItem;
    int m_iHistoryShowCount = 0;
    QString m_qstrLastHistoryDay;
    QWidget* m_pHistoryWidget = nullptr;
    QVBoxLayout* m_pHistoryLayout = nullptr;
    // One next-page request at a time; a bottom reached meanwhile asks
    // again once the answer is in.
    bool m_bAppointInFlight = false;
    bool m_bAppointNextWaiting = false;
    std::function<QDateTime()> m_clock;
};
