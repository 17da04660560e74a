#pragma once
// Participants put into the hub for the side-panel tests; the hub owns and
// deletes them (DeleteAllVideoCtrls).

#include "qglobaldata.h"
#include "videoctrl.h"

#include <string>

inline CVideoCtrl* AddHubParticipant(const std::string& id, const char* name, int role = 3)
{
    auto* c = new CVideoCtrl();
    c->m_strUserId = id;
    c->m_qstrName = QString::fromUtf8(name);
    c->m_iRole = role;
    QGlobalData::Instance()->InsertVideoCtrl(id, c);
    return c;
}
