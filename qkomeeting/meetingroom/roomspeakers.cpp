/*
 * Turns each volume report into tile levels, a text of speaker names and the voice-activated
 * focus. Nothing here runs on a timer: the one-second rebuild and the end of the focus are both
 * decided when a report arrives, by comparing its time with stored ones.
 */
#include "roomspeakers.h"
#include "roomwords.h"

#include "qglobaldata.h"
#include "qtvideohelper.h"

#include <komeetingdll/kortchelper.h>

#include <QCoreApplication>
#include <QDateTime>

#include <cstring>

bool IsSpeakingVolume(uint32_t volume) { return volume > 9; }

RoomSpeakers::RoomSpeakers(std::unique_ptr<RoomSpeakersHost> host, std::function<qint64()> clock)
    : m_host(std::move(host)), m_clock(std::move(clock))
{
}

RoomSpeakers::~RoomSpeakers() = default;

qint64 RoomSpeakers::NowMs() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

void RoomSpeakers::OnVolumes(const RTCAudioVolumeRecord* record)
{
    if (!record)
        return;
    QGlobalData* hub = QGlobalData::Instance();
    const qint64 now = NowMs();
    // Silence is counted from the first report; measured from 0, it would already exceed the
    // limit.
    if (m_voiceChangeMs == 0)
        m_voiceChangeMs = now;
    // The speaker set is rebuilt at most once a second; volumes pass always.
    const bool rebuild = now - m_builtMs > kRebuildMs;
    if (rebuild) {
        m_builtMs = now;
        m_speakers.clear();
    }
    for (uint32_t i = 0; record->pEntries && i < record->uCount; ++i) {
        const KoCloudRTCAudioVolumeInfo& entry = record->pEntries[i];
        // The length is bounded by the array, so an id that fills it without a terminating zero is
        // still read correctly.
        const std::string userId(entry.userId, strnlen(entry.userId, sizeof entry.userId));
        if (!hub->GetVideoCtrlByUserID(userId))
            continue;
        const uint32_t volume = static_cast<uint32_t>(entry.volume);
        QtVideoHelper::SetVolume(userId, static_cast<int>(volume));
        if (rebuild && IsSpeakingVolume(volume))
            m_speakers.insert(userId);
    }
    QString speaking;
    // Names are looked up anew in each report, in the set's id order rather than by loudness.
    for (const std::string& userId : m_speakers) {
        const QString name = hub->GetUserNameByUserID(QString::fromStdString(userId));
        if (!name.isEmpty())
            speaking += name + Tr("；");
    }
    m_speaking = speaking;
    QtVideoHelper::SetCurSpeakPerson(speaking.toStdString());
    if (m_host->IsVoiceActivateUsable() && !record->qstrText.isEmpty()) {
        m_host->VoiceActivateUser(record->qstrText);
        m_voiceChangeMs = now;
        // State 2 keeps the focus from being cleared again in every silent report. With the last
        // focus at 10000 ms, a report at 13000 does nothing and one at 13001 clears it.
        m_voiceState = 1;
    } else if (now - m_voiceChangeMs > kSilenceMs && m_voiceState != 2) {
        QtVideoHelper::SetVoiceActivateByUserID(std::string());
        m_voiceChangeMs = now;
        m_voiceState = 2;
    }
    m_host->ReportSeenAt(now);
}
