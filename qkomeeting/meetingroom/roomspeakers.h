#pragma once
// Who speaks now: the tiles' volume marks from each level report, the
// speaker names rebuilt at most once a second, the voice-activated focus on
// the loudest participant and its end after three seconds of silence.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

struct RTCAudioVolumeRecord;

// Whether a speaking level counts as speaking (10 and above).
bool IsSpeakingVolume(uint32_t volume);

// What the speakers need of the room around them.
class RoomSpeakersHost {
public:
    virtual ~RoomSpeakersHost() = default;
    // The layout lets the voice move the focus now.
    virtual bool IsVoiceActivateUsable() const = 0;
    // The focus goes to the loudest participant (unless one was picked by hand).
    virtual void VoiceActivateUser(const QString& userId) = 0;
    // A report came at `nowMs`: a manual focus ends after silence.
    virtual void ReportSeenAt(qint64 nowMs) = 0;
};

class RoomSpeakers {
public:
    static constexpr qint64 kRebuildMs = 1000;
    static constexpr qint64 kSilenceMs = 3000;

    // `clock` gives ms since the epoch; empty is the system's clock.
    explicit RoomSpeakers(std::unique_ptr<RoomSpeakersHost> host, std::function<qint64()> clock = {});
    ~RoomSpeakers();

    // One level report of the RTC engine (2131); a missing record changes nothing.
    void OnVolumes(const RTCAudioVolumeRecord* record);
    // The names of those speaking now, each followed by "；".
    QString SpeakingText() const { return m_speaking; }
    // 0 none yet, 1 a speaker was focused, 2 the focus was cleared after silence.
    int VoiceState() const { return m_voiceState; }

private:
    qint64 NowMs() const;

    std::unique_ptr<RoomSpeakersHost> m_host;
    std::set<std::string> m_speakers;
    qint64 m_builtMs = 0;
    qint64 m_voiceChangeMs = 0;
    int m_voiceState = 0;
    QString m_speaking;
    std::function<qint64()> m_clock;
};
