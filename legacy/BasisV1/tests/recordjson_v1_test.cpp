/*
 * Checks the older JSON form of action records in both directions: ReadActions parses text and
 * hands it to Json2Action, and WriteActions turns a list into text through Action2Json. Reading
 * skips a record it can't use and goes on, while writing fails as a whole if one record has no
 * older form. Reading takes ts as seconds and stores milliseconds, whereas writing puts the stored
 * milliseconds into ts unchanged.
 */
#include <Common/xdata/recordjson.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// ok receives the result of Json2Action, which is a success flag and not a count: it stays 1 when
// records were skipped. Text that doesn't parse fails the calling test but doesn't end it.
IntermediateActionList ReadActions(const std::string& text, int* ok)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    EXPECT_FALSE(d.HasParseError()) << text;
    IntermediateActionList list;
    *ok = Json2Action(d, list);
    return list;
}

} // namespace

TEST(RecordJsonV1, TimeStampsAreSecondsReadAsMilliseconds)
{
    // A time may be a number or a string holding one. 0.0015 s is 1.5 ms and is cut to 1, and the
    // last case gives a value beyond 32 bits, hence the 64-bit field.
    struct Case {
        const char* ts;
        int64_t ms;
    } cases[] = {
        {"3", 3000}, {"3.5", 3500}, {"\"3.5\"", 3500}, {"\"12\"", 12000}, {"0.0015", 1}, {"1700000000", 1700000000000},
    };
    for (const auto& c : cases) {
        int ok = 0;
        // The ts text is pasted in without quotes, so a case that wants a JSON string brings its
        // own.
        const auto list = ReadActions(std::string(R"([{"type":"line","ID":"1_2","x":1,"y":1,"ts":)") + c.ts + "}]", &ok);
        EXPECT_EQ(1, ok) << c.ts;
        ASSERT_EQ(1u, list.size()) << c.ts;
        EXPECT_EQ(c.ms, list[0]->begin_tick) << c.ts;
    }
}

TEST(RecordJsonV1, RecordsTheOlderFormCannotHoldAreSkippedAndTheirNeighboursRead)
{
    // Each middle record stands between two good lines, 1_1 and 1_9, and must vanish without
    // failing the read. Key names are case-sensitive: rmId is not taken for rmID.
    struct Case {
        const char* what;
        const char* middle;
    } cases[] = {
        {"no time", R"({"type":"line","ID":"1_5","x":1,"y":1})"},
        {"a time that is no number", R"({"type":"line","ID":"1_5","x":1,"y":1,"ts":"soon"})"},
        {"a negative time", R"({"type":"line","ID":"1_5","x":1,"y":1,"ts":-2})"},
        {"the newer recover record", R"({"type":"recover","ts":2,"ID":"1_5","doId":"1_1","doFor":"line"})"},
        {"the newer selection record", R"({"type":"sel","ts":2,"ID":"1_5","selId":"1_1"})"},
        {"a removal naming its target the newer way", R"({"type":"remove","ts":2,"ID":"1_5","rmId":"1_1"})"},
        {"a removal with an empty target", R"({"type":"remove","ts":2,"ID":"1_5","rmID":""})"},
        {"an unknown type", R"({"type":"lasso","ts":2,"ID":"1_5"})"},
    };
    for (const auto& c : cases) {
        int ok = 0;
        const auto list = ReadActions(std::string(R"([{"type":"line","ID":"1_1","x":1,"y":1,"ts":1},)") + c.middle +
                                          R"(,{"type":"line","ID":"1_9","x":1,"y":1,"ts":4}])",
                                      &ok);
        EXPECT_EQ(1, ok) << c.what;
        ASSERT_EQ(2u, list.size()) << c.what;
        EXPECT_EQ(IT_LINE, list[0]->iat) << c.what;
        // The middle records carry the id 1_5, so finding 1_9 here shows that the second entry is
        // the later neighbour.
        EXPECT_EQ(IntermediateObjectID(1, 9), list[1]->ioi) << c.what;
        EXPECT_EQ(4000, list[1]->begin_tick) << c.what;
    }
}

TEST(RecordJsonV1, RemovalsAndClearsUseTheOlderKeys)
{
    int ok = 0;
    // The type is written in capitals here and still recognised, although keys must match exactly.
    const auto list = ReadActions(R"([{"type":"REMOVE","ts":2,"ID":"7_3","rmID":"7_1"},)"
                                  R"({"type":"clear","ts":3,"ID":"7_4","clearType":2,"op_uid":99}])",
                                  &ok);
    EXPECT_EQ(1, ok);
    ASSERT_EQ(2u, list.size());
    // The cast below is valid only for a removal, so a wrong type has to end the test here.
    ASSERT_EQ(IT_REMOVE, list[0]->iat);
    EXPECT_EQ(IntermediateObjectID(7, 1), static_cast<IntermediateActionRemove&>(*list[0]).rmId);
    ASSERT_EQ(IT_CLEAR, list[1]->iat);
    const auto& clear = static_cast<IntermediateActionClear&>(*list[1]);
    EXPECT_EQ(IntermediateObjectID(7, 4), clear.ioi);
    EXPECT_EQ(3000, clear.begin_tick);
    EXPECT_EQ(0, clear.clearType) << "only the id and the time of a clear are read";
    // This shows only that 99 was not taken over; what the field holds instead is left open.
    EXPECT_NE(99u, clear.op_uid);
}

