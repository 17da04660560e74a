#pragma once

// What the meeting program makes of what reaches it: the script file named
// in its environment, its arguments and each text the bridge leaves in its
// segment. No I/O here, so the program and its fuzz target run the same code.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace meetingmanager {

struct Rule {
    QString trigger;
    QString reply;
};

// Triggers with a meaning of their own; every other trigger is looked for
// inside each text read.
inline constexpr char kStartTrigger[] = "@start"; // answered once at start-up
inline constexpr char kHoldTrigger[] = "@hold";   // start-up waits for the file named by the reply

// Lines "<trigger>\t<reply>", split at the first tab; a line without a tab is
// no rule.
std::vector<Rule> ParseScript(const QByteArray& bytes);

// The files named by @hold rules, in order.
QStringList HoldFiles(const std::vector<Rule>& rules);
// The replies of @start rules, in order.
QStringList StartReplies(const std::vector<Rule>& rules);

// What one text read asks for: the program ends on "quit", else it sends the
// reply of every plain rule whose trigger the text holds, in script order.
struct Reaction {
    bool quit = false;
    QStringList replies;
};
Reaction React(const std::vector<Rule>& rules, const QString& text);

// One transcript entry on one line: backslashes doubled and a line feed as
// "\n", so no text read can start a line of its own.
QString EscapeLine(const QString& line);
// The inverse of EscapeLine (an unknown escape keeps its character).
QString UnescapeLine(const QString& line);

// The transcript's argument lines, one "arg:<text>" per argument after the
// program's name. Arguments are taken as UTF-8; invalid bytes become U+FFFD.
QStringList ArgumentLines(int argc, const char* const* argv);

} // namespace meetingmanager
