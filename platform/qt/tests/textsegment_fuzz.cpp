// Fuzz target for the segment framing: any bytes a segment may hold either
// decode to a text that encodes back to the same leading bytes, or are refused.
#include "platform/qt/textsegment.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QString text;
    if (platform::DecodeSegmentText(bytes, text)) {
        const QByteArray again = platform::EncodeSegmentText(text);
        if (!bytes.startsWith(again))
            std::abort();
    }
    return 0;
}
