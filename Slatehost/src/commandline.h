#pragma once

// The meeting room's positional command line, turned into one start record.
// Pure: nothing here touches the process, so tests feed it tables.

#include <KoWhiteBoard/kowhiteboard.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace slatehost {

// Exit codes of the host besides the event loop's own.
constexpr int kExitSecondCopy = -1;
constexpr int kExitBadCommandLine = 2;
constexpr int kExitBadKey = 3;

// Value 6 when the key comes on standard input.
constexpr const char* kKeyPlaceholder = "-";

enum class StartMode {
    TestForm, // seven arguments or fewer, program path included
    Board,    // a whole command line
    Invalid,  // incomplete, or a number that does not read
};

struct CommandLine {
    StartMode mode = StartMode::Invalid;
    std::string error;          // why Invalid
    KoBoardStartParm parm;      // filled for Board; strPadding stays empty
    bool keyPlaceholder = false; // value 6 was "-"
    bool hasPrivateAddr = false; // value 26 read
    bool hasCdnAddr = false;     // value 27 read
    std::string cdnAddr;
};

// True when the handle names a live message window.
using WindowCheck = std::function<bool(uint64_t handle)>;

// args[0] is the program path. Value 3 is read as an unsigned 64-bit
// decimal (the bus handle carries its owner's pid in the high half) and must
// name a live window.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const WindowCheck& windowAlive);

// Number reading of the command line: leading blanks and a sign are taken,
// characters after the digits ignored; no digit, or outside 32 bits: false.
bool ReadInt32(const std::string& text, int32_t& out);
// The same for an unsigned 64-bit value; a minus sign is refused.
bool ReadUInt64(const std::string& text, uint64_t& out);
// C atoi: never fails; no digits give 0, out of range saturates.
int32_t ReadAtoi(const std::string& text);

// The "argv[%d]=%s" lines of the start log; value 6 masked.
std::vector<std::string> ArgumentLogLines(const std::vector<std::string>& args);

// Step 8 of the start: the private server addresses into the server
// configuration (its flag is cleared first, always).
void ApplyPrivateAddresses(const CommandLine& cl);

} // namespace slatehost
