// One painted row of the discussion lists: a group header or a member.
#pragma once

#include <QRect>
#include <QString>

struct DiscussionPersonData {
    bool isGroup = false;
    bool isFold = false;
    QRect rcItem;
    QRect rcRename;
    QRect rcDelete;
    QRect rcAssign;
    QRect rcMoveTo;
    QRect rcJoin;
    QRect rcRefuse;
    QString strName;
    QString strGroupId = QStringLiteral("default");
    bool isShow = false;
    QString strUuid;
    int iStatus = 0;
    bool isChecked = false;
    QRect rcCheck;
    bool isJoined = false;
    bool isHelp = false;
};
