// A record's type is judged as the boards read it: whatever case its letters
// come in, the act the rights table finds for the type text (the cloud's
// check) is the act of the record the boards' reader makes of it.

#include "wire/boardrights.h"
#include "model/recordcheck.h"

#include <Common/xdata/recordjson.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace {

// The one record the reader makes of `record`, or none.
std::optional<boardrights::Act> ReadAct(const std::string& record)
{
    rapidjson::Document d;
    d.Parse(("[" + record + "]").c_str());
    IntermediateActionList list;
    if (d.HasParseError() || !Json2Action(d, list) || list.size() != 1 || !list.front())
        return std::nullopt;
    return RecordAct(*list.front());
}

TEST(RecordTypes, TheRightsTableFindsTheActTheReaderReads)
{
    const struct {
        const char* type;
        std::string rest; // the members after "type"
        bool read;        // whether the boards read it at all
    } rows[] = {
        {"line", R"("ts":5,"ID":"7_1","end":true,"x":1,"y":1)", true},
        {"LINE", R"("ts":5,"ID":"7_1","end":true,"x":1,"y":1)", true},
        {"Line", R"("ts":5,"ID":"7_1","end":true,"x":1,"y":1)", true},
        {"CLEAR", R"("ts":5,"ID":"7_2","clearType":0,"clearPage":1)", true},
        {"Clear", R"("ts":5,"ID":"7_2","clearType":1,"clearPage":1)", true},
        {"REMOVE", R"("ts":5,"ID":"7_3","rmId":"8_1","rmID":"8_1")", true},
        {"Remove", R"("ts":5,"ID":"7_3","rmId":"8_1","rmID":"8_1")", true},
        {"MARKERPEN", R"("ts":5,"ID":"7_4","end":true,"x":1,"y":1)", true},
        {"scribble", R"("ts":5,"ID":"7_5")", false},
        {"l\u0130ne", R"("ts":5,"ID":"7_6","end":true,"x":1,"y":1)", false},
    };
    for (const auto& r : rows) {
        const std::string record = std::string(R"({"type":")") + r.type + "\"," + r.rest + "}";
        const auto read = ReadAct(record);
        EXPECT_EQ(read.has_value(), r.read) << record;
        const auto judged = boardrights::ActOfWireType(r.type, r.rest.find("\"clearType\":1") != std::string::npos ? 1 : 0);
        EXPECT_EQ(judged, read) << r.type << ": the check and the reader see different acts";
    }
}

} // namespace
