// Whiteboard records: their JSON text, the tolerant reader and round trips.
#include <Common/xdata/recordjson.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace {

std::string Write(const IntermediateActionList& list, int* ok = nullptr)
{
    rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator> buf;
    IntermediateJsonWriter w(buf);
    const int r = Action2Json(list, w);
    if (ok)
        *ok = r;
    return buf.GetString();
}

std::string Write(const IntermediateObjectList& list, int* ok = nullptr)
{
    rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator> buf;
    IntermediateJsonWriter w(buf);
    const int r = Object2Json(list, w);
    if (ok)
        *ok = r;
    return buf.GetString();
}

rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    EXPECT_FALSE(d.HasParseError()) << text;
    return d;
}

IntermediateActionList ReadActions(const std::string& text, int* ok)
{
    rapidjson::Document d = Parse(text);
    IntermediateActionList list;
    *ok = Json2Action(d, list);
    return list;
}

IntermediateObjectList ReadObjects(const std::string& text, int* ok)
{
    rapidjson::Document d = Parse(text);
    IntermediateObjectList list;
    *ok = Json2Object(d, list);
    return list;
}

TEST(RecordJson, WriterGoldenTexts)
{
    auto cursor = std::make_shared<IntermediateActionCursor>(IntermediateObjectID(12, 34));
    cursor->begin_tick = 1000;
    cursor->state = 2;
    cursor->path[1000] = PointOpt(1.5f, 2.25f);
    EXPECT_EQ(Write(IntermediateActionList{cursor}),
              R"([{"type":"cursor","ts":1000,"ID":"12_34","end":true,"x":1.5,"y":2.25}])");
    cursor->path[1010] = PointOpt(3.0f, 4.0f);
    cursor->state = 1;
    cursor->url = "u";
    EXPECT_EQ(Write(IntermediateActionList{cursor}),
              R"([{"type":"cursor","ts":1000,"ID":"12_34","end":false,"x":1.5,"y":2.25,)"
              R"("path":[[1.5,2.25,1000],[3.0,4.0,1010]],"url":"u"}])");

    auto line = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(1, 2));
    line->begin_tick = 5;
    EXPECT_EQ(Write(IntermediateActionList{line}),
              R"([{"type":"line","ts":5,"ID":"1_2","end":true,"x":0.0,"y":0.0}])");

    auto media = std::make_shared<IntermediateActionMoive>(IntermediateObjectID(1, 1));
    media->status = 7;
    EXPECT_EQ(Write(IntermediateActionList{media}),
              R"([{"type":"media","ts":0,"ID":"1_1","end":true,"manualPlayTs":-1,"autoPlayTs":-1,"owner":0,)"
              R"("status":"ready","kind":"unknown"}])");
    media->owner = 0xFFFFFFFFu;
    media->kind = 2;
    media->status = 3;
    media->duration = 60;
    EXPECT_EQ(Write(IntermediateActionList{media}),
              R"([{"type":"media","ts":0,"ID":"1_1","end":true,"manualPlayTs":-1,"autoPlayTs":-1,)"
              R"("status":"play","kind":"video","duration":60}])");

    auto clear = std::make_shared<IntermediateActionClear>(IntermediateObjectID(3, 4));
    clear->op_uid = 9;
    EXPECT_EQ(Write(IntermediateActionList{clear}),
              R"([{"type":"clear","ts":0,"ID":"3_4","clearPage":1,"clearType":0,"op_uid":9}])");

    IntermediateObjectID sys(677, 0);
    sys.uid_text = "system";
    auto recover = std::make_shared<IntermediateActionRecover>(IntermediateObjectID(5, 6), sys, 3);
    EXPECT_EQ(Write(IntermediateActionList{recover}),
              R"([{"type":"recover","ts":0,"ID":"5_6","doId":"system_0","doFor":"line"}])");

    auto diagram = std::make_shared<IntermediateActionDiagram>(IntermediateObjectID(1, 9));
    diagram->dpt = 9;
    diagram->x_raduis = 5;
    EXPECT_EQ(Write(IntermediateActionList{diagram}),
              R"([{"type":"diagram","ts":0,"ID":"1_9","kind":"undef","points":[],"radiusX":5.0}])");

    auto sel = std::make_shared<IntermediateActionSel>(IntermediateObjectID(1, 1));
    sel->selId = IntermediateObjectID(8, 8);
    EXPECT_EQ(Write(IntermediateActionList{sel}), R"([{"type":"sel","ts":0,"ID":"8_8"}])");
    EXPECT_EQ(Write(IntermediateActionList{}), "[]");
}

