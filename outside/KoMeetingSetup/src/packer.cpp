// Build tool: KoMeetingSetupPacker <setup program> <program folder> <output>
// copies the setup program and appends the program folder as its payload.

#include "payload.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <setup program> <program folder> <output>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(argv[3]).parent_path(), ec);
    fs::copy_file(argv[1], argv[3], fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    std::string error;
    if (!setup::WritePayload(argv[2], argv[3], true, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    fs::permissions(argv[3], fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec, ec);
    return 0;
}
