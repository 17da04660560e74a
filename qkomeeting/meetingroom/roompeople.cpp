#include "roompeople.h"

void RoomPeople::NoteVideo(const std::string& userId, bool taken)
{
    if (taken)
        m_videoAvailable[userId] = true;
    else
        m_videoAvailable.erase(userId);
}

void RoomPeople::NoteAudio(const std::string& userId, bool taken)
{
    if (taken)
        m_audioAvailable[userId] = true;
    else
        m_audioAvailable.erase(userId);
}

void RoomPeople::NoteEarlyStream(const std::string& userId, int kind)
{
    if (kind >= 1 && kind <= 3)
        m_streamAvailable[userId] = kind;
}

void RoomPeople::Forget(const std::string& userId)
{
    m_videoAvailable.erase(userId);
    m_audioAvailable.erase(userId);
}

void RoomPeople::Clear()
{
    m_videoAvailable.clear();
    m_audioAvailable.clear();
    m_streamAvailable.clear();
}

RoomPeople::Replay RoomPeople::Take(const std::string& userId)
{
    Replay replay;
    if (auto it = m_videoAvailable.find(userId); it != m_videoAvailable.end())
        replay.video = it->second;
    if (auto it = m_audioAvailable.find(userId); it != m_audioAvailable.end())
        replay.audio = it->second;
    if (auto it = m_streamAvailable.find(userId); it != m_streamAvailable.end()) {
        replay.stream = true;
        replay.streamAudio = it->second == 2 || it->second == 3;
        replay.streamVideo = it->second == 1 || it->second == 3;
        m_streamAvailable.erase(it);
    }
    return replay;
}

bool RoomPeople::PollingEnded()
{
    --m_pollingPeriods;
    return m_pollingPeriods <= 0;
}
