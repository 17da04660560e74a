/*
 * Applies the engine's stream reports to the participant's control, to the engine's subscriptions
 * and to what RoomPeople remembers, then has the quality monitor refreshed. Statistics and network
 * figures are copied into QGlobalData first, and the views are told to refresh afterwards. Camera
 * and microphone reports follow the same pattern: a user is taken in only with identity 1 or while
 * no control exists for the id.
 */
#include "roomstreams.h"

#include "qglobaldata.h"
#include "roompeople.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>

#include <cstddef>
#include <cstring>
#include <utility>

// Report entries are reached by array index, so a struct of another size would make every entry
// after the first read from the wrong place.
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
// Two 8-byte pointers and two 4-byte counts, each count padded to 8, make 32. With 4-byte pointers
// the sum would be 16, so this builds for 64-bit targets only.
static_assert(sizeof(StatisticsHead) == 32, "32-byte statistics head");
static_assert(offsetof(KoCloudRTCStatistics, remoteStatisticsArraySize) == offsetof(StatisticsHead, remoteCount),
              "the engine's statistics start with the head");
static_assert(sizeof(KoCloudRTCLocalStatistics) == 236, "236-byte local entries");
static_assert(sizeof(KoCloudRTCRemoteStatistics) == 456, "456-byte remote entries");
static_assert(sizeof(stNetStats) == 24, "24-byte network figures");

RoomStreams::RoomStreams(std::unique_ptr<RoomStreamsHost> host) : m_host(std::move(host)) {}

void RoomStreams::OnVideoAvailable(const std::string& userId, bool open)
{
    QGlobalData* hub = QGlobalData::Instance();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // Stays true when no control is found, so an open camera is still noted in RoomPeople below.
    bool guest = true;
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId);
    if (ctrl) {
        guest = ctrl->GetIdentity() == 1;
        ctrl->SetOpenCamera(open);
        // Comes after SetOpenCamera, so whoever reads the control on this call finds the new
        // camera state.
        m_host->ParticipantChanged(ctrl, 6);
        if (open && guest) {
            if (EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE))
                qInfo() << "[APP]EnterMeetingManager::EnterWithShareCode userID:" << userId.c_str();
            // The engine sends a member's picture only to ends that take it.
            const int mask = KoSubscribe_Video | (ctrl->IsOpenMic() ? KoSubscribe_Audio : 0);
            // The mask includes the voice when the microphone is already open, so the subscription
            // covers both streams and not the picture alone.
            rtc.StartRemoteStream(userId.c_str(), static_cast<TagKoCloudRTCSubscribeStreamType>(mask));
            rtc.SetRemoteVideoRenderCallback(userId.c_str(), CRTCRenderCallback::GetInstance());
            rtc.MuteRemoteVideoStream(userId.c_str(), false);
            ctrl->m_bVideoSubscribed = true;
        } else {
            // Reached when the camera closes, and also when it opens for a user whose identity is
            // not 1.
            rtc.MuteRemoteVideoStream(userId.c_str(), true);
            ctrl->m_bVideoSubscribed = false;
        }
    } else {
        qInfo() << "[APP] failed userID:" << userId.c_str();
    }
    // Notes whether the picture is taken, while ClearUserVideoStats gets the plain camera state.
    // An open camera with another identity gives false here and true there.
    m_host->People().NoteVideo(userId, open && guest);
    hub->ClearUserVideoStats(userId, open);
    m_host->RefreshQos();
}

