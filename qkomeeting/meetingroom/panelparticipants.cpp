#include "panelparticipants.h"

#include "qglobaldata.h"
#include "videoctrl.h"

#include <QMutexLocker>

#include <functional>

namespace panelparticipants {

bool IsShareStream(const std::string& userId)
{
    return userId.find("sharescreen_") != std::string::npos;
}

bool IsUnjoined(const std::string& userId)
{
    return userId.find("unjoined_") != std::string::npos;
}

namespace {

PanelParticipant RecordOf(const std::string& userId, const CVideoCtrl* ctrl)
{
    return {userId, ctrl->GetName(), ctrl->m_iRole, ColorIndexOf(userId)};
}

} // namespace

int ColorIndexOf(const std::string& userId)
{
    return static_cast<int>(std::hash<std::string>()(userId) % 4);
}

std::vector<PanelParticipant> FromMap(const std::map<std::string, CVideoCtrl*>& users)
{
    std::vector<PanelParticipant> out;
    for (const auto& entry : users) {
        if (entry.second)
            out.push_back(RecordOf(entry.first, entry.second));
    }
    return out;
}

PanelParticipant Local()
{
    const CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? RecordOf(me->m_strUserId, me) : PanelParticipant();
}

std::vector<PanelParticipant> FromHub()
{
    QGlobalData* hub = QGlobalData::Instance();
    QMutexLocker lock(&hub->m_mutexUserVideo);
    return FromMap(hub->m_UserVideoMap);
}

std::string UserIdOf(const CVideoCtrl* ctrl)
{
    return ctrl ? ctrl->m_strUserId : std::string();
}

std::string LocalUserId()
{
    const CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->m_strUserId : std::string();
}

QString NameOf(const std::string& userId)
{
    return QGlobalData::Instance()->GetUserNameByUserID(QString::fromStdString(userId));
}

bool AvatarOf(const std::string& userId, QString* shortName, QImage* head)
{
    QGlobalData* hub = QGlobalData::Instance();
    QMutexLocker lock(&hub->m_mutexUserVideo);
    const CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId);
    if (!ctrl)
        return false;
    if (shortName)
        *shortName = ctrl->GetName().left(1);
    if (head)
        *head = ctrl->m_imgHeadSmall;
    return true;
}

} // namespace panelparticipants