TEST(RecordJsonV1, ObjectIdsOnlyFromUserAndSequenceText)
{
    // An id needs a user and a sequence joined by an underscore. 17_42_5 gives 17 and 42 and
    // ignores the rest, while digits alone give zero for both, even at the largest 64-bit value.
    struct Case {
        const char* text;
        uint32_t uid;
        uint64_t seq;
        const char* uidText;
    } cases[] = {
        {"17", 0, 0, ""},
        {"17_", 0, 0, ""},
        {"17_42", 17, 42, "17"},
        {"17_42_5", 17, 42, "17"},
        {"18446744073709551615", 0, 0, ""},
    };
    for (const auto& c : cases) {
        int ok = 0;
        const auto list =
            ReadActions(std::string(R"([{"type":"clear","ts":1,"ID":")") + c.text + R"("}])", &ok);
        // A clear whose id can't be read is still kept, with an empty id, so the list has one
        // entry in every case.
        ASSERT_EQ(1u, list.size()) << c.text;
        EXPECT_EQ(c.uid, list[0]->ioi.uid) << c.text;
        EXPECT_EQ(c.seq, list[0]->ioi.seq) << c.text;
        EXPECT_EQ(c.uidText, list[0]->ioi.uid_text) << c.text;
    }
    int ok = 0;
    const auto system = ReadActions(R"([{"type":"clear","ts":1,"ID":"system","userId":"system"}])", &ok);
    ASSERT_EQ(1u, system.size());
    EXPECT_EQ(IntermediateObjectID(), system[0]->ioi) << "the newer system form is not recognised";
}

namespace {

// On failure the text written so far is dropped and an empty string returned, so callers must look
// at ok.
std::string WriteActions(const IntermediateActionList& list, int* ok)
{
    rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator> buffer;
    IntermediateJsonWriter writer(buffer);
    *ok = Action2Json(list, writer);
    return *ok ? std::string(buffer.GetString(), buffer.GetSize()) : std::string();
}

} // namespace

TEST(RecordJsonV1, WriterUsesTheOlderKeysAndRoundTrips)
{
    auto remove = std::make_shared<IntermediateActionRemove>(IntermediateObjectID(7, 3), IntermediateObjectID(7, 1));
    remove->begin_tick = 2500;
    auto clear = std::make_shared<IntermediateActionClear>(IntermediateObjectID(7, 4));
    clear->begin_tick = 3000;
    clear->clearPage = 2;
    // Set to show that it is not written: op_uid doesn't appear in the expected text.
    clear->op_uid = 99;
    int ok = 0;
    const std::string text = WriteActions({remove, clear}, &ok);
    ASSERT_EQ(1, ok);
    // The whole text is compared, so the order of the keys counts as well. clearType was never set
    // and is written as 0.
    EXPECT_EQ(R"([{"type":"remove","ts":2500,"ID":"7_3","rmID":"7_1"},)"
              R"({"type":"clear","ts":3000,"ID":"7_4","clearPage":2,"clearType":0}])",
              text);
}

TEST(RecordJsonV1, WriterFailsAtRecordsWithoutAnOlderForm)
{
    // A zero user or sequence counts as a missing id. The last two records have complete ids and
    // fail because of their type.
    struct Case {
        const char* what;
        std::shared_ptr<IntermediateActionBase> record;
    } cases[] = {
        {"a removal without its own user", std::make_shared<IntermediateActionRemove>(IntermediateObjectID(0, 3),
                                                                                      IntermediateObjectID(7, 1))},
        {"a removal without its own sequence",
         std::make_shared<IntermediateActionRemove>(IntermediateObjectID(7, 0), IntermediateObjectID(7, 1))},
        {"a page switch", std::make_shared<IntermediateActionBase>(IT_SWITCHPAGE, IntermediateObjectID(7, 5))},
        {"a recover record", std::make_shared<IntermediateActionRecover>(IntermediateObjectID(7, 6),
                                                                         IntermediateObjectID(7, 1), IT_LINE)},
    };
    for (const auto& c : cases) {
        // A plain text record goes first, so the case shows that one unusable record fails the
        // whole list.
        auto text = std::make_shared<IntermediateActionText>(IntermediateObjectID(7, 2));
        int ok = 1;
        WriteActions({text, c.record}, &ok);
        EXPECT_EQ(0, ok) << c.what;
    }
}
