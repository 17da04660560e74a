#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace km::crash {

// The dump kind flag set for InitCrashHandler's type argument:
// 0 -> 0x120, 1 -> 0x160, any other value -> 0x126.
uint32_t CrashDumpKindFromType(int32_t type);

// Builds "<folder>/KoMeeting<YYYYMMDDhhmmss>-<8 hex digits>.dmp". The folder
// and the time are fixed once (outside any signal handler); makePath() only
// appends the suffix, so it is safe inside a signal handler.
class DumpPathBuilder final {
public:
    static constexpr size_t kMaxPath = 4096;

    // False when the result could not fit kMaxPath.
    bool set(const char* folder, const std::tm& time);
    bool isSet() const { return m_prefixLength != 0; }

    // Writes the path with the given suffix into out (kMaxPath bytes).
    void makePath(uint32_t suffix, char* out) const;

    // Creates the dump file (new, owner-only) under the name with
    // `firstSuffix`; when that name is taken, under fresh suffixes drawn from
    // `random` (a xorshift state, never 0). Writes the name used into `out`;
    // -1 when no file could be made. Safe inside a signal handler.
    int createDumpFile(uint32_t firstSuffix, uint32_t& random, char* out) const;

private:
    char m_prefix[kMaxPath] = {};
    size_t m_prefixLength = 0;
};

} // namespace km::crash
