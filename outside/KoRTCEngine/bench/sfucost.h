#pragma once
#include <string>
#include <vector>

namespace kortc::bench {

// The SFU's CPU for a meeting of three members at `ownPeer` (kortc_peer);
// `--compare OTHER` runs the same meeting with another build's kortc_peer
// first and prints the ratio; `--seconds N` (30), `--rounds N` (1), `--mode M`
// (the members' kortc_peer mode, "av" unless given).
int RunSfuCost(const std::vector<std::string>& arguments, const std::string& ownPeer);

} // namespace kortc::bench
