#pragma once
// What the room remembers of the other members' streams: the camera and
// microphone streams it takes (replayed when a member's control is made
// again, at a late join or a re-join), the stream reports that came before
// their member, the publisher-polling periods running and the microphones
// found when the RTC room was entered.
#include <map>
#include <string>

class RoomPeople {
public:
    // What is replayed for one member.
    struct Replay {
        bool video = false;
        bool audio = false;
        // An early stream report, consumed by the replay.
        bool stream = false;
        bool streamAudio = false;
        bool streamVideo = false;
    };

    // A member's camera or microphone stream is taken (true) or not.
    void NoteVideo(const std::string& userId, bool taken);
    void NoteAudio(const std::string& userId, bool taken);
    // A stream report for a member not known yet: 1 video, 2 audio, 3 both.
    void NoteEarlyStream(const std::string& userId, int kind);
    // The member left.
    void Forget(const std::string& userId);
    // The room goes: nothing is replayed into the next one.
    void Clear();
    Replay Take(const std::string& userId);

    // Publisher polling: the server hears when the last running period ends.
    void PollingStarted() { ++m_pollingPeriods; }
    // True when no period runs any more.
    bool PollingEnded();
    int PollingPeriods() const { return m_pollingPeriods; }

    void SetMicCount(int count) { m_iMicNum = count; }
    int MicCount() const { return m_iMicNum; }

private:
    std::map<std::string, bool> m_mapVideoAvailable;
    std::map<std::string, bool> m_mapAudioAvailable;
    std::map<std::string, int> m_mapStreamAvailable; // 1 video, 2 audio, 3 both
    int m_pollingPeriods = 0;
    int m_iMicNum = 0;
};
