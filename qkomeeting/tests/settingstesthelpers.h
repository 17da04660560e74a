#pragma once
// Helpers of the settings and upgrade window tests.
#include <komeetingdll/kosignalhelper.h>

#include <QDialog>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>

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
