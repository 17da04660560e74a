#pragma once
// Feeds arbitrary bytes to the adapter's broadcast handlers as event
// parameters; shared by the malformed-input test and the fuzz target.

#include <cstddef>
#include <cstdint>

namespace mtgsignal {
class MTGSignalManage;
}

namespace adaptertest {

// The first byte picks the handler and event code, the rest is the parameter.
void FeedBroadcast(mtgsignal::MTGSignalManage& adapter, const uint8_t* data, size_t size);

} // namespace adaptertest
