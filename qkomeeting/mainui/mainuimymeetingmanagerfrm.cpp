#include "mainuimymeetingmanagerfrm.h"

#include "ckosignallistener.h"
#include "mainui_meeting_schedulemeetingwgt.h"
#include "mainuimeetingappointmeeting.h"
#include "mainuimeetinghistorydetailwgt.h"
#include "mainuimeetingmymeetingfrm.h"
#include "meetingcyclewgt.h"
#include "qglobaldata.h"
#include "toast.h"

#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <KoMeetingApi/KoMeetingApi.h>

#include <QDebug>
#include <QLocale>

MainUiMyMeetingManagerFrm::MainUiMyMeetingManagerFrm(QWidget* parent, MeetingCycleWgt::RelateRequest cycleRequest)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MainUiMyMeetingManagerFrm"));
    setWindowTitle(QStringLiteral("Form"));
    resize(646, 534);
    setStyleSheet(QStringLiteral("#MainUiMyMeetingManagerFrm {border: none; background: #FFFFFF;}"));
    m_pMyMeetingFrm = new MainUiMeetingMyMeetingFrm(this);
    m_pHistoryDetailWgt = new MainUiMeetingHistoryDetailWgt(this, 0);
    m_pScheduleDetailWgt = new MainUi_Meeting_ScheduleMeetingWgt(this, 0);
    m_pAppointMeeting = new MainUiMeetingAppointMeeting(this);
    m_pMeetingCycleWgt = new MeetingCycleWgt(this, std::move(cycleRequest));
    HideAllFrame(false);
    connect(QGlobalData::Instance(), &QGlobalData::sigShowMeetingCycle, this,
            &MainUiMyMeetingManagerFrm::on_showMeetingCycle);
    connect(QGlobalData::Instance(), &QGlobalData::sigBackFromMeetingCycle, this,
            &MainUiMyMeetingManagerFrm::on_backFromMeetignCycle);

    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MainUiMyMeetingManagerFrm::on_initMeetingDetail);
    connect(m_pMyMeetingFrm, &MainUiMeetingMyMeetingFrm::myMeetingSignalShowHistoryDetail, this,
            &MainUiMyMeetingManagerFrm::on_showHistoryDetail);
    connect(m_pHistoryDetailWgt, &MainUiMeetingHistoryDetailWgt::myMeetingSignalBackFromHistoryDetail, this,
            &MainUiMyMeetingManagerFrm::on_backFromHistoryDetail);
    connect(m_pHistoryDetailWgt, &MainUiMeetingHistoryDetailWgt::sigDeleteHistory, this, [this](int id) {
        HideAllFrame(false);
        m_pMyMeetingFrm->DeleteHistoryItem(id);
    });
    connect(m_pMyMeetingFrm, &MainUiMeetingMyMeetingFrm::myMeetingSignalShowScheduleDetail, this,
            &MainUiMyMeetingManagerFrm::on_showScheduleDetail);
    connect(m_pScheduleDetailWgt, &MainUi_Meeting_ScheduleMeetingWgt::scheduleMeetingSignalBack, this,
            &MainUiMyMeetingManagerFrm::on_backFromScheduleDetail);
    connect(m_pScheduleDetailWgt, &MainUi_Meeting_ScheduleMeetingWgt::sigScheduleMeetingSignalUpdate, this,
            &MainUiMyMeetingManagerFrm::on_updateFromScheduleDetail_click);
    connect(m_pScheduleDetailWgt, &MainUi_Meeting_ScheduleMeetingWgt::scheduleMeetingSignalCancel, this,
            &MainUiMyMeetingManagerFrm::on_deleteFromScheduleDetail_click);
    connect(m_pScheduleDetailWgt, &MainUi_Meeting_ScheduleMeetingWgt::scheduleMeetingSignalStart, this,
            &MainUiMyMeetingManagerFrm::on_JoinedMeeting);
    connect(m_pScheduleDetailWgt, &MainUi_Meeting_ScheduleMeetingWgt::showGrayWindow, this,
            &MainUiMyMeetingManagerFrm::showGrayWindow);
    connect(m_pScheduleDetailWgt, &MainUi_Meeting_ScheduleMeetingWgt::hideGrayWindow, this,
            &MainUiMyMeetingManagerFrm::hideGrayWindow);
    connect(m_pAppointMeeting, &MainUiMeetingAppointMeeting::sigReturnAppointPlantDetailed, this,
            &MainUiMyMeetingManagerFrm::on_showScheduleDetail);
    connect(m_pMyMeetingFrm, &MainUiMeetingMyMeetingFrm::myMeetingSignalJoinedMeeting, this,
            &MainUiMyMeetingManagerFrm::on_JoinedMeeting);
    connect(m_pHistoryDetailWgt, &MainUiMeetingHistoryDetailWgt::showGrayWindow, this,
            &MainUiMyMeetingManagerFrm::showGrayWindow);
    connect(m_pHistoryDetailWgt, &MainUiMeetingHistoryDetailWgt::hideGrayWindow, this,
            &MainUiMyMeetingManagerFrm::hideGrayWindow);
    connect(m_pHistoryDetailWgt, &MainUiMeetingHistoryDetailWgt::myMeetingSignalExportSummary, this, [this](int) {
        m_pMyMeetingFrm->SetHistoryNeedRepull();
        CKoSignalHelper::GetInstance().GetHistoryInfoApi("0", 0);
    });
}