TEST(RecordJson, TextRecordsWriteOptionalTextsAndFontRules)
{
    auto text = std::make_shared<IntermediateActionText>(IntermediateObjectID(2, 3));
    text->text = StringOpt(1, "");
    text->font_size = AxisWidthValue(0.5f, 1920);
    text->xy = PointOpt(0.123456f, 3.0f);
    EXPECT_EQ(Write(IntermediateActionList{text}),
              R"([{"type":"text","ts":0,"ID":"2_3","end":true,"x":0.1234,"y":3.0,"text":""}])");
    auto obj = std::make_shared<IntermediateObjectText>(IntermediateObjectID(2, 3));
    obj->xy = PointOpt(0.123456f, 3.0f);
    obj->font_size = AxisWidthValue(12.0f, 1280);
    obj->color = StringOpt(1, "#ff0000ff");
    obj->font_name = "Sans";
    EXPECT_EQ(Write(IntermediateObjectList{obj}),
              R"([{"type":"text","ts":0,"ID":"2_3","end":true,"x":0.12345,"y":3.0,"ps":1280,"fontSize":12.0,)"
              R"("color":"#ff0000ff","fontName":"Sans"}])");
}

TEST(RecordJson, MoveSuppressesThePathOnlyForActions)
{
    auto action = std::make_shared<IntermediateActionMarker>(IntermediateObjectID(1, 2));
    action->path[7] = PointOpt(1, 1);
    action->is_move = true;
    action->offset = PointOpt(2, 3);
    action->pixel_width = PixelRational(4, 1920);
    action->color = "#000000ff";
    EXPECT_EQ(Write(IntermediateActionList{action}),
              R"([{"type":"markerPen","ts":0,"ID":"1_2","end":true,"ps":1920,"pixel":4,"color":"#000000ff",)"
              R"("x":1.0,"y":1.0,"offset":[2.0,3.0]}])");
    auto object = std::make_shared<IntermediateObjectMarker>(IntermediateObjectID(1, 2));
    object->path = action->path;
    object->is_move = true;
    EXPECT_EQ(Write(IntermediateObjectList{object}),
              R"([{"type":"markerPen","ts":0,"ID":"1_2","end":true,"x":1.0,"y":1.0,"path":[[1.0,1.0,7]]}])");
}

TEST(RecordJson, WriterRefusals)
{
    int ok = 1;
    auto emptyCursor = std::make_shared<IntermediateActionCursor>(IntermediateObjectID(1, 1));
    Write(IntermediateActionList{emptyCursor}, &ok);
    EXPECT_EQ(ok, 0);
    auto remove = std::make_shared<IntermediateActionRemove>(IntermediateObjectID(1, 0), IntermediateObjectID(2, 2));
    Write(IntermediateActionList{remove}, &ok);
    EXPECT_EQ(ok, 0) << "remove with seq 0";
    auto page = std::make_shared<IntermediateActionBase>(IT_SWITCHPAGE, IntermediateObjectID(1, 1));
    Write(IntermediateActionList{page}, &ok);
    EXPECT_EQ(ok, 0);
    auto stroke = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(1, 1));
    stroke->path[1] = PointOpt(FLOAT_NA, 1);
    stroke->path[0] = PointOpt(1, 1);
    Write(IntermediateActionList{stroke}, &ok);
    EXPECT_EQ(ok, 0) << "a NaN inside the path fails instead of writing bad JSON";

    // Object lists skip kinds without an object form.
    IntermediateObjectList objs{std::make_shared<IntermediateObjectClear>(),
                                std::make_shared<IntermediateObjectRemove>(IntermediateObjectID(1, 1)),
                                std::make_shared<IntermediateObjectImage>(IntermediateObjectID(4, 4))};
    EXPECT_EQ(Write(objs, &ok), R"([{"type":"image","ts":0,"ID":"4_4","end":true}])");
    EXPECT_EQ(ok, 1);
}