void RoomStreams::OnAudioAvailable(const std::string& userId, bool available)
{
    qInfo() << "[APP]OnUserAudioAvailable userID:" << userId.c_str() << ",bOpenMic:" << available;
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    // Without an own control yet, the report falls through to the remote handling below.
    if (me && userId == me->GetUserId()) {
        // The engine's word on the own microphone: the tool bar, the list and
        // the tile follow it. The own id is no remote stream: it is neither
        // muted as one nor remembered for a re-join's replay.
        me->SetOpenMic(available);
        m_host->ShowMinMicrophone(me->IsOpenMic());
        m_host->ParticipantChanged(me, 4);
        m_host->ParticipantChanged(me, 6);
        m_host->ParticipantChanged(me, 2);
        m_host->RefreshQos();
        return;
    }
    bool hear = true;
    if (CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId)) {
        ctrl->SetOpenMic(available);
        m_host->ParticipantChanged(ctrl, 6);
        m_host->ParticipantChanged(ctrl, 2);
        hear = ctrl->GetIdentity() == 1;
        // Differs from the microphone state set above: with an identity other than 1, an open
        // microphone is shown as open, yet the voice is not subscribed and gets muted below.
        ctrl->m_bAudioSubscribed = available && hear;
    }
    // Muted unless the voice is both available and wanted. An id without a control counts as
    // wanted, so its available voice is let through.
    CKoRTCHelper::GetInstance().MuteRemoteAudio(userId.c_str(), !(available && hear));
    m_host->People().NoteAudio(userId, available && hear);
    hub->ClearUserAudioStats(userId, available);
    m_host->RefreshQos();
}

void RoomStreams::OnStreamAvailable(const std::string& userId, bool audio, bool video)
{
    // Only the remembered parts: the stream record's own handling (shares)
    // is not built yet.
    if (video)
        OnVideoAvailable(userId, true);
    // A false flag means "leave alone", not "closed": neither call here ever switches a stream
    // off.
    if (audio)
        OnAudioAvailable(userId, true);
}

void RoomStreams::OnStatistics(const RTCStatisticsRecord* record)
{
    if (!record)
        return;
    QGlobalData* hub = QGlobalData::Instance();
    // Every entry counts: the report lists the local camera and share and
    // each remote participant's streams.
    for (uint32_t i = 0; record->pLocal && i < record->uLocalCount; ++i) {
        const KoCloudRTCLocalStatistics& local = record->pLocal[i];
        // The type is used as the array index, so any value other than 0 or 1 is dropped before it
        // can reach outside the array.
        if (local.streamType == 0 || local.streamType == 1)
            hub->m_stLocalStats[local.streamType] = local;
    }
    for (uint32_t i = 0; record->pRemote && i < record->uRemoteCount; ++i) {
        const KoCloudRTCRemoteStatistics& remote = record->pRemote[i];
        const std::string userId(remote.userId, strnlen(remote.userId, sizeof remote.userId));
        if (remote.streamType == 0) {
            // Kept per user, and each report overwrites that user's previous figures.
            hub->m_mapRemoteStats[userId] = remote;
            qDebug() << "[APP]OnRTCStatistics userId:" << userId.c_str() << ",mainstream";
        } else if (remote.streamType == 1) {
            // There is one slot for all users, so if a report holds several entries of type 1, the
            // last one stays.
            hub->m_stRemoteShareStats = remote;
            qDebug() << "[APP]OnRTCStatistics userId:" << userId.c_str() << ",substream";
        }
    }
    m_host->RefreshQos();
}

void RoomStreams::OnNetStats(const RTCNetStatsRecord* record)
{
    if (!record)
        return;
    stNetStats stats{};
    // The length is that of the destination, so record->values must hold at least as many bytes.
    std::memcpy(stats.values, record->values, sizeof stats.values);
    QGlobalData::Instance()->m_stNetStats = stats;
    // The figures are stored before this call, so the pop-up reads the new ones.
    m_host->RefreshNetInfo();
    CKoSignalHelper::GetInstance().UpdateAppNetStats(stats);
}

void RoomStreams::OnPollingPeriodEnded()
{
    RoomPeople& people = m_host->People();
    const bool last = people.PollingEnded();
    // The count is read after PollingEnded, so the log shows it as that call left it.
    qInfo() << "[APP]slotTimeoutPoolVideo g_iRefPoolVideoCount:" << people.PollingPeriods();
    if (last)
        CKoSignalHelper::GetInstance().UpdateStopPolling();
}
