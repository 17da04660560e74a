#include "speechmessage.h"

#include "wire/jsonread.h"

#include <array>
#include <utility>

namespace speechsdk {

namespace {
namespace read = localcloud::jsonread;

// The speech socket takes 1 MiB frames.
constexpr size_t kMaxMessageBytes = 1u << 20;

constexpr std::array<std::pair<const char*, ServiceMessage::Kind>, 5> kKinds = {{
    {"recognizing", ServiceMessage::Kind::Recognizing},
    {"recognized", ServiceMessage::Kind::Recognized},
    {"nomatch", ServiceMessage::Kind::NoMatch},
    {"listening", ServiceMessage::Kind::Listening},
    {"canceled", ServiceMessage::Kind::Canceled},
}};
} // namespace

ServiceMessage ReadServiceMessage(const std::string& text)
{
    ServiceMessage s;
    Json::Value m;
    if (!read::Parse(text, m, kMaxMessageBytes) || !m.isObject())
        return s;
    const std::string type = read::Text(m, "type");
    for (const auto& [name, kind] : kKinds) {
        if (type == name)
            s.kind = kind;
    }
    s.text = read::Text(m, "text");
    if (s.kind == ServiceMessage::Kind::Listening)
        s.rate = read::Int32(m, "rate", 0);
    if (s.kind == ServiceMessage::Kind::Canceled) {
        s.code = read::Int32(m, "code", 0);
        s.detail = read::Text(m, "detail");
    }
    return s;
}

} // namespace speechsdk
