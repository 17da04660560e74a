// The RTC statistics kept for the quality monitor and the network figures
// (who speaks now is the speakers' concern, roomspeakers.cpp).
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "quality/dlgqosmonitor.h"

#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "qtvideohelper.h"
#include "toast.h"
#include "videoctrl.h"
#include "windowtitlewidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

#include <cstddef>
#include <cstring>

static_assert(sizeof(KoCloudRTCAudioVolumeInfo) == 260, "260-byte volume entries");
namespace {
// The statistics head the media layer copies: the engine's first four fields.
struct StatisticsHead {
    KoCloudRTCLocalStatistics* local;
    uint32_t localCount;
    KoCloudRTCRemoteStatistics* remote;
    uint32_t remoteCount;
};
} // namespace
static_assert(sizeof(StatisticsHead) == 32, "32-byte statistics head");
static_assert(offsetof(KoCloudRTCStatistics, remoteStatisticsArraySize) == offsetof(StatisticsHead, remoteCount),
              "the engine's statistics start with the head");
static_assert(sizeof(KoCloudRTCLocalStatistics) == 236, "236-byte local entries");
static_assert(sizeof(KoCloudRTCRemoteStatistics) == 456, "456-byte remote entries");
static_assert(sizeof(stNetStats) == 24, "24-byte network figures");

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

} // namespace

void MeetingRoomDialog::OnRTCStatistics(const RTCStatisticsRecord* record)
{
    if (!record)
        return;
    QGlobalData* hub = QGlobalData::Instance();
    // Every entry counts: the report lists the local camera and share and
    // each remote participant's streams.
    for (uint32_t i = 0; record->pLocal && i < record->uLocalCount; ++i) {
        const KoCloudRTCLocalStatistics& local = record->pLocal[i];
        if (local.streamType == 0 || local.streamType == 1)
            hub->m_stLocalStats[local.streamType] = local;
    }
    for (uint32_t i = 0; record->pRemote && i < record->uRemoteCount; ++i) {
        const KoCloudRTCRemoteStatistics& remote = record->pRemote[i];
        const std::string userId(remote.userId, strnlen(remote.userId, sizeof remote.userId));
        if (remote.streamType == 0) {
            hub->m_mapRemoteStats[userId] = remote;
            qDebug() << "[APP]OnRTCStatistics userId:" << userId.c_str() << ",mainstream";
        } else if (remote.streamType == 1) {
            hub->m_stRemoteShareStats = remote;
            qDebug() << "[APP]OnRTCStatistics userId:" << userId.c_str() << ",substream";
        }
    }
    m_media->Settings().RefreshQos();
}

void MeetingRoomDialog::OnRTCNetStats(const RTCNetStatsRecord* record)
{
    if (!record)
        return;
    stNetStats stats{};
    std::memcpy(stats.values, record->values, sizeof stats.values);
    QGlobalData::Instance()->m_stNetStats = stats;
    if (ui->windowTitleWidget)
        ui->windowTitleWidget->RefreshNetInfoPopup();
    CKoSignalHelper::GetInstance().UpdateAppNetStats(stats);
}
