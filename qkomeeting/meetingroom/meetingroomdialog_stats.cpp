// The RTC statistics kept for the quality monitor and the network figures,
// and the members' stream reports (roomstreams.cpp; who speaks now is the
// speakers' concern, roomspeakers.cpp).
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "meetingroommindialog.h"
#include "windowtitlewidget.h"

void MeetingRoomDialog::OnRTCStatistics(const RTCStatisticsRecord* record) { m_media->Streams().OnStatistics(record); }

void MeetingRoomDialog::OnRTCNetStats(const RTCNetStatsRecord* record) { m_media->Streams().OnNetStats(record); }

void MeetingRoomDialog::StreamsLink::ParticipantChanged(CVideoCtrl* ctrl, int kind)
{
    m_room.UpdateParticipantUI(ctrl, kind);
}

void MeetingRoomDialog::StreamsLink::ShowMinMicrophone(bool on)
{
    if (m_room.m_frame->MinDialog())
        m_room.m_frame->MinDialog()->SetMicrophoneOn(on);
}

RoomPeople& MeetingRoomDialog::StreamsLink::People() { return m_room.m_peopleArea->People(); }

void MeetingRoomDialog::StreamsLink::RefreshQos() { m_room.m_media->Settings().RefreshQos(); }

void MeetingRoomDialog::StreamsLink::RefreshNetInfo()
{
    if (m_room.ui->windowTitleWidget)
        m_room.ui->windowTitleWidget->RefreshNetInfoPopup();
}
