/*
 * Turns script text into rules, picks out the replies due at start-up or for one incoming text,
 * and converts transcript entries to and from a one-line form. The rule functions only read the
 * list ParseScript built and walk it front to back, so script order carries through to the
 * replies.
 */
#include "meetingscript.h"

namespace meetingmanager {

std::vector<Rule> ParseScript(const QByteArray& bytes)
{
    std::vector<Rule> rules;
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab >= 0)
            rules.push_back({line.left(tab), line.mid(tab + 1)});
    }
    return rules;
}

namespace {

QStringList RepliesOf(const std::vector<Rule>& rules, const char* trigger)
{
    QStringList out;
    for (const Rule& rule : rules)
        if (rule.trigger == QLatin1String(trigger))
            out << rule.reply;
    return out;
}

} // namespace

QStringList HoldFiles(const std::vector<Rule>& rules)
{
    return RepliesOf(rules, kHoldTrigger);
}

QStringList StartReplies(const std::vector<Rule>& rules)
{
    return RepliesOf(rules, kStartTrigger);
}

Reaction React(const std::vector<Rule>& rules, const QString& text)
{
    Reaction r;
    // Only the exact text "quit" ends the program, and then no rule is consulted; "quit now" goes
    // through the rules.
    if (text == QLatin1String("quit")) {
        r.quit = true;
        return r;
    }
    // Triggers starting with '@' are skipped, so a text that happens to contain "@start" does not
    // set off a start-up rule.
    for (const Rule& rule : rules)
        if (!rule.trigger.startsWith(QLatin1Char('@')) && text.contains(rule.trigger))
            r.replies << rule.reply;
    return r;
}

QString EscapeLine(const QString& line)
{
    QString out;
    out.reserve(line.size());
    for (const QChar c : line) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

QString UnescapeLine(const QString& line)
{
    QString out;
    out.reserve(line.size());
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == line.size()) {
            out += c;
            continue;
        }
        // Taking both characters of a pair at once keeps an escaped backslash followed by n from
        // turning into a line feed.
        const QChar next = line[++i];
        out += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
    }
    return out;
}

QStringList ArgumentLines(int argc, const char* const* argv)
{
    QStringList out;
    for (int i = 1; i < argc && argv[i]; ++i)
        out << QStringLiteral("arg:") + QString::fromUtf8(argv[i]);
    return out;
}

} // namespace meetingmanager
