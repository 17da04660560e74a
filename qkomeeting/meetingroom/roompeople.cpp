/*
 * Keeps per-user notes of streams so that Take can hand them back when a member's control is made.
 * Camera and microphone notes survive a Take, while an early stream report is removed by it and so
 * replayed once.
 */
#include "roompeople.h"

void RoomPeople::NoteVideo(const std::string& userId, bool taken)
{
    // Not taken is stored as no entry, which Take reads as false.
    if (taken)
        m_mapVideoAvailable[userId] = true;
    else
        m_mapVideoAvailable.erase(userId);
}

void RoomPeople::NoteAudio(const std::string& userId, bool taken)
{
    if (taken)
        m_mapAudioAvailable[userId] = true;
    else
        m_mapAudioAvailable.erase(userId);
}

void RoomPeople::NoteEarlyStream(const std::string& userId, int kind)
{
    // Kinds outside 1 to 3 are dropped, and a newer report replaces the older one.
    if (kind >= 1 && kind <= 3)
        m_mapStreamAvailable[userId] = kind;
}

void RoomPeople::Forget(const std::string& userId)
{
    m_mapVideoAvailable.erase(userId);
    m_mapAudioAvailable.erase(userId);
}

void RoomPeople::Clear()
{
    m_mapVideoAvailable.clear();
    m_mapAudioAvailable.clear();
    m_mapStreamAvailable.clear();
}

RoomPeople::Replay RoomPeople::Take(const std::string& userId)
{
    Replay replay;
    if (auto it = m_mapVideoAvailable.find(userId); it != m_mapVideoAvailable.end())
        replay.video = it->second;
    if (auto it = m_mapAudioAvailable.find(userId); it != m_mapAudioAvailable.end())
        replay.audio = it->second;
    if (auto it = m_mapStreamAvailable.find(userId); it != m_mapStreamAvailable.end()) {
        replay.stream = true;
        // Kind 3 sets both flags; kind 2 sets audio alone and kind 1 video alone.
        replay.streamAudio = it->second == 2 || it->second == 3;
        replay.streamVideo = it->second == 1 || it->second == 3;
        m_mapStreamAvailable.erase(it);
    }
    return replay;
}

bool RoomPeople::PollingEnded()
{
    // With two periods running, the first end leaves 1 and gives false, the second leaves 0 and
    // gives true.
    --m_pollingPeriods;
    return m_pollingPeriods <= 0;
}
