/*
 * Turns meeting state into the host's rights, program name, argument list and save folder, and
 * checks paths against a folder. The result of ComputeWhiteboardFlags travels inside
 * WhiteboardStartValues to BuildWhiteboardArguments, which fills three values and the last one
 * from it. IsWhiteboardV1 feeds both the program name and value 20, so both follow the same
 * version rule. Only IsPathInsideFolder looks at the disk; the other functions depend on their
 * arguments alone.
 */
#include "whiteboardlaunch.h"

#include <Slatehost/roomprotocol.h>

#include <QDir>
#include <QFileInfo>

WhiteboardFlags ComputeWhiteboardFlags(const WhiteboardFlagInputs& in)
{
    WhiteboardFlags f;
    const int prep = in.prepareShareStatus;
    // Another participant's board overrides an own share: status 6 with otherShareBoard set gives
    // no initiator, and the rights then come from the else branch.
    f.isInitiator = (in.ownShareActive || prep == 5 || prep == 6 || prep == 7) && !in.otherShareBoard;
    if (f.isInitiator) {
        f.isCommentable = true;
        f.isExitable = true;
    } else {
        // Edit control 2 is enough by itself, 1 also needs boardEdit. With role 0, control 1 and
        // boardEdit set, the user may comment but not exit.
        f.isCommentable = in.editControl == 2 || (in.editControl == 1 && in.boardEdit);
        f.isExitable = in.role == 1 || in.role == 2;
    }
    return f;
}

std::string StringToHex(const std::string& text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    // The bytes must be unsigned: a negative char from a non-ASCII name would index before
    // kDigits. Byte 0xE4 gives indexes 14 and 4, so "E4".
    for (unsigned char c : text) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0x0F]);
    }
    return out;
}

std::string HexEncodeNickname(const std::string& nickname)
{
    // Hex keeps blanks, quotes and non-ASCII characters out of the argument. The empty-name
    // default goes out as "756E6B6E6F77".
    return StringToHex(nickname.empty() ? std::string("unknow") : nickname);
}

bool IsWhiteboardV1(const std::string& boardVersion)
{
    // The match is exact, so an empty version or "V2" counts as V1.
    return boardVersion != "v2";
}

QString WhiteboardProgramName(bool annotate, const std::string& boardVersion)
{
    return (!annotate && IsWhiteboardV1(boardVersion)) ? QStringLiteral("SlatehostV1") : QStringLiteral("Slatehost");
}

std::vector<std::string> BuildWhiteboardArguments(const WhiteboardStartValues& v)
{
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    const std::string window = std::to_string(v.roomWindow);
    // A value is known by its position alone, so inserting or removing one shifts all that follow.
    // Empty strings such as a missing serviceId keep their place. Value 13 can be "1" only for an
    // annotation, and value 25 carries the room window only when the user is not the initiator.
    return {
        v.saveFolder.toStdString(),                       // 1
        flag(v.tvBuild),                                  // 2
        window,                                           // 3
        v.roomCode.empty() ? "no_room_code" : v.roomCode, // 4
        v.serviceId,                                      // 5
        slatehost::room::kKeyOnStandardInput,             // 6
        flag(v.flags.isInitiator),                        // 7
        flag(v.flags.isCommentable),                      // 8
        flag(v.isSharable),                               // 9
        flag(v.flags.isExitable),                         // 10
        HexEncodeNickname(v.nickname),                    // 11
        flag(v.annotate),                                 // 12
        flag(v.annotate && v.secondScreen),               // 13
        "no",                                             // 14: never started from the chat application here
        v.userId.empty() ? "guid" : v.userId,             // 15
        v.versionName,                                    // 16
        v.version,                                        // 17
        "KoMeeting",                                      // 18
        flag(v.isPrivate),                                // 19
        flag(IsWhiteboardV1(v.boardVersion)),             // 20
        "31",                                             // 21
        v.deviceId,                                       // 22
        v.customerId,                                     // 23
        std::to_string(v.appEnv),                         // 24
        v.flags.isInitiator ? "0" : window,               // 25
    };
}

QString WhiteboardSaveFolder(const QString& storeDirectory, const std::string& meetingId, const QDateTime& now)
{
    std::string id;
    // Dots, separators and non-ASCII bytes are dropped, not replaced: "../a b" becomes "ab".
    for (char c : meetingId) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-';
        if (keep)
            id.push_back(c);
    }
    if (id.empty())
        id = "meeting";
    // The function only builds the name and creates no folder. Without an AM/PM mark Qt's hh runs
    // from 00 to 23, so morning and afternoon names differ.
    return QDir::cleanPath(storeDirectory) + QStringLiteral("/whiteboard/") + QString::fromStdString(id) +
           QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMddhhmmss"));
}

bool IsPathInsideFolder(const QString& folder, const QString& path)
{
    // An empty or relative folder contains nothing, whatever the path is.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QDir::isAbsolutePath(path))
        return false;
    // The prefix test below adds a "/" to root, so "C:/m/wb2/x" is not inside "C:/m/wb". It is
    // case-sensitive, and a path with backslashes is refused on Windows because cleanPath turns
    // them into slashes.
    const QString root = QDir::cleanPath(folder);
    // Any "." or ".." step, or a doubled separator, makes the cleaned form differ.
    if (QDir::cleanPath(path) != path || !path.startsWith(root + QLatin1Char('/')))
        return false;
    const QString rest = path.mid(root.size() + 1);
    if (rest.isEmpty())
        return false;
    const QStringList steps = rest.split(QLatin1Char('/'));
    QString at = root;
    if (QFileInfo(at).isSymLink())
        return false;
    // The path is rebuilt step by step to test each level: for root C:/m/wb and path
    // C:/m/wb/p/1.png these are C:/m/wb/p and C:/m/wb/p/1.png. A step that does not exist yet is
    // no link, so a file still to be written passes.
    for (const QString& step : steps) {
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String(".."))
            return false;
        at += QLatin1Char('/') + step;
        if (QFileInfo(at).isSymLink())
            return false;
    }
    return true;
}
