#include "assistmessages.h"

#include "wire/jsonread.h"

#include <array>
#include <utility>

namespace assist {

namespace {
namespace read = localcloud::jsonread;

// The assistant socket takes 1 MiB frames.
constexpr size_t kMaxMessageBytes = 1u << 20;

constexpr std::array<std::pair<const char*, ImEvent::Kind>, 6> kKinds = {{
    {"token", ImEvent::Kind::Token},
    {"join", ImEvent::Kind::Join},
    {"leave", ImEvent::Kind::Leave},
    {"send", ImEvent::Kind::Send},
    {"message", ImEvent::Kind::Message},
    {"pingError", ImEvent::Kind::PingError},
}};
} // namespace

ImEvent ReadImEvent(const std::string& text)
{
    ImEvent e;
    Json::Value m;
    if (!read::Parse(text, m, kMaxMessageBytes) || !m.isObject())
        return e;
    const std::string type = read::Text(m, "type");
    for (const auto& [name, kind] : kKinds) {
        if (type == name)
            e.kind = kind;
    }
    if (e.kind == ImEvent::Kind::None)
        return e;
    e.code = read::Member(m, "code").isNull() ? 0 : read::Int32(m, "code", -1);
    if (e.kind == ImEvent::Kind::Token) {
        e.seq = read::Int32(m, "seq", 0);
        e.token = read::Text(m, "token");
        e.expiresInS = read::Int32(m, "expiresIn", 0);
        return e;
    }
    e.desc = read::Text(m, "desc");
    e.message = read::Text(m, "message");
    e.id = read::Text(m, "id");
    e.api = read::Text(m, "api");
    e.msgType = read::Text(m, "msgType");
    e.groupId = read::Text(m, "groupId");
    e.userId = read::Text(m, "userId");
    e.time = read::Int(m, "time", 0);
    return e;
}

AudioError ReadAudioEvent(const std::string& text)
{
    AudioError e;
    Json::Value m;
    if (!read::Parse(text, m, kMaxMessageBytes) || read::Text(m, "type") != "error")
        return e;
    e.isError = true;
    e.code = read::Int(m, "code", 0);
    e.desc = read::Text(m, "desc");
    return e;
}

} // namespace assist
