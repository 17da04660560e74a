// libFuzzer entry for the board service's action batches as the websocket
// channel reads them: the first byte picks the answer's form (a JSON array of
// batches, or a downloaded file of one batch a line), the rest is the text.
// Every stamp belongs to an action that was read.
#include "channels/batchread.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > KM_FUZZ_MAX_LEN)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    IntermediateActionList actions;
    batchread::Stamps stamps;
    if (data[0] & 1)
        batchread::AppendFileBatches(channeltext::Wide(text), actions, stamps);
    else
        batchread::AppendBatchArray(text, actions, stamps);
    std::set<const void*> read;
    for (const auto& a : actions)
        read.insert(a.get());
    for (const auto& [action, stamp] : stamps)
        if (!read.count(action))
            std::abort();
    return 0;
}
