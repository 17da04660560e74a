#pragma once
// Helpers of the settings and upgrade window tests.
#include <komeetingdll/kosignalhelper.h>
#include <localcloud/localcloudscript.h>

#include <QDialog>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

// Runs the dialog modally and acts on it once its loop runs.
inline int ExecWith(QDialog* dlg, const std::function<void(QDialog*)>& act)
{
    QTimer::singleShot(0, dlg, [dlg, act] { act(dlg); });
    return dlg->exec();
}

// The server's "feedback_issues" text as the signalling client keeps it.
inline void SetIssues(const QString& json)
{
    auto& cfg = CKoSignalHelper::GetInstance().m_sysConfig;
    const QByteArray bytes = json.toUtf8();
    std::memset(cfg.feedback_issues, 0, sizeof cfg.feedback_issues);
    std::memcpy(cfg.feedback_issues, bytes.constData(),
                std::min(size_t(bytes.size()), sizeof cfg.feedback_issues - 1));
}

// The local cloud's upgrade offer of version 9.9.9: its package
// "KoMeeting_Setup_9.9.9.exe" under /files/ and, when given, its SHA-256.
inline bool PutUpgradeOffer(localcloud::LocalCloudScript& script, int updateFlag, const std::string& digest)
{
    Json::Value offer;
    offer["versionCode"] = "99999999";
    offer["latestVersionName"] = "9.9.9";
    offer["updateFlag"] = updateFlag;
    offer["versionDesc"] = "更快更稳";
    offer["downloadUrl"] = "http://127.0.0.1:" + std::to_string(script.port()) + "/files/KoMeeting_Setup_9.9.9.exe";
    if (!digest.empty())
        offer["fileSha256"] = digest;
    return script.put("config", "upgrade", offer);
}
