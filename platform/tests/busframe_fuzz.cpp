// libFuzzer entry: a byte stream as a peer would send it, split into frames
// and decoded the way the bus does; re-encoding what decoded must give the
// same bytes back.

#include "busframe.h"

#include <cstdlib>
#include <cstring>

using namespace platform::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string inbox(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const long long frame = NextFrameSize(inbox);
        if (frame <= 0)
            break;
        uint8_t type = 0;
        BusMessage message;
        BusReply reply;
        BusTaken taken;
        const std::string body = inbox.substr(4, static_cast<size_t>(frame - 4));
        if (!DecodeBusFrame(body.data(), body.size(), type, message, reply, taken))
            break;
        const std::string again = type == kFrameReply   ? EncodeBusReply(reply)
                                  : type == kFrameTaken ? EncodeBusTaken(taken)
                                                        : EncodeBusMessage(type, message);
        if (again != inbox.substr(0, static_cast<size_t>(frame)))
            std::abort();
        inbox.erase(0, static_cast<size_t>(frame));
    }
    return 0;
}
