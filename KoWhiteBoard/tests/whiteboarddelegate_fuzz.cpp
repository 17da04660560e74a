// libFuzzer entry for what the board service tells a room's board state:
// the first byte picks one of the room's notifications (its members from the
// rest, a JSON object, as the board socket turns it into a tree) or the
// login's board list text. Each input meets a delegate of its own; whatever
// came, the room keeps at least the one board a list falls back to.
#include "whiteboarddelegate.h"

#include <Common/xdata/xdatavalue.h>
#include <wire/jsonread.h>
#include <platform/text.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using Util::XData::Value;
using Util::XData::ValueBase;

const char* const kCommands[] = {
    "room.board.started",         "room.board.stoped", "room.share.stop", "room.board.preview.change",
    "room.board.edit.change",     "room.board.lock",   "room.board.unlock", "room.board.resource.append",
};
constexpr size_t kCommandCount = sizeof(kCommands) / sizeof(*kCommands);

CString Wide(const std::string& utf8)
{
    return CString(platform::Utf8ToWide(utf8).c_str());
}

Value TreeOf(const Json::Value& v, int depth);

void Put(Value& into, const wchar_t* name, const Json::Value& v, int depth)
{
    if (v.isBool())
        name ? into.SetBOOL(name, v.asBool()) : into.AppendBOOL(v.asBool());
    else if (v.isInt64())
        name ? into.SetINT64(name, v.asInt64()) : into.AppendINT64(v.asInt64());
    else if (v.isString())
        name ? into.SetCString(name, Wide(v.asString())) : into.AppendCString(Wide(v.asString()));
    else if (v.isObject() && depth < 8)
        name ? into.SetObject(name, TreeOf(v, depth + 1)) : into.AppendObject(TreeOf(v, depth + 1));
    else if (v.isArray() && depth < 8) {
        Value list = ValueBase::CreateArray(0);
        for (const Json::Value& e : v)
            Put(list, nullptr, e, depth + 1);
        name ? into.SetArray(name, list) : into.AppendArray(list);
    }
}

// A JSON object as the board socket's tree of it (texts, whole numbers,
// flags, objects and arrays).
Value TreeOf(const Json::Value& v, int depth)
{
    Value tree = ValueBase::CreateObject(0);
    for (const std::string& key : v.getMemberNames()) {
        const std::wstring name = platform::Utf8ToWide(key);
        Put(tree, name.c_str(), v[key], depth);
    }
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > KM_FUZZ_MAX_LEN)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CWhiteBoardDelegate delegate(L"room-1", nullptr);
    if (data[0] & 0x80) {
        delegate.AddWhiteList(Wide(text));
        if (delegate.Boards().empty())
            std::abort(); // a list that names no board still leaves one
        return 0;
    }
    Json::Value members;
    if (!localcloud::jsonread::Parse(text, members) || !members.isObject())
        return 0;
    Value n = TreeOf(members, 0);
    n.SetCString(L"CMDNO", Wide(kCommands[data[0] % kCommandCount]));
    if (!members.isMember("RoomCode"))
        n.SetCString(L"RoomCode", L"room-1");
    delegate.OnMsgCome(n);
    return 0;
}
