#pragma once
// The RTC engine's reports on the members' streams and the call's figures:
// which pictures and voices are taken, what the quality monitor and the
// network pop-up read, and the end of the publisher polling.
#include <memory>
#include <string>

class CVideoCtrl;
class RoomPeople;
struct RTCNetStatsRecord;
struct RTCStatisticsRecord;

// What the stream reports need of the room around them.
class RoomStreamsHost {
public:
    virtual ~RoomStreamsHost() = default;
    // The tool bar, the lists and the tile follow a participant (the room's
    // kinds: 2 video, 4 tool bar, 6 lists).
    virtual void ParticipantChanged(CVideoCtrl* ctrl, int kind) = 0;
    virtual void ShowMinMicrophone(bool on) = 0;
    // What the room remembers of the members' streams.
    virtual RoomPeople& People() = 0;
    // The quality monitor and the title bar's network pop-up, when open.
    virtual void RefreshQos() = 0;
    virtual void RefreshNetInfo() = 0;
};

class RoomStreams {
public:
    explicit RoomStreams(std::unique_ptr<RoomStreamsHost> host);

    // A member's camera (microphone) stream came or went.
    void OnVideoAvailable(const std::string& userId, bool open);
    void OnAudioAvailable(const std::string& userId, bool available);
    // Only the remembered parts of a stream record: the camera, then the voice.
    void OnStreamAvailable(const std::string& userId, bool audio, bool video);
    // The engine's figures, kept for the monitor; a missing record does nothing.
    void OnStatistics(const RTCStatisticsRecord* record);
    void OnNetStats(const RTCNetStatsRecord* record);
    // A publisher-polling period ran out: the last one's end tells the server.
    void OnPollingPeriodEnded();

private:
    std::unique_ptr<RoomStreamsHost> m_host;
};
