// Fuzz entry for the record JSON readers: any text is parsed and read as
// action and object arrays; what was read is written back, and whatever the
// writer accepts must read again.
#include <Common/xdata/recordjson.h>
#include <platform/boundedjson.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs one list through writer, parser and reader. The same template serves actions and objects:
// if constexpr picks the matching writer and reader by List, so a List other than
// IntermediateActionList is treated as objects.
template <class List>
void WriteAndReread(const List& list)
{
    rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator> buf;
    IntermediateJsonWriter w(buf);
    int ok;
    if constexpr (std::is_same_v<List, IntermediateActionList>)
        ok = Action2Json(list, w);
    else
        ok = Object2Json(list, w);
    // A zero result means the writer refused the list. That is a valid outcome and ends the check
    // without a trap.
    if (!ok)
        return;
    rapidjson::Document again;
    // Parsed by length, so everything the writer put in the buffer must be JSON, not just the text
    // before a first zero byte.
    again.Parse(buf.GetString(), buf.GetSize());
    if (again.HasParseError())
        __builtin_trap(); // the writer produced text that is not JSON
    // back is not compared with list; the reader only has to get through the writer's own output.
    List back;
    if constexpr (std::is_same_v<List, IntermediateActionList>)
        Json2Action(again, back);
    else
        Json2Object(again, back);
}

// Each sample is one complete object without a trailing comma, since FuzzSeedInput adds the commas
// and brackets. They vary the forms on purpose: ts as number or string, path points of two or
// three numbers, an ID without an underscore.
const char* const kSamples[] = {
    R"({"type":"cursor","ts":1700000000000,"ID":"1_2","x":1.5,"y":2,"path":[[1,2,1700000000000],[3,4,1700000000010]],"end":false})",
    R"({"type":"text","ts":"1700000000000","ID":"system_3","x":1,"y":2,"w":3,"h":4,"ps":1920,"fontSize":12,"text":"hi","color":"#ff0000"})",
    R"({"type":"line","ts":5,"ID":"12345678901_9","x":0,"y":0,"ps":1920,"pixel":3,"color":"#000","path":[[1,1,5]],"offset":[1,2]})",
    R"({"type":"eraser","ts":5,"ID":"4_4","x":0,"y":0,"path":[[1,1,5],[2,2]]})",
    R"({"type":"media","ts":5,"ID":"1_1","url":"file:///a","kind":"video","status":"play","owner":3,"duration":10,"manualPlayTs":"7"})",
    R"({"type":"clear","ts":900,"ID":"55_0","clearType":-1})",
    R"({"type":"remove","ts":1,"ID":"1_1","rmId":"2_2"})",
    R"({"type":"recover","ts":1,"ID":"1_1","doId":"2_2","doFor":"line"})",
    R"({"type":"diagram","ts":1,"ID":"1_1","points":[[1,2],[3,4]],"kind":"rhombus","radiusX":2})",
    R"({"type":"mediaList","ts":1,"ID":"1_1","owner":2,"list":[{"ID":"3_3","category":2,"url":"u"}]})",
    R"({"type":"magnifier","ts":1,"ID":"1_1","x":1,"y":1})",
    R"({"type":"sel","ts":1,"ID":"1_1"})",
    R"({"type":"switchPage","ts":1,"ID":"abc","userId":"system"})",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > KM_FUZZ_MAX_LEN)
        return 0;
    // Read as the board reads a record text from outside.
    rapidjson::Document d;
    if (platform::boundedjson::Parse(d, reinterpret_cast<const char*>(data), size, KM_FUZZ_MAX_LEN) !=
        platform::boundedjson::Result::Parsed)
        return 0;
    // Both readers get the same document whatever its root is, so a lone object or number reaches
    // them too.
    IntermediateActionList actions;
    Json2Action(d, actions);
    IntermediateObjectList objects;
    Json2Object(d, objects);
    ParseObjID(d);
    // GetArray requires an array, hence the test; the root itself has already gone through
    // ParseObjID above.
    if (d.IsArray())
        for (const auto& e : d.GetArray())
            ParseObjID(e);
    WriteAndReread(actions);
    WriteAndReread(objects);
    return 0;
}

std::vector<uint8_t> FuzzSeedInput(std::mt19937& rng)
{
    std::string text = "[";
    // One to four samples; with n = 2 the text is [a,b].
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
        if (i)
            text += ',';
        text += kSamples[rng() % (sizeof kSamples / sizeof kSamples[0])];
    }
    text += ']';
    return std::vector<uint8_t>(text.begin(), text.end());
}