MainUiMyMeetingManagerFrm::~MainUiMyMeetingManagerFrm()
{
    delete m_pMyMeetingFrm;
    delete m_pHistoryDetailWgt;
    delete m_pScheduleDetailWgt;
    delete m_pAppointMeeting;
    delete m_pMeetingCycleWgt;
}

void MainUiMyMeetingManagerFrm::Tip(const QString& text)
{
    Toast::showTip(text, nullptr, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

void MainUiMyMeetingManagerFrm::HideAllFrame(bool bHideMyMeeting)
{
    if (bHideMyMeeting)
        m_pMyMeetingFrm->hide();
    m_pHistoryDetailWgt->hide();
    m_pScheduleDetailWgt->hide();
    m_pAppointMeeting->hide();
    m_pMeetingCycleWgt->hide();
}

void MainUiMyMeetingManagerFrm::IninFrame()
{
    qDebug() << "[APP]MainUiMyMeetingManagerFrm::IninFrame";
    HideAllFrame(false);
    m_pMyMeetingFrm->show();
}

void MainUiMyMeetingManagerFrm::ShowMyMeetingFrame()
{
    HideAllFrame(false);
    m_pMyMeetingFrm->show();
    m_pMyMeetingFrm->ReloadPlannedList();
}

void MainUiMyMeetingManagerFrm::ResetMyMeetingFrame(bool bAll)
{
    if (bAll)
        m_pMyMeetingFrm->ClearAllList();
    else
        m_pMyMeetingFrm->ResetToPlannedTab();
}

void MainUiMyMeetingManagerFrm::UpdateMyMeetingFrame()
{
    m_pMyMeetingFrm->updatePlanOrHistortyMeeting(false);
}

void MainUiMyMeetingManagerFrm::on_showScheduleDetail(int id, bool bGetShortUrl)
{
    qDebug() << "[APP]on_showScheduleDetail, iAppointmentID:" << id << ",bGetShortUrl:" << bGetShortUrl;
    AppointmentInfoAll* entry = m_pMyMeetingFrm->GetAppointInfo(id);
    if (!entry)
        return;
    AppointmentInfoV2 record;
    const int ret = MeetingApi_GetAppointInfoByUnicodeV2(entry->unicode, &record, nullptr);
    if (ret == 10207) {
        Tip(tr("会议不存在"));
        return;
    }
    if (ret != 0) {
        Tip(tr("获取会议数据失败，请重试"));
        return;
    }
    entry->detail = record;
    HideAllFrame(true);
    MainUi_Meeting_ScheduleMeetingWgt* page = m_pScheduleDetailWgt;
    page->ClearInfo();
    page->SetCycleInfo(QString::fromStdString(record.recurrence), record.relate_id, record.recurrence_end_time,
                       entry->entry_flag != 0);
    if (page->SetAppointInfo(entry, bGetShortUrl && record.short_url.empty())) {
        page->SetStoredInviteUrl(QString::fromStdString(record.short_url));
        page->show();
    }
}

void MainUiMyMeetingManagerFrm::on_backFromScheduleDetail(int iAppointID)
{
    HideAllFrame(false);
    m_pMyMeetingFrm->BackFromScheduleDetail(iAppointID);
}

void MainUiMyMeetingManagerFrm::on_updateFromScheduleDetail_click(int id, AppointmentInfoAll* pAttend)
{
    HideAllFrame(true);
    m_pAppointMeeting->setAppointModifyInfo(id, pAttend);
    m_pAppointMeeting->show();
}

void MainUiMyMeetingManagerFrm::on_deleteFromScheduleDetail_click(int id)
{
    if (!CKoSignalHelper::GetInstance().DeleteAppointment(id)) {
        Tip(tr("取消失败"));
        return;
    }
    HideAllFrame(false);
    m_pMyMeetingFrm->DeletePlantAppoint(id);
    Tip(tr("取消成功"));
}

void MainUiMyMeetingManagerFrm::on_initMeetingDetail(const KoMsgPayload& payload)
{
    if (!isVisible() || payload.msg() != WM_SIGNAL_APPOINTMENT_DELETED)
        return;
    HideAllFrame(false);
    m_pMyMeetingFrm->show();
    m_pMyMeetingFrm->RequestAppointList(true);
    Tip(tr("取消成功"));
}

void MainUiMyMeetingManagerFrm::on_JoinedMeeting(int msg, uintptr_t wParam)
{
    emit JoinedMeeting(msg, wParam);
}

void MainUiMyMeetingManagerFrm::on_showMeetingCycle(QString theme, QString recurrence, int64_t endTime, QString id,
                                                    int64_t startTime)
{
    HideAllFrame(true);
    m_pMeetingCycleWgt->resetContent();
    m_pMeetingCycleWgt->queryRelateInfo(theme, recurrence, endTime, id, startTime, false);
    m_pMeetingCycleWgt->show();
}

void MainUiMyMeetingManagerFrm::on_backFromMeetignCycle()
{
    HideAllFrame(true);
    m_pScheduleDetailWgt->show();
}

void MainUiMyMeetingManagerFrm::on_showHistoryDetail(MeetingDetailInfo& meetingInfo)
{
    HideAllFrame(true);
    MainUiMeetingHistoryDetailWgt* page = m_pHistoryDetailWgt;
    page->ClearInfo();
    const QString format = tr("yyyy年MM月dd日 hh:mm");
    page->SetHistoryId(meetingInfo.GetId());
    page->SetCreatorId(meetingInfo.GetCreatorId());
    page->SetMeetingTheme(meetingInfo.GetTheme());
    page->SetStartTimeText(QLocale().toString(meetingInfo.GetStartTime(), format));
    page->SetEndTimeText(QLocale().toString(meetingInfo.GetEndTime(), format));
    page->SetMeetingTypeText(meetingInfo.GetMeetingType());
    page->SetPassword(meetingInfo.GetPassword());
    page->SetAttendeeCount(meetingInfo.GetAttendeeCount());
    page->SetAttendeeList(meetingInfo.GetAttendeeList());
    page->SetMinutesUrl(meetingInfo.GetSummaryUrl());
    page->show();
}

void MainUiMyMeetingManagerFrm::on_backFromHistoryDetail(bool bResetStatus)
{
    HideAllFrame(false);
    if (bResetStatus)
        m_pMyMeetingFrm->SetHistoryNeedRepull();
    m_pMyMeetingFrm->ShowHistoryTab();
    m_pMyMeetingFrm->show();
}

void MainUiMyMeetingManagerFrm::resizeEvent(QResizeEvent* event)
{
    qDebug() << "[APP]MainUiMyMeetingManagerFrm::resizeEvent";
    for (QWidget* page : {static_cast<QWidget*>(m_pMyMeetingFrm), static_cast<QWidget*>(m_pHistoryDetailWgt),
                          static_cast<QWidget*>(m_pScheduleDetailWgt), static_cast<QWidget*>(m_pAppointMeeting),
                          static_cast<QWidget*>(m_pMeetingCycleWgt)})
        page->setGeometry(0, 0, width(), height());
    QWidget::resizeEvent(event);
}
