#include "panelparticipants.h"

#include "qglobaldata.h"
#include "videoctrl.h"

#include <QMutexLocker>

namespace panelparticipants {

bool IsShareStream(const std::string& userId)
{
    return userId.find("sharescreen_") != std::string::npos;
}

bool IsUnjoined(const std::string& userId)
{
    return userId.find("unjoined_") != std::string::npos;
}

std::vector<PanelParticipant> FromMap(const std::map<std::string, CVideoCtrl*>& users)
{
    std::vector<PanelParticipant> out;
    for (const auto& entry : users) {
        if (entry.second)
            out.push_back({entry.first, entry.second->GetName()});
    }
    return out;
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
