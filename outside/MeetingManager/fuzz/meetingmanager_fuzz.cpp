// Fuzz target for what reaches the meeting program: the input up to its first
// NUL byte is the script file (its lines also serve as the arguments), the
// rest the segments the bridge leaves, one after another in the segment's
// form. Each decoded text is recorded and reacted to as the program does.
#include "meetingscript.h"

#include "platform/qt/textsegment.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void CheckLine(const QString& line)
{
    const QString escaped = meetingmanager::EscapeLine(line);
    Check(!escaped.contains(QLatin1Char('\n')));
    Check(meetingmanager::UnescapeLine(escaped) == line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > KM_FUZZ_MAX_LEN)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const int nul = bytes.indexOf('\0');
    const QByteArray script = nul < 0 ? bytes : bytes.left(nul);

    const std::vector<meetingmanager::Rule> rules = meetingmanager::ParseScript(script);
    Check(rules.size() <= size_t(script.count('\n')) + 1);
    size_t special = 0;
    for (const meetingmanager::Rule& rule : rules) {
        Check(!rule.trigger.contains(QLatin1Char('\t')) && !rule.trigger.contains(QLatin1Char('\n')));
        Check(!rule.reply.contains(QLatin1Char('\n')));
        if (rule.trigger == QLatin1String(meetingmanager::kHoldTrigger)
            || rule.trigger == QLatin1String(meetingmanager::kStartTrigger))
            ++special;
    }
    Check(size_t(meetingmanager::HoldFiles(rules).size() + meetingmanager::StartReplies(rules).size()) == special);

    // The script's lines as the arguments the program was started with.
    const QList<QByteArray> words = script.split('\n');
    std::vector<const char*> argv{"MeetingManager"};
    for (const QByteArray& w : words)
        argv.push_back(w.constData());
    const QStringList args = meetingmanager::ArgumentLines(int(argv.size()), argv.data());
    Check(args.size() == int(words.size()));
    for (const QString& line : args) {
        Check(line.startsWith(QLatin1String("arg:")));
        CheckLine(line);
    }

    if (nul < 0)
        return 0;
    QByteArray rest = bytes.mid(nul + 1);
    QString text;
    while (platform::DecodeSegmentText(rest, text)) {
        CheckLine(QStringLiteral("text:") + text);
        const meetingmanager::Reaction reaction = meetingmanager::React(rules, text);
        Check(reaction.quit == (text == QLatin1String("quit")));
        int matching = 0;
        for (const meetingmanager::Rule& rule : rules)
            if (!reaction.quit && !rule.trigger.startsWith(QLatin1Char('@')) && text.contains(rule.trigger))
                ++matching;
        Check(reaction.replies.size() == matching);
        // The next segment starts where this one's encoding ends.
        const int used = platform::EncodeSegmentText(text).size();
        Check(used > 0 && used <= rest.size());
        rest.remove(0, used);
        if (reaction.quit)
            break;
    }
    return 0;
}
