#pragma once
// What the room hands the whiteboard host at its start: the 25 command-line
// values, the program's name and the save folder. Pure functions, so the
// value table is testable without starting anything.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The three rights of a board, from the share state and the meeting record.
struct WhiteboardFlagInputs {
    bool ownShareActive = false; // the local share state is not "no share"
    int prepareShareStatus = 0;  // 5, 6 and 7 count as an own share
    bool otherShareBoard = false; // another participant's board is on show
    int editControl = 0;          // the meeting's current edit control
    bool boardEdit = false;       // the share announcement's board-edit flag
    int role = 0;                 // local role: 1 host, 2 administrator
};

struct WhiteboardFlags {
    bool isInitiator = false;
    bool isCommentable = false;
    bool isExitable = false;
};

WhiteboardFlags ComputeWhiteboardFlags(const WhiteboardFlagInputs& in);

struct WhiteboardStartValues {
    QString saveFolder;
    bool tvBuild = false;
    uint64_t roomWindow = 0; // the room's bus window, whole (its high half is the owner's pid)
    std::string roomCode;    // empty for an annotation
    std::string serviceId;
    WhiteboardFlags flags;
    bool isSharable = false;
    std::string nickname; // UTF-8 bytes
    bool annotate = false;
    bool secondScreen = false;
    std::string userId;
    std::string versionName;
    std::string version;
    bool isPrivate = false;
    std::string boardVersion; // "v2" picks the current host
    std::string deviceId;
    std::string customerId;
    int appEnv = 0;
};

// Each byte as two upper-case hex digits, high nibble first.
std::string StringToHex(const std::string& text);
// The nickname in StringToHex form; an empty name is sent as "unknow".
std::string HexEncodeNickname(const std::string& nickname);
// Only exactly "v2" is the current board service.
bool IsWhiteboardV1(const std::string& boardVersion);
// "Slatehost" for an annotation and for a "v2" board, else "SlatehostV1".
QString WhiteboardProgramName(bool annotate, const std::string& boardVersion);
// The 25 values in order, each one argument of its own (never re-split by
// blanks). Value 6 is "-": the key goes on the host's standard input.
std::vector<std::string> BuildWhiteboardArguments(const WhiteboardStartValues& v);
// "<store>/whiteboard/<id>_yyyyMMddhhmmss" with only [A-Za-z0-9_-] of the
// meeting id kept ("meeting" when nothing is left), so the id can never lead
// out of the store folder.
QString WhiteboardSaveFolder(const QString& storeDirectory, const std::string& meetingId, const QDateTime& now);
// Whether path names a file strictly inside folder: absolute, no "." or ".."
// step, no symbolic link on the way from the folder down.
bool IsPathInsideFolder(const QString& folder, const QString& path);
