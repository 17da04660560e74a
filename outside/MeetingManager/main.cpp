// MeetingManager: our stand-in for the chat application's meeting program.
// It plays the far end of the chat-app bridge: it makes "event_chat2meeting",
// reads every text the bridge puts into "share_memory_chat2meeting", records
// it, answers with scripted three-field texts over "share_memory_meeting2chat"
// / "event_meeting2chat", and ends on "quit".
//
// Environment (all optional):
//   MEETINGMANAGER_TRANSCRIPT  file to append to: "pid:<pid>", one "arg:<text>"
//                              per argument, "ready" once the event exists,
//                              "text:<text>" per text read (newlines as "\n")
//   MEETINGMANAGER_SCRIPT      lines "<trigger>\t<reply>": every text holding
//                              the trigger is answered with the reply (an empty
//                              trigger answers every text); trigger "@start"
//                              answers once at start-up and "@hold" holds the
//                              start-up until the file <reply> exists, before
//                              the event is made
#include "meetingscript.h"

#include "platform/qt/textsegment.h"

#include "platform/sync.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

class Transcript {
public:
    explicit Transcript(const QString& path) : m_path(path) {}
    void add(const QString& line) const
    {
        if (m_path.isEmpty())
            return;
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write((meetingmanager::EscapeLine(line) + QLatin1Char('\n')).toUtf8());
    }

private:
    QString m_path;
};

std::vector<meetingmanager::Rule> loadScript(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return meetingmanager::ParseScript(file.readAll());
}

void logToStderr(const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); }

} // namespace

int main(int argc, char** argv)
{
    const Transcript transcript(QString::fromLocal8Bit(qgetenv("MEETINGMANAGER_TRANSCRIPT")));
    const std::vector<meetingmanager::Rule> rules = loadScript(QString::fromLocal8Bit(qgetenv("MEETINGMANAGER_SCRIPT")));
    transcript.add(QStringLiteral("pid:%1").arg(getpid()));
    for (const QString& line : meetingmanager::ArgumentLines(argc, argv))
        transcript.add(line);

    for (const QString& file : meetingmanager::HoldFiles(rules)) {
        while (!QFile::exists(file))
            Sleep(5);
    }
    platform::TextSegmentReceiver incoming(QStringLiteral("share_memory_chat2meeting"),
                                           QStringLiteral("event_chat2meeting"), logToStderr);
    if (!incoming.createEvent()) {
        logToStderr(QStringLiteral("could not create event_chat2meeting, err:%1").arg(GetLastError()));
        return 1;
    }
    transcript.add(QStringLiteral("ready"));
    platform::TextSegmentSender outgoing(QStringLiteral("share_memory_meeting2chat"),
                                         QStringLiteral("event_meeting2chat"), logToStderr);
    for (const QString& reply : meetingmanager::StartReplies(rules))
        outgoing.send(reply);
    for (;;) {
        if (!incoming.wait(INFINITE))
            return 1;
        QString text;
        if (incoming.read(text) != platform::TextSegmentReceiver::Read::Text)
            continue;
        transcript.add(QStringLiteral("text:") + text);
        const meetingmanager::Reaction reaction = meetingmanager::React(rules, text);
        if (reaction.quit)
            return 0;
        for (const QString& reply : reaction.replies)
            outgoing.send(reply);
    }
}
