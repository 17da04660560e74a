// libFuzzer entry for the minidump reader: any input is either refused or
// read within its bounds (run under the sanitizers).

#include "Mishap/minidumpreader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::minidump::MinidumpReader reader;
    if (!reader.parse(std::vector<uint8_t>(data, data + size)))
        return 0;
    for (const auto& thread : reader.threads()) {
        (void)reader.bytes(thread.stack);
        (void)reader.contextRegister(thread.context, km::minidump::amd64::kRipOffset);
    }
    uint64_t word = 0;
    for (const auto& range : reader.memory())
        (void)reader.readMemory(range.start, &word, sizeof word);
    return 0;
}
