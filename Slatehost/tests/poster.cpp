// A small outsider for the host's tests: posts one message to a bus window.
// Usage: slatehost_test_poster <handle> <message> <wParam> <lParam>
#include <platform/msgbus.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const auto handle = std::strtoull(argv[1], nullptr, 10);
    const BOOL ok = PostMessageW(reinterpret_cast<HWND>(uintptr_t(handle)), UINT(std::strtoul(argv[2], nullptr, 10)),
                                 WPARAM(std::strtoull(argv[3], nullptr, 10)), LPARAM(std::strtoll(argv[4], nullptr, 10)));
    return ok ? 0 : 1;
}
