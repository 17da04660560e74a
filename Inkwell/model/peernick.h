#pragma once
// Nick names of the participants whose IM messages carried one, by sender.
// The notices that name a peer read them here.

#include <cstdint>
#include <string>

namespace PeerNick {

void Set(const std::string& utf8_name, uint32_t uid);
std::wstring Get(uint32_t uid);

} // namespace PeerNick
