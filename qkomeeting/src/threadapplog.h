#pragma once
// The client's log: every Qt message of the process becomes one line of the
// daily file <user data>/log/KoMeeting_yyyyMMdd.txt, written by one thread.

#include <QDate>
#include <QString>
#include <QThread>

class ThreadAppLog : public QThread {
    Q_OBJECT
public:
    static ThreadAppLog* Instance();

    void InstallLogHandle();
    static void CleanLog();
    static void createTmpFrameDir();
    static void printExefileInfo();

    // The rule of CleanLog on one folder for the given day: deletes the daily
    // files older than three days while at least three remain.
    static void CleanLogIn(const QString& dir, const QDate& today);
    static QString LogDir();
    static QString DailyFileName(const QDate& day);

signals:
    void sigWriteLog(QString text);

private:
    ThreadAppLog();
    void WriteLogText(QString text);
};

void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
