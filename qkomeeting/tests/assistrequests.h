#pragma once
// What the local cloud's assistant service was asked for one user id. The
// cloud is shared by every test process of the build, so requests are told
// apart by the user id they carry (a token request's own, the groups' user
// in join and leave messages).

#include <localcloud/localcloudscript.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>
#include <string>
#include <vector>

// Token requests ("token") for that user id.
inline std::vector<Json::Value> AssistTokenRequests(localcloud::LocalCloudScript& script, long long since,
                                                    const std::string& userId)
{
    std::vector<Json::Value> found;
    for (const Json::Value& r : script.requests("assistant:token", since)) {
        if (r["body"]["userId"].asString() == userId)
            found.push_back(r["body"]);
    }
    return found;
}

// The group ids that join or leave messages ("join", "leave") named for that
// user id; with `bodies`, the requests themselves too.
inline std::multiset<std::string> AssistGroupsOf(localcloud::LocalCloudScript& script, const std::string& kind,
                                                 long long since, const std::string& userId,
                                                 std::vector<Json::Value>* bodies = nullptr)
{
    std::multiset<std::string> ids;
    for (const Json::Value& r : script.requests("assistant:" + kind, since)) {
        const QJsonObject m = QJsonDocument::fromJson(QByteArray::fromStdString(r["body"]["message"].asString())).object();
        bool mine = false;
        for (const QJsonValue& v : m.value(QStringLiteral("groups")).toArray()) {
            const QJsonObject g = v.toObject();
            if (g.value(QStringLiteral("userId")).toString().toStdString() != userId)
                continue;
            ids.insert(g.value(QStringLiteral("groupId")).toString().toStdString());
            mine = true;
        }
        if (mine && bodies)
            bodies->push_back(r["body"]);
    }
    return ids;
}
