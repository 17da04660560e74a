#pragma once
// The client's application object: reads a start URL, filters events for
// the whole program and tidies old crash markers.

#include <QApplication>
#include <QString>

struct StartUrlValues {
    bool invite = false;
    QString roomId;
    QString password;
    // A channel link ("kolo://", "torqkomeeting://") the desktop's URL
    // handler passed as the argument, as another system hands it over in a
    // file-open event: it goes to the channel as it came.
    QString link;
};

// A start URL "zuzurezir:...id=<room>;...password=<pwd>;..." (scheme in any
// case); the values keep their case. Or a channel link, whole.
StartUrlValues ParseStartUrl(const QString& arg);
// The log line of the arguments, with every password masked.
QString StartArgumentsLogLine(int argc, char* argv[], const StartUrlValues& values);

class QMyGlobalApplication : public QApplication {
    Q_OBJECT
public:
    QMyGlobalApplication(int& argc, char** argv);
    ~QMyGlobalApplication() override;

    void parseCmdParam(int argc, char* argv[]);
    // The channel link of the command line (empty without one).
    static QString StartLink();
    bool notify(QObject* receiver, QEvent* event) override;
    // The key-press rule of notify: true when the key never reaches receiver.
    static bool ConsumesKeyPress(QObject* receiver, int key);
    static void DelCrashFile();
    // DelCrashFile's rule on one folder.
    static void DelCrashFileIn(const QString& dir);
};
