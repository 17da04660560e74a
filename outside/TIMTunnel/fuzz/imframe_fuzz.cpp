// libFuzzer entry for the cloud's IM frames as the group session and the
// IM session read them: any text. Nothing throws.
#include "../src/imframe.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const timtunnel::ImFrame f = timtunnel::ReadImFrameText(text);
    // A text that is no JSON object reads as no frame at all.
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool object = false;
    try {
        object = reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) && parsed.isObject();
    } catch (const std::exception&) {
    }
    if (!object && (!f.type.empty() || f.code != -1 || !f.text.empty()))
        std::abort();
    return 0;
}
