// libFuzzer entry for the setup's payload: any bytes as the archive the setup
// program carries. It is read and, when small enough, unpacked into a folder
// of its own; nothing may land outside that folder, and every entry listed
// has a name that stays inside it.
#include "payload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch()
{
    static const fs::path dir = [] {
        std::string t = (fs::temp_directory_path() / "km-payloadfuzz-XXXXXX").string();
        if (!::mkdtemp(t.data()))
            std::abort();
        return fs::path(t);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > KM_FUZZ_MAX_LEN)
        return 0;
    const fs::path archive = Scratch() / "payload.zip";
    const fs::path into = Scratch() / "out" / "inner";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::error_code ec;
    fs::remove_all(Scratch() / "out", ec);
    fs::create_directories(into);
    setup::Payload payload;
    if (payload.open(archive.string())) {
        for (const setup::PayloadEntry& e : payload.entries())
            if (!setup::SafeEntryName(e.name))
                std::abort(); // listed entries are the safe ones only
        if (payload.totalBytes() <= 4 << 20)
            payload.extract(into.string(), [](uint64_t) {}, nullptr);
    }
    // Only the folder asked for gets anything.
    for (const auto& entry : fs::directory_iterator(Scratch() / "out"))
        if (entry.path() != into)
            std::abort();
    for (const auto& entry : fs::recursive_directory_iterator(into))
        if (entry.is_symlink())
            std::abort();
    fs::remove_all(Scratch() / "out", ec);
    return 0;
}