TEST(RecordJson, MediaListItemsInIdOrderWithCategoryNumbers)
{
    auto list = std::make_shared<IntermediateObjectMediaList>(IntermediateObjectID(1, 1));
    list->owner = 7;
    IntermediateMediaItem a, b;
    a.category = 1;
    a.url = "http://a";
    b.category = 0;
    b.duration = 30;
    list->list[IntermediateObjectID(2, 1)] = b;
    list->list[IntermediateObjectID(1, 9)] = a;
    EXPECT_EQ(Write(IntermediateObjectList{list}),
              R"([{"type":"mediaList","ts":0,"ID":"1_1","owner":7,"list":[)"
              R"({"ID":"1_9","url":"http://a","category":2},{"ID":"2_1","category":3,"duration":30}]}])");
}

TEST(RecordJson, UserNumbersAndIds)
{
    struct Case {
        const char* text;
        uint32_t number;
    } cases[] = {{"system", 677}, {"12345678901", 45679051}, {"ab12345678", 12345873},
                 {"4294967295", 94967397}, {"123", 123}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(IntermediateUserNumber(c.text), c.number) << c.text;

    struct IdCase {
        const char* json;
        uint32_t uid;
        uint64_t seq;
        const char* uidText;
    } ids[] = {
        {R"({"ID":"123_45"})", 123, 45, "123"},
        {R"({"ID":"abc","userId":"system"})", 677, 0, "system"},
        {R"({"ID":"12_"})", 0, 0, ""},
        {R"({"ID":"abc","userId":"System"})", 0, 0, ""},
        {R"({"ID":"system_12x"})", 677, 12, "system"},
        {R"({"ID":5})", 0, 0, ""},
        {R"([1])", 0, 0, ""},
    };
    for (const auto& c : ids) {
        rapidjson::Document d = Parse(c.json);
        const IntermediateObjectID id = ParseObjID(d);
        EXPECT_EQ(id.uid, c.uid) << c.json;
        EXPECT_EQ(id.seq, c.seq) << c.json;
        EXPECT_EQ(id.uid_text, c.uidText) << c.json;
    }
    IntermediateObjectID longText(1, 18446744073709551615ull);
    longText.uid_text = std::string(70, 'u');
    EXPECT_EQ(IntermediateIdText(longText).size(), 63u);
}

TEST(RecordJson, ReaderToleranceTable)
{
    int ok = 0;
    auto list = ReadActions(R"([{"type":"CURSOR","ts":"1700000000000","ID":"1_2","x":3,"y":4}])", &ok);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(list.size(), 1u);
    auto& c = static_cast<IntermediateActionCursor&>(*list[0]);
    EXPECT_EQ(c.iat, IT_CURSOR);
    ASSERT_EQ(c.path.size(), 1u) << "the position becomes the only point";
    EXPECT_EQ(c.path.begin()->first, 1700000000000);
    EXPECT_EQ(c.begin_tick, 1700000000000);
    EXPECT_EQ(c.state, 2u) << "a missing end means ended";

    const int64_t nowMs = static_cast<int64_t>(std::time(nullptr)) * 1000;
    list = ReadActions(R"([{"type":"image","ts":)" + std::to_string(nowMs * 1000) + R"(,"ID":"1_2"}])", &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(list[0]->begin_tick, nowMs) << "microseconds become milliseconds";
    // A peer whose clock runs a month ahead still sends milliseconds.
    const int64_t ahead = nowMs + 30LL * 24 * 3600 * 1000;
    list = ReadActions(R"([{"type":"image","ts":)" + std::to_string(ahead) + R"(,"ID":"1_2"}])", &ok);
    EXPECT_EQ(list[0]->begin_tick, ahead);

    struct Case {
        const char* what;
        const char* json;
        int ok;
        size_t records;
    } cases[] = {
        {"not an array", R"({"type":"cursor"})", 0, 0},
        {"switchPage action", R"([{"type":"switchPage","ts":1,"ID":"1_1"}])", 0, 0},
        {"sel accepted without a record", R"([{"type":"sel","ts":1,"ID":"1_1"}])", 1, 0},
        {"missing ts", R"([{"type":"image","ID":"1_1"}])", 0, 0},
        {"unknown type", R"([{"type":"blob","ts":1,"ID":"1_1"}])", 0, 0},
        {"cursor without x", R"([{"type":"cursor","ts":1,"ID":"1_1","y":1}])", 0, 0},
        {"zero id", R"([{"type":"text","ts":1,"ID":"12_"}])", 0, 0},
        {"records before a failure stay", R"([{"type":"image","ts":1,"ID":"1_1"},5])", 0, 1},
        {"diagram without points", R"([{"type":"diagram","ts":1,"ID":"1_1"}])", 0, 0},
        {"remove without rmId", R"([{"type":"remove","ts":1,"ID":"1_1"}])", 0, 0},
        {"clear with nothing", R"([{"type":"clear","ts":1}])", 1, 1},
    };
    for (const auto& k : cases) {
        IntermediateActionList out;
        rapidjson::Document d = Parse(k.json);
        EXPECT_EQ(Json2Action(d, out), k.ok) << k.what;
        EXPECT_EQ(out.size(), k.records) << k.what;
    }

    auto objs = ReadObjects(R"([{"type":"switchPage","ts":1,"ID":"1_1"},{"type":"image","ID":"1_1"},)"
                            R"({"type":"clear","ts":1,"ID":"1_1"},{"type":"image","ts":2,"ID":"1_1"}])",
                            &ok);
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(objs.size(), 1u) << "objects skip what they cannot hold";
    EXPECT_EQ(objs[0]->begin_tick, 2);
}

TEST(RecordJson, ReaderFieldRules)
{
    int ok = 0;
    auto list = ReadActions(
        R"([{"type":"line","ts":50,"ID":"1_2","x":1,"y":1,"offset":[3,4],"path":[[1,1,60]],"end":false},)"
        R"({"type":"eraser","ts":50,"ID":"1_3","x":1,"y":1,"path":[[1,1,60],[2,2,70],[3,3],[4,4,90]]},)"
        R"({"type":"clear","ts":900,"ID":"55_0"},)"
        R"({"type":"media","ts":5,"ID":"1_4","kind":"VIDEO","status":"Pause","owner":"x","manualPlayTs":"12"},)"
        R"({"type":"diagram","ts":5,"ID":"1_5","points":[[1,2],[3,4]],"radiusX":5,"kind":"Circle"},)"
        R"({"type":"mediaList","ts":5,"ID":"1_6","list":[{"url":"x"},{"ID":"2_2","category":3,"url":"file:///a"},)"
        R"({"ID":"2_2","category":"3","title":"second"},7]}])",
        &ok);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(list.size(), 6u);
    auto& line = static_cast<IntermediateActionStroke&>(*list[0]);
    EXPECT_TRUE(line.path.empty()) << "a valid offset means a move: no path";
    EXPECT_EQ(line.begin_tick, 50);
    EXPECT_EQ(line.end_tick, 50);
    EXPECT_EQ(line.offset.x, 3);
    EXPECT_EQ(line.state, 1u);
    auto& eraser = static_cast<IntermediateActionEraser&>(*list[1]);
    EXPECT_EQ(eraser.path.size(), 2u) << "a bad element ends the path";
    EXPECT_EQ(eraser.end_tick, 70);
    auto& clear = static_cast<IntermediateActionClear&>(*list[2]);
    EXPECT_EQ(clear.ioi.seq, 900u);
    EXPECT_EQ(clear.op_uid, 55u);
    EXPECT_EQ(clear.clearType, -1) << "a missing whole number reads as -1";
    auto& media = static_cast<IntermediateActionMoive&>(*list[3]);
    EXPECT_EQ(media.kind, 2u);
    EXPECT_EQ(media.status, 2u);
    EXPECT_EQ(media.owner, 0xFFFFFFFFu);
    EXPECT_EQ(media.manualPlayTs, 12);
    EXPECT_EQ(media.autoPlayTs, -1);
    auto& diagram = static_cast<IntermediateActionDiagram&>(*list[4]);
    EXPECT_EQ(diagram.points.size(), 2u);
    EXPECT_EQ(diagram.dpt, 5u);
    EXPECT_EQ(diagram.x_raduis, 5.0f);
    EXPECT_TRUE(std::isnan(diagram.y_raduis));
    auto& ml = static_cast<IntermediateActionMediaList&>(*list[5]);
    ASSERT_EQ(ml.list.size(), 1u) << "item without ID skipped; same id replaced";
    const auto& item = ml.list.begin()->second;
    EXPECT_EQ(item.title, "second");
    EXPECT_EQ(item.category, 0u) << "a category given as text";
    EXPECT_EQ(item.url, "");
}

template <class List>
List RoundTrip(const List& in, int* ok)
{
    rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator> buf;
    IntermediateJsonWriter w(buf);
    List out;
    if constexpr (std::is_same_v<List, IntermediateActionList>) {
        *ok = Action2Json(in, w);
        rapidjson::Document d = Parse(buf.GetString());
        *ok &= Json2Action(d, out);
    } else {
        *ok = Object2Json(in, w);
        rapidjson::Document d = Parse(buf.GetString());
        *ok &= Json2Object(d, out);
    }
    return out;
}

TEST(RecordJson, WriteThenReadKeepsEachKind)
{
    const IntermediateObjectID id(42, 1700000000123ull);
    auto cursor = std::make_shared<IntermediateActionCursor>(id);
    cursor->path = {{1000, PointOpt(1, 2)}, {1010, PointOpt(3, 4)}};
    cursor->begin_tick = 1000;
    cursor->end_tick = 1010;
    cursor->state = 1;
    cursor->wh = SizeOpt(10, 20);
    auto text = std::make_shared<IntermediateActionText>(id);
    text->begin_tick = text->end_tick = 5;
    text->xy = PointOpt(1.25f, 2.5f);
    text->text = StringOpt(1, "h\xc3\xa9llo \"q\"");
    text->font_size = AxisWidthValue(14.0f, 1280);
    text->state = 2;
    auto media = std::make_shared<IntermediateActionMoive>(id);
    media->begin_tick = media->end_tick = 9;
    media->url = "http://m";
    media->status = 3;
    media->kind = 1;
    media->owner = 8;
    media->duration = 100;
    media->manualPlayTs = 77;
    media->state = 2;
    auto recover = std::make_shared<IntermediateActionRecover>(id, IntermediateObjectID(1, 1), IT_IMAGE);
    recover->begin_tick = recover->end_tick = 3;
    recover->op_uid = 42;

    int ok = 0;
    const IntermediateActionList back = RoundTrip(IntermediateActionList{cursor, text, media, recover}, &ok);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(back.size(), 4u);
    auto& c = static_cast<IntermediateActionCursor&>(*back[0]);
    EXPECT_EQ(c.ioi, id);
    EXPECT_EQ(c.path.size(), 2u);
    EXPECT_EQ(c.end_tick, 1010);
    EXPECT_EQ(c.state, 1u);
    EXPECT_EQ(c.wh.height, 20);
    auto& t = static_cast<IntermediateActionText&>(*back[1]);
    EXPECT_EQ(t.text.value, text->text.value);
    EXPECT_EQ(t.text.valid, 1u);
    EXPECT_EQ(t.bgColor.valid, 0u);
    EXPECT_EQ(t.font_size.ps, 1280u);
    EXPECT_EQ(t.xy.x, 1.25f);
    auto& m = static_cast<IntermediateActionMoive&>(*back[2]);
    EXPECT_EQ(m.status, 3u);
    EXPECT_EQ(m.kind, 1u);
    EXPECT_EQ(m.owner, 8u);
    EXPECT_EQ(m.duration, 100u);
    EXPECT_EQ(m.manualPlayTs, 77);
    auto& r = static_cast<IntermediateActionRecover&>(*back[3]);
    EXPECT_EQ(r.redoId, IntermediateObjectID(1, 1));
    EXPECT_EQ(r.doFor, static_cast<uint32_t>(IT_IMAGE));
    EXPECT_EQ(r.op_uid, 42u);

    auto diagram = std::make_shared<IntermediateObjectDiagram>(id);
    diagram->points = {PointOpt(1, 2), PointOpt(3, 4)};
    diagram->dpt = 7;
    diagram->pixel_width = PixelRational(3, 1920);
    diagram->begin_tick = 11;
    const IntermediateObjectList objs = RoundTrip(IntermediateObjectList{diagram}, &ok);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(objs.size(), 1u);
    auto& d = static_cast<IntermediateObjectDiagram&>(*objs[0]);
    EXPECT_EQ(d.points.size(), 2u);
    EXPECT_EQ(d.dpt, 7u);
    EXPECT_EQ(d.pixel_width.pixel, 3u);
    EXPECT_EQ(d.pixel_width.ps, 1920u);
}

} // namespace

// One name table serves both directions: every type writes its name and the
// reader maps it back (switchPage is no "doFor" type, a nameless type is "undef").
TEST(RecordJson, TypeNamesBothWays)
{
    const struct {
        uint32_t type;
        const char* name;
        uint32_t readBack;
    } table[] = {
        {IT_CURSOR, "cursor", IT_CURSOR},       {IT_TEXT, "text", IT_TEXT},
        {IT_LINE, "line", IT_LINE},             {IT_ERASER, "eraser", IT_ERASER},
        {IT_IMAGE, "image", IT_IMAGE},          {IT_MEDIA, "media", IT_MEDIA},
        {IT_CLEAR, "clear", IT_CLEAR},          {IT_REMOVE, "remove", IT_REMOVE},
        {IT_SWITCHPAGE, "switchPage", IT_NONE}, {IT_MARKERPEN, "markerPen", IT_MARKERPEN},
        {IT_MAGNIFIER, "magnifier", IT_MAGNIFIER}, {IT_DIAGRAM, "diagram", IT_DIAGRAM},
        {IT_MEDIALIST, "mediaList", IT_MEDIALIST}, {IT_RECOVER, "recover", IT_RECOVER},
        {IT_SEL, "sel", IT_SEL},                {IT_MOVE, "undef", IT_NONE},
        {IT_NONE, "undef", IT_NONE},
    };
    for (const auto& row : table) {
        auto recover = std::make_shared<IntermediateActionRecover>(IntermediateObjectID(5, 6), IntermediateObjectID(1, 1),
                                                                   row.type);
        const std::string text = Write(IntermediateActionList{recover});
        EXPECT_NE(text.find(std::string(R"("doFor":")") + row.name + "\""), std::string::npos) << text;
        int ok = 0;
        auto back = ReadActions(text, &ok);
        ASSERT_EQ(ok, 1) << text;
        ASSERT_EQ(back.size(), 1u) << text;
        EXPECT_EQ(static_cast<IntermediateActionRecover&>(*back[0]).doFor, row.readBack) << row.name;
    }
}
