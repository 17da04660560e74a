#include "komeetingdll/entermeetingmanager.h"

EnterMeetingManager& EnterMeetingManager::GetInstance()
{
    static EnterMeetingManager manager;
    return manager;
}

void EnterMeetingManager::SetMeetingId(std::string id)
{
    std::lock_guard<std::mutex> g(m_idLock);
    m_meetingId = std::move(id);
}

std::string EnterMeetingManager::GetMeetingId() const
{
    std::lock_guard<std::mutex> g(m_idLock);
    return m_meetingId;
}
