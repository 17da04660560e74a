// libFuzzer entry for the assistant service's messages: any text read as
// the IM socket's and as the audio socket's message. Nothing throws.
#include "../src/assistmessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const assist::ImEvent e = assist::ReadImEvent(text);
    if (e.kind == assist::ImEvent::Kind::None && (!e.token.empty() || !e.message.empty()))
        std::abort();
    const assist::AudioError a = assist::ReadAudioEvent(text);
    if (!a.isError && (a.code != 0 || !a.desc.empty()))
        std::abort();
    return 0;
}
