// libFuzzer entry for what the SFU sends: any text read as an incoming
// message, and its data's publisher list (and the text itself as a list)
// read as the room client reads one. Reading never throws; every message
// read has an object of data, every publisher an id.
#include "wire/janusmessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kortc::janus;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Incoming in;
    if (ParseIncoming(text, in)) {
        if (!in.data.isObject())
            std::abort();
        for (const Publisher& p : ReadPublishers(in.data["publishers"]))
            if (p.id.empty())
                std::abort();
    }
    Json::Value list;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &list, &errors))
            return 0;
    } catch (const std::exception&) {
        return 0; // too deep for the harness's own parse
    }
    for (const Publisher& p : ReadPublishers(list))
        if (p.id.empty())
            std::abort();
    return 0;
}
