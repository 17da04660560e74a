// libFuzzer entry: any bytes as the start of the report queue's shared
// memory (the client's process writes it). Taking items never reads outside
// the mapping, and the header always keeps the ring's rules afterwards.

#include "ipchelper.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace komeetingsvc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> mapping(queue::kMappingSize, 0);
    std::memcpy(mapping.data(), data, std::min(size, mapping.size()));
    std::vector<unsigned char> item(queue::kItemSize);
    for (int i = 0; i <= queue::kCapacity + 1; ++i) {
        const TakeResult result = TakeOldestItem(mapping.data(), item.data());
        IPCQueueHeader h {};
        std::memcpy(&h, mapping.data(), sizeof h);
        if (h.count < 0 || h.count > queue::kCapacity || h.readIndex < 0 || h.readIndex >= queue::kCapacity)
            std::abort();
        if (result == TakeResult::Taken)
            ParseReportItem(item.data());
        else
            break;
    }
    return 0;
}
