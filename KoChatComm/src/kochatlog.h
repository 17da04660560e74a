#pragma once

// The bridge's own log: one file per local day under
// "<RoamingAppData>/KoChatMeeting/log", written by a process-wide Qt message
// handler, with secrets masked.

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace kochat {

// One line of the bridge's own log. It carries no source position, so its
// line shows an empty function and line 0.
void Log(const QString& line);
// "<RoamingAppData>/KoChatMeeting/log" (no trailing '/').
QString LogFolder();
// "KoChatComm_<yyyyMMdd>.txt"
QString LogFileName(const QDate& day);
// Deletes the log files dated more than three days before today; files of
// the last three days and today stay.
void CleanLog(const QString& folder, const QDate& today);
// The values of members named like a password or token ("pwd", "password",
// "token", ...) replaced by "***", in JSON text and in escaped JSON inside it.
QString MaskSecrets(const QString& text);
// Sets the line pattern and installs LogMessageHandler for the whole process.
void InstallLogHandler();
void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

} // namespace kochat
