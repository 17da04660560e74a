/*
 * Reads a frame, parsed or still text, into a typed struct; text that cannot be parsed or is no
 * object gives the default frame, whose code is -1, not 0.
 */
#include "imframe.h"

#include "wire/jsonread.h"

namespace timtunnel {

namespace read = localcloud::jsonread;

ImFrame ReadImFrame(const Json::Value& f)
{
    ImFrame in;
    in.type = read::Text(f, "type");
    // A null here counts as absent, thus as success.
    in.code = read::Member(f, "code").isNull() ? 0 : read::Int32(f, "code", -1);
    in.id = read::Text(f, "id");
    in.groupId = read::Text(f, "groupId");
    in.sender = read::Text(f, "sender");
    in.text = read::Text(f, "text");
    in.time = read::Int(f, "time", 0);
    return in;
}

ImFrame ReadImFrameText(const std::string& text)
{
    Json::Value f;
    // The IM socket's frames are at most 4 MiB.
    if (!read::Parse(text, f, 4u << 20) || !f.isObject())
        return ImFrame();
    return ReadImFrame(f);
}

} // namespace timtunnel
