#pragma once
// The home page's my-meetings area: the lists, the past meeting's detail
// page and the schedule form (for edits) lie on top of each other and one
// shows at a time. A planned row's click fetches the appointment afresh and
// opens its detail page; its recurrence view shows the series page.

#include "meetingcyclewgt.h"
#include "meetinglistrecords.h"

#include <komeetingdll/komsgpayload.h>

#include <QWidget>

#include <cstdint>

class MainUiMeetingAppointMeeting;
class MainUiMeetingHistoryDetailWgt;
class MainUiMeetingMyMeetingFrm;
class MainUi_Meeting_ScheduleMeetingWgt;

class MainUiMyMeetingManagerFrm : public QWidget {
    Q_OBJECT
public:
    // `cycleRequest` takes the series page's requests (empty: the signalling's).
    explicit MainUiMyMeetingManagerFrm(QWidget* parent = nullptr, MeetingCycleWgt::RelateRequest cycleRequest = {});
    ~MainUiMyMeetingManagerFrm() override;

    void HideAllFrame(bool bHideMyMeeting);
    void IninFrame();
    void ShowMyMeetingFrame();
    void ResetMyMeetingFrame(bool bAll);
    void UpdateMyMeetingFrame();

    MainUiMeetingMyMeetingFrm* Lists() const { return m_pMyMeetingFrm; }
    MainUiMeetingHistoryDetailWgt* HistoryDetail() const { return m_pHistoryDetailWgt; }
    MainUiMeetingAppointMeeting* EditForm() const { return m_pAppointMeeting; }
    MainUi_Meeting_ScheduleMeetingWgt* ScheduleDetail() const { return m_pScheduleDetailWgt; }
    MeetingCycleWgt* CyclePage() const { return m_pMeetingCycleWgt; }

signals:
    void showGrayWindow();
    void hideGrayWindow();
    void JoinedMeeting(int msg, uintptr_t wParam);

public slots:
    void on_showScheduleDetail(int id, bool bGetShortUrl = true);
    void on_backFromScheduleDetail(int iAppointID);
    void on_showHistoryDetail(MeetingDetailInfo& meetingInfo);
    void on_backFromHistoryDetail(bool bResetStatus);
    void on_initMeetingDetail(const KoMsgPayload& payload);
    void on_updateFromScheduleDetail_click(int id, AppointmentInfoAll* pAttend);
    void on_deleteFromScheduleDetail_click(int id);
    void on_JoinedMeeting(int msg, uintptr_t wParam);
    void on_showMeetingCycle(QString theme, QString recurrence, int64_t endTime, QString id, int64_t startTime);
    void on_backFromMeetignCycle();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static void Tip(const QString& text);

    MainUiMeetingMyMeetingFrm* m_pMyMeetingFrm = nullptr;
    MainUiMeetingHistoryDetailWgt* m_pHistoryDetailWgt = nullptr;
    MainUi_Meeting_ScheduleMeetingWgt* m_pScheduleDetailWgt = nullptr;
    MainUiMeetingAppointMeeting* m_pAppointMeeting = nullptr;
    MeetingCycleWgt* m_pMeetingCycleWgt = nullptr;
};
