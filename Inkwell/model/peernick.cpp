#include "peernick.h"

#include <Common/path.h>

#include "engine/enginebuild.h"

#include <Common/wformat.h>

#include <map>
#include <mutex>

namespace PeerNick {

// The older common library keeps a single nick name for the whole process,
// which names whoever spoke last; the older engine keeps each sender's own
// here so that a notice names the user who acted.
namespace {
std::mutex g_mutex;
std::map<uint32_t, std::string> g_names;
} // namespace

void Set(const std::string& utf8_name, uint32_t uid)
{
    inkwell::SetBasisPeerNick(utf8_name, uid);
    if (!inkwell::ThisEngineBuild().keepsPeerNicks)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_names[uid] = utf8_name;
}

std::wstring Get(uint32_t uid)
{
    if (!inkwell::ThisEngineBuild().keepsPeerNicks)
        return inkwell::BasisPeerNick(uid);
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_names.find(uid);
    return it == g_names.end() ? std::wstring() : Util::Format::Utf8ToWide(it->second);
}

} // namespace PeerNick
