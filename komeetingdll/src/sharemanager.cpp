/*
 * Keeps this client's own share state and combines it with what CGlobal reports about other
 * participants' shares, so callers can ask what the window layout should do. The setters only
 * store values; the questions are worked out anew on each call.
 */
#include "komeetingdll/sharemanager.h"

#include <QDebug>

#include "komeetingdll/cglobal.h"

ShareManager& ShareManager::GetInstance()
{
    static ShareManager manager;
    return manager;
}

void ShareManager::SetShareStatus(ShareStatus status)
{
    m_shareStatus = status;
    qDebug() << "status=" << int(status);
}

// Kept apart from the current status; none of the questions below takes it into account.
void ShareManager::SetPrepareShareStatus(ShareStatus status)
{
    m_prepareShareStatus = status;
    qDebug() << "status=" << int(status);
}

void ShareManager::SetShareTypeAndIndex(int type, int index)
{
    m_shareType = type;
    m_shareIndex = index;
}

void ShareManager::GetShareTypeAndIndex(int& type, int& index) const
{
    type = m_shareType;
    index = m_shareIndex;
}

bool ShareManager::IsOtherShare() const
{
    return CGlobal::Instance().IsOtherShare();
}

bool ShareManager::IsOtherShareScreen() const
{
    return CGlobal::Instance().IsOtherShareScreen();
}

bool ShareManager::IsOtherShareBoard() const
{
    return CGlobal::Instance().IsOtherShareBoard();
}

bool ShareManager::IsMeOrOtherShare() const
{
    // A non-zero share type counts as sharing even while the status is still NoShare.
    return m_shareStatus != NoShare || m_shareType != 0 || IsOtherShare();
}

bool ShareManager::IsShareSameToDesktop() const
{
    return m_shareStatus == ShareScreen || m_shareStatus == ShareScreenByCode || m_shareStatus == ShareHdmiInput ||
           m_shareStatus == ShareCaptureDevice;
}

bool ShareManager::IsShareWhiteboard() const
{
    return IsOtherShareBoard() || m_shareStatus == ShareWhiteboard;
}

bool ShareManager::IsStatusNeedShowMainUI() const
{
    return m_shareStatus == ShareHdmiInput || m_shareStatus == ShareCaptureDevice;
}

bool ShareManager::ShouldShowExtendWindow() const
{
    // Another participant's share decides first: a board gives false, anything else true.
    // Otherwise the answer is true only while nothing is shared here.
    if (IsOtherShare())
        return !IsOtherShareBoard();
    return m_shareStatus == NoShare;
}

void ShareManager::Reset()
{
    *this = ShareManager();
}
