#pragma once

// Libraries the engine loads at run time come from the folder of the module
// that asks for them, so an installed program never picks up another copy.

#include <dlfcn.h>

#include <string>

namespace kortc {

// The folder (with its trailing '/') of the loaded module that holds
// `address`; empty when the loader does not know it.
inline std::string ModuleFolderOf(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return std::string();
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Looks `name` up in `library` as a pointer of `out`'s type.
template <typename F>
bool FindSymbol(void* library, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

} // namespace kortc
