// libFuzzer entry for the speech service's frames: any text read as the
// recognizer reads one. Nothing throws.
#include "../src/speechmessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const speechsdk::ServiceMessage m =
        speechsdk::ReadServiceMessage(std::string(reinterpret_cast<const char*>(data), size));
    if (m.kind != speechsdk::ServiceMessage::Kind::Listening && m.rate != 0)
        std::abort();
    if (m.kind != speechsdk::ServiceMessage::Kind::Canceled && (m.code != 0 || !m.detail.empty()))
        std::abort();
    return 0;
}
