#pragma once
// The client's application object: reads a start URL, filters events for
// the whole program and tidies old crash markers.

#include <QApplication>
#include <QString>

struct StartUrlValues {
    bool invite = false;
    QString roomId;
    QString password;
};

// A start URL "zuzurezir:...id=<room>;...password=<pwd>;..." (scheme in any
// case); the values keep their case.
StartUrlValues ParseStartUrl(const QString& arg);
// The log line of the arguments, with every password masked.
QString StartArgumentsLogLine(int argc, char* argv[], const StartUrlValues& values);

class QMyGlobalApplication : public QApplication {
    Q_OBJECT
public:
    QMyGlobalApplication(int& argc, char** argv);
    ~QMyGlobalApplication() override;

    void parseCmdParam(int argc, char* argv[]);
    bool notify(QObject* receiver, QEvent* event) override;
    // The key-press rule of notify: true when the key never reaches receiver.
    static bool ConsumesKeyPress(QObject* receiver, int key);
    static void DelCrashFile();
    // DelCrashFile's rule on one folder.
    static void DelCrashFileIn(const QString& dir);
};
