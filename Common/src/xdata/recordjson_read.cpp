/*
 * Turns a JSON array of records into lists of action or object records. ReadArray hands each
 * element to ReadAction or ReadObject, which settle its type and time first and pass the kinds
 * common to both to ReadShared, whose family parameter picks the record classes. An element ends
 * as a record, a skip or a failure, and a failure ends the reading of the array. The small field
 * readers replace missing or wrongly typed members with defaults, so the record readers test just
 * the members they insist on. Rules that differ between the older and newer form come from
 * ThisBasisBuild.
 */
#include "recordjson_kinds.h"

#include "basisbuild.h"

#include <Common/xdata/recordjson.h>
#include <wire/recordtypename.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <platform/text.h>

namespace {

using Value = IntermediateJsonValue;

// Time stamps beyond now + ten years (ms) are taken as microseconds.
constexpr int64_t kTenYearsMs = 10LL * 365 * 24 * 3600 * 1000;

// Returns a pointer into the parsed document, so it lives no longer than that document. Null
// stands for both a missing member and a value that is not an object.
const Value* Find(const Value& obj, const char* key)
{
    if (!obj.IsObject())
        return nullptr;
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

// Whole numbers of any JSON form; fractional values are truncated toward zero.
bool ToInt64(const Value& v, int64_t* out)
{
    if (v.IsInt64()) {
        *out = v.GetInt64();
        return true;
    }
    if (v.IsUint64()) {
        *out = static_cast<int64_t>(v.GetUint64());
        return true;
    }
    if (v.IsDouble()) {
        const double d = v.GetDouble();
        // The bounds lie just inside the int64_t range, about 9.22e18, because converting a double
        // beyond it is undefined behaviour.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return false;
        *out = static_cast<int64_t>(d);
        return true;
    }
    return false;
}

std::string Text(const Value& obj, const char* key)
{
    const Value* v = Find(obj, key);
    // Copies by length, so a zero byte inside the text survives. Missing, wrongly typed and empty
    // text all come back as empty; OptText tells them apart through valid.
    return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

StringOpt OptText(const Value& obj, const char* key)
{
    const Value* v = Find(obj, key);
    StringOpt r;
    if (v && v->IsString()) {
        r.valid = 1;
        r.value.assign(v->GetString(), v->GetStringLength());
    }
    return r;
}

int32_t Whole(const Value& obj, const char* key)
{
    const Value* v = Find(obj, key);
    int64_t n = 0;
    // Keeps the low 32 bits, so 4294967295 becomes -1 and a caller casting to uint32_t gets
    // 4294967295 back. A missing member also gives -1, and so the same value after that cast.
    if (v && v->IsNumber() && ToInt64(*v, &n))
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n)));
    return -1;
}

float Float(const Value& obj, const char* key)
{
    const Value* v = Find(obj, key);
    return v && v->IsNumber() ? static_cast<float>(v->GetDouble()) : FLOAT_NA;
}

// All or nothing: x and y are written only when both members are numbers, so a caller may use them
// only after a true result.
bool TwoNumbers(const Value& obj, const char* a, const char* b, float* x, float* y)
{
    const Value* va = Find(obj, a);
    const Value* vb = Find(obj, b);
    if (!va || !vb || !va->IsNumber() || !vb->IsNumber())
        return false;
    *x = static_cast<float>(va->GetDouble());
    *y = static_cast<float>(vb->GetDouble());
    return true;
}

// A lone x or y is ignored and the point keeps its default coordinates.
PointOpt Point(const Value& obj)
{
    PointOpt p;
    float x, y;
    if (TwoNumbers(obj, "x", "y", &x, &y)) {
        p.x = x;
        p.y = y;
    }
    return p;
}

SizeOpt Size(const Value& obj)
{
    SizeOpt s;
    float w, h;
    if (TwoNumbers(obj, "w", "h", &w, &h)) {
        s.width = w;
        s.height = h;
    }
    return s;
}

PixelRational PenWidth(const Value& obj)
{
    const Value* ps = Find(obj, "ps");
    const Value* px = Find(obj, "pixel");
    int64_t a = 0, b = 0;
    // A width without its reference, or the reverse, is dropped as a pair. The zero ps then makes
    // pixel_rescale use the axis width.
    if (!ps || !px || !ps->IsNumber() || !px->IsNumber() || !ToInt64(*ps, &a) || !ToInt64(*px, &b))
        return PixelRational(0, 0);
    // The constructor takes the pixel count first and the reference width second, the reverse of
    // the order read above.
    return PixelRational(static_cast<uint32_t>(b), static_cast<uint32_t>(a));
}

AxisWidthValue Font(const Value& obj)
{
    AxisWidthValue f(0.0f, 0);
    f.value = Float(obj, "fontSize");
    const Value* ps = Find(obj, "ps");
    int64_t n = 0;
    // Unlike PenWidth, a missing reference is filled with the axis width at reading time, so a
    // later SetAxisWidth does not change this font.
    f.ps = ps && ps->IsNumber() && ToInt64(*ps, &n) ? static_cast<uint32_t>(n) : GetAxisWidth();
    return f;
}

// On false the output point is untouched. Elements after the second are ignored.
bool Offset(const Value& obj, PointOpt* out)
{
    const Value* v = Find(obj, "offset");
    if (!v || !v->IsArray() || v->Size() < 2 || !(*v)[0].IsNumber() || !(*v)[1].IsNumber())
        return false;
    out->x = static_cast<float>((*v)[0].GetDouble());
    out->y = static_cast<float>((*v)[1].GetDouble());
    return true;
}

// Just false and a numeric zero give 1. A missing "end", like any other value, gives 2.
uint32_t EndState(const Value& obj)
{
    const Value* v = Find(obj, "end");
    if (!v)
        return 2;
    if (v->IsFalse())
        return 1;
    if (v->IsNumber())
        return v->GetDouble() == 0.0 ? 1 : 2;
    return 2;
}

bool SameNoCase(const std::string& a, const char* b)
{
    // ASCII only, whatever the process locale.
    return a.size() == std::strlen(b) && _stricmp(a.c_str(), b) == 0;
}

uint32_t TypeNumber(const std::string& name, bool withSwitchPage)
{
    for (const auto& e : kRecordTypeNames)
        if (SameRecordTypeName(name, e.name)) {
            // Without support for these records their names count as unknown, exactly like a name
            // that is not in the table.
            if ((e.type == IT_RECOVER || e.type == IT_SEL) && !basis::ThisBasisBuild().recoverAndSelRecords)
                return IT_NONE;
            return e.type == IT_SWITCHPAGE && !withSwitchPage ? IT_NONE : e.type;
        }
    return IT_NONE;
}

int64_t Normalise(int64_t t)
{
    // With the clock at 1700000000000 ms the limit is 2015360000000, so 1700000000000000 is over
    // it and becomes 1700000000000. Times under the limit pass unchanged.
    const int64_t limit = static_cast<int64_t>(std::time(nullptr)) * 1000 + kTenYearsMs;
    return t > limit ? t / 1000 : t;
}

// A time stamp member: decimal text or a number; -1 when missing.
int64_t TimeStamp(const Value& obj, const char* key)
{
    const Value* v = Find(obj, key);
    int64_t t = -1;
    if (v && v->IsString()) {
        errno = 0;
        t = std::strtoll(v->GetString(), nullptr, 10);
    } else if (!(v && v->IsNumber() && ToInt64(*v, &t))) {
        return -1;
    }
    return t == -1 ? t : Normalise(t);
}

// The record's own "ts": the older form counts seconds (integer, fraction
// or decimal text) and is read as whole milliseconds; -1 when unreadable.
int64_t RecordTime(const Value& obj)
{
    if (!basis::ThisBasisBuild().timeInSeconds)
        return TimeStamp(obj, "ts");
    const Value* v = Find(obj, "ts");
    double seconds = 0;
    if (v && v->IsNumber()) {
        seconds = v->GetDouble();
    } else if (v && v->IsString()) {
        char* end = nullptr;
        seconds = std::strtod(v->GetString(), &end);
        // strtod leaves end at the start when it read no number, which tells unreadable text from
        // a real 0.
        if (end == v->GetString())
            return -1;
    } else {
        return -1;
    }
    // A text of "1.5" becomes 1500. This path does not go through Normalise, as the unit is
    // already known.
    const double ms = seconds * 1000.0;
    // Written as a negated range so that NaN, for which both comparisons are false, is rejected
    // too. It also keeps the cast below within int64_t.
    if (!(ms > -9.2e18 && ms < 9.2e18))
        return -1;
    return static_cast<int64_t>(ms);
}

// strtoul with a 32-bit result: a minus sign negates modulo 2^32, out of range
// gives 4294967295. consumed tells whether the whole text was read.
uint32_t Strtoul32(const std::string& text, bool* consumed)
{
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    const char* p = s;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        // The sign is taken off by hand because strtoull would negate in 64 bits: "-5" would then
        // exceed the 32-bit limit and be clamped, instead of giving 4294967291.
        negative = *p == '-';
        ++p;
    }
    unsigned long long v = std::strtoull(p, &end, 10);
    // No digits were found. The result is 0, and consumed is true just for an empty text.
    if (end == p) {
        *consumed = text.empty();
        return 0;
    }
    *consumed = *end == '\0';
    // Clamping comes before the sign is applied, so an out of range negative text also gives
    // 4294967295.
    if (errno == ERANGE || v > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    const uint32_t r = static_cast<uint32_t>(v);
    return negative ? static_cast<uint32_t>(0u - r) : r;
}

// Bytes are widened as signed values on any platform, so 0xFF takes 1 from the sum modulo 2^32.
// Changing this would change the user numbers of texts with non-ASCII bytes.
uint32_t ByteSum(const std::string& s)
{
    uint32_t sum = 0;
    for (char c : s)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    return sum;
}

IntermediateObjectID ReadId(const Value& obj, const char* key)
{
    const std::string text = Text(obj, key);
    if (text.empty())
        return IntermediateObjectID();
    const size_t us = text.find('_');
    // Splits at the first underscore and needs something after it: "12_7" gives uid_text "12", uid
    // 12 and seq 7. The text is kept because different names can end in the same number.
    if (us != std::string::npos && us + 1 < text.size()) {
        IntermediateObjectID id;
        id.uid_text = text.substr(0, us);
        id.uid = IntermediateUserNumber(id.uid_text);
        id.seq = std::strtoull(text.c_str() + us + 1, nullptr, 10);
        return id;
    }
    // Reached when the text is present but is not of the user_sequence form. An absent or empty
    // text has already returned above, so "userId" alone does not make a system id.
    const Value* user = basis::ThisBasisBuild().clearOperatorAndSystemIds ? Find(obj, "userId") : nullptr;
    if (user && user->IsString() && std::string(user->GetString(), user->GetStringLength()) == "system") {
        IntermediateObjectID id(IntermediateUserNumber("system"), 0);
        id.uid_text = "system";
        return id;
    }
    return IntermediateObjectID();
}

void ReadPath(const Value& obj, IntermediatePath& path)
{
    const Value* v = Find(obj, "path");
    if (!v || !v->IsArray())
        return;
    for (const Value& e : v->GetArray()) {
        // Entries are x, y and time. A bad entry ends the path but keeps the points before it, and
        // the record is still accepted.
        if (!e.IsArray() || e.Size() < 3 || !e[0].IsNumber() || !e[1].IsNumber() || !e[2].IsNumber())
            return;
        int64_t t = 0;
        if (!ToInt64(e[2], &t))
            return;
        t = Normalise(t);
        if (t < 0)
            return;
        // Keyed by time, so a second point with the same time replaces the first.
        path[t] = PointOpt(static_cast<float>(e[0].GetDouble()), static_cast<float>(e[1].GetDouble()));
    }
}

// Stricter than ReadPath: one bad point makes the result false, and the diagram then fails. An
// empty array is accepted.
bool ReadPoints(const Value& obj, std::vector<PointOpt>& points)
{
    const Value* v = Find(obj, "points");
    if (!v || !v->IsArray())
        return false;
    for (const Value& e : v->GetArray()) {
        if (!e.IsArray() || e.Size() < 2 || !e[0].IsNumber() || !e[1].IsNumber())
            return false;
        points.emplace_back(static_cast<float>(e[0].GetDouble()), static_cast<float>(e[1].GetDouble()));
    }
    return true;
}

bool ReadList(const Value& obj, IntermediateMediaList& list)
{
    const Value* v = Find(obj, "list");
    if (!v || !v->IsArray())
        return false;
    for (const Value& e : v->GetArray()) {
        if (!e.IsObject())
            continue;
        const IntermediateObjectID id = ReadId(e, "ID");
        // Entries without a usable id are passed over and the rest of the list still counts; just
        // a missing or non-array "list" is a failure.
        if (id.IsZero())
            continue;
        IntermediateMediaItem item;
        item.url = standard_url(Text(e, "url"));
        item.cover = standard_url(Text(e, "cover"));
        const Value* cat = Find(e, "category");
        item.category = 0;
        if (cat && (cat->IsInt64() || cat->IsUint64())) {
            const int64_t c = cat->IsInt64() ? cat->GetInt64() : -1;
            // Stored 2 becomes 1 and stored 3 becomes 2; other integers, and numbers held as
            // doubles, give 0.
            item.category = c == 2 ? 1 : c == 3 ? 2 : 0;
        }
        item.duration = static_cast<uint32_t>(Whole(e, "duration"));
        item.title = Text(e, "title");
        // A later entry with the same id replaces the earlier one.
        list[id] = item;
    }
    return true;
}

uint32_t MediaKind(const std::string& s)
{
    return SameNoCase(s, "video") ? 2 : SameNoCase(s, "audio") ? 1 : 0;
}

uint32_t MediaStatus(const Value& obj)
{
    // A missing or unknown status gives 1, the same as any text other than "play" and "pause".
    const Value* v = Find(obj, "status");
    if (!v || !v->IsString())
        return 1;
    const std::string s = v->GetString();
    return SameNoCase(s, "play") ? 3 : SameNoCase(s, "pause") ? 2 : 1;
}

uint32_t DiagramKind(const std::string& s)
{
    // The result is the position plus one, so "circle" at index 4 gives 5. Reordering the names
    // renumbers the kinds, and a new name also needs the loop bound raised.
    static const char* const names[] = {"rectangle", "triangle", "line", "arrowLine", "circle", "ellipse", "rhombus"};
    for (uint32_t i = 0; i < 7; ++i)
        if (SameNoCase(s, names[i]))
            return i + 1;
    return 0;
}

template <class R>
void TicksFromPath(R& r, const IntermediatePath& path, int64_t ts)
{
    // Without a path the record has no extent in time, so both ticks are its own time stamp.
    // Otherwise they are the first and last keys, which relies on the path being ordered by time.
    if (path.empty()) {
        r.begin_tick = r.end_tick = ts;
    } else {
        r.begin_tick = path.begin()->first;
        r.end_tick = std::prev(path.end())->first;
    }
}

// Record means that the output pointer was set. Skip drops one element, while Fail makes ReadArray
// give up on the array.
enum class Outcome { Record, Skip, Fail };

template <class StrokeT>
std::shared_ptr<StrokeT> ReadStroke(const Value& e, const IntermediateObjectID& id, int64_t ts)
{
    float x, y;
    // The coordinates are required but not stored; a stroke without them is rejected through the
    // null result.
    if (!TwoNumbers(e, "x", "y", &x, &y))
        return nullptr;
    auto r = std::make_shared<StrokeT>(id);
    // A valid offset takes the place of the path: "path" is then not read, and both ticks fall
    // back on ts.
    const bool moved = Offset(e, &r->offset);
    if (!moved)
        ReadPath(e, r->path);
    r->pixel_width = PenWidth(e);
    r->color = Text(e, "color");
    r->state = EndState(e);
    TicksFromPath(*r, r->path, ts);
    return r;
}

// The kinds both families read with the same rules.
template <class K>
Outcome ReadShared(const Value& e, uint32_t type, int64_t ts, std::shared_ptr<typename K::Base>& out)
{
    const IntermediateObjectID id = ReadId(e, "ID");
    // Every shared kind needs an id of its own, so this test stands before the switch.
    if (id.IsZero())
        return Outcome::Fail;
    switch (type) {
    case IT_CURSOR: {
        float x, y;
        if (!TwoNumbers(e, "x", "y", &x, &y))
            return Outcome::Fail;
        auto r = std::make_shared<typename K::Cursor>(id);
        ReadPath(e, r->path);
        r->wh = Size(e);
        r->url = standard_url(Text(e, "url"));
        r->state = EndState(e);
        // A cursor without a path gets one point from x and y at the record's own time, so its
        // path holds at least one entry.
        if (r->path.empty())
            r->path[ts] = PointOpt(x, y);
        TicksFromPath(*r, r->path, ts);
        out = r;
        return Outcome::Record;
    }
    case IT_TEXT: {
        auto r = std::make_shared<typename K::Text>(id);
        r->xy = Point(e);
        r->wh = Size(e);
        r->text = OptText(e, "text");
        r->bgColor = OptText(e, "bgColor");
        r->color = OptText(e, "color");
        r->font_name = Text(e, "fontName");
        r->state = EndState(e);
        r->font_size = Font(e);
        r->begin_tick = r->end_tick = ts;
        out = r;
        return Outcome::Record;
    }
    case IT_LINE:
    case IT_MARKERPEN: {
        // The two stroke classes differ, so the result is held through their common base. A null
        // from ReadStroke stays null in the conversion and is caught below.
        std::shared_ptr<typename K::Base> r;
        if (type == IT_LINE)
            r = ReadStroke<typename K::Stroke>(e, id, ts);
        else
            r = ReadStroke<typename K::Marker>(e, id, ts);
        if (!r)
            return Outcome::Fail;
        out = r;
        return Outcome::Record;
    }
    case IT_ERASER: {
        float x, y;
        if (!TwoNumbers(e, "x", "y", &x, &y))
            return Outcome::Fail;
        auto r = std::make_shared<typename K::Eraser>(id);
        ReadPath(e, r->path);
        r->pixel_width = PenWidth(e);
        r->state = EndState(e);
        // The result is ignored on purpose of having both: unlike a stroke, an eraser may carry a
        // path and an offset together.
        Offset(e, &r->offset);
        TicksFromPath(*r, r->path, ts);
        out = r;
        return Outcome::Record;
    }
    case IT_IMAGE: {
        auto r = std::make_shared<typename K::Image>(id);
        r->xy = Point(e);
        r->wh = Size(e);
        r->url = standard_url(Text(e, "url"));
        r->state = EndState(e);
        r->begin_tick = r->end_tick = ts;
        out = r;
        return Outcome::Record;
    }
    case IT_MEDIA: {
        auto r = std::make_shared<typename K::Media>(id);
        r->xy = Point(e);
        r->wh = Size(e);
        r->url = standard_url(Text(e, "url"));
        r->cover = standard_url(Text(e, "cover"));
        r->manualPlayTs = TimeStamp(e, "manualPlayTs");
        r->autoPlayTs = TimeStamp(e, "autoPlayTs");
        r->status = MediaStatus(e);
        r->state = EndState(e);
        r->owner = static_cast<uint32_t>(Whole(e, "owner"));
        r->kind = MediaKind(Text(e, "kind"));
        r->duration = static_cast<uint32_t>(Whole(e, "duration"));
        r->title = Text(e, "title");
        r->begin_tick = r->end_tick = ts;
        out = r;
        return Outcome::Record;
    }
    case IT_MAGNIFIER: {
        auto r = std::make_shared<typename K::Magnifier>(id);
        r->xy = Point(e);
        r->wh = Size(e);
        r->begin_tick = r->end_tick = ts;
        out = r;
        return Outcome::Record;
    }
    case IT_DIAGRAM: {
        auto r = std::make_shared<typename K::Diagram>(id);
        if (!ReadPoints(e, r->points))
            return Outcome::Fail;
        r->xy = Point(e);
        r->wh = Size(e);
        r->dpt = DiagramKind(Text(e, "kind"));
        r->pixel_width = PenWidth(e);
        r->color = Text(e, "color");
        const Value* rx = Find(e, "radiusX");
        const Value* ry = Find(e, "radiusY");
        // Radii are optional, and a missing one leaves the value the record was constructed with.
        if (rx && rx->IsNumber())
            r->x_raduis = static_cast<float>(rx->GetDouble());
        if (ry && ry->IsNumber())
            r->y_raduis = static_cast<float>(ry->GetDouble());
        r->begin_tick = r->end_tick = ts;
        out = r;
        return Outcome::Record;
    }
    case IT_MEDIALIST: {
        auto r = std::make_shared<typename K::MediaList>(id);
        if (!ReadList(e, r->list))
            return Outcome::Fail;
        r->owner = static_cast<uint32_t>(Whole(e, "owner"));
        r->begin_tick = r->end_tick = ts;
        out = r;
        return Outcome::Record;
    }
    default:
        return Outcome::Fail;
    }
}

Outcome ReadAction(const Value& e, std::shared_ptr<IntermediateActionBase>& out)
{
    if (!e.IsObject())
        return Outcome::Fail;
    const Value* type = Find(e, "type");
    const int64_t ts = RecordTime(e);
    const basis::BasisBuild& build = basis::ThisBasisBuild();
    // The older form passes over records of unknown type or without a time.
    const Outcome unreadable = build.skipsUnreadableActions ? Outcome::Skip : Outcome::Fail;
    // A missing type fails in both forms, and is tested before the time, so the leniency of the
    // older form does not reach it.
    if (!type || !type->IsString())
        return Outcome::Fail;
    if (ts < 0)
        return unreadable;
    const uint32_t t = TypeNumber(type->GetString(), true);
    switch (t) {
    case IT_NONE:
        return unreadable;
    case IT_SEL:
        // Selection records are recognised but leave nothing in the list.
        return Outcome::Skip;
    case IT_CLEAR: {
        IntermediateObjectID id = ReadId(e, "ID");
        // A clear that names a user but no sequence number takes its time as the number, so "5_0"
        // at time 1000 gets seq 1000 and clears by one user at different times stay distinct.
        if (id.uid != 0 && id.seq == 0)
            id.seq = static_cast<uint64_t>(ts);
        auto r = std::make_shared<IntermediateActionClear>(id);
        if (build.clearOperatorAndSystemIds) {
            r->clearType = Whole(e, "clearType");
            const int32_t op = Whole(e, "op_uid");
            // Whole gives -1 for a missing "op_uid", and the operator is then the user in the
            // record's id.
            r->op_uid = op == -1 ? id.uid : static_cast<uint32_t>(op);
        }
        r->begin_tick = r->end_tick = ts;
        out = r;
        return Outcome::Record;
    }
    case IT_REMOVE: {
        // The member naming the removed record differs between forms, so its key comes from the
        // build. This target must be present, while the record's own "ID" is not checked.
        const IntermediateObjectID rm = ReadId(e, build.removedIdKey);
        if (rm.IsZero())
            return unreadable;
        const IntermediateObjectID id = ReadId(e, "ID");
        auto r = std::make_shared<IntermediateActionRemove>(id, rm);
        r->op_uid = id.uid;
        r->begin_tick = r->end_tick = ts;
        out = r;
        return Outcome::Record;
    }
    case IT_RECOVER: {
        const IntermediateObjectID redo = ReadId(e, "doId");
        if (redo.IsZero())
            return Outcome::Fail;
        const IntermediateObjectID id = ReadId(e, "ID");
        // Passing false makes a "doFor" of switchPage read as IT_NONE, the same as an unknown or
        // missing name.
        auto r = std::make_shared<IntermediateActionRecover>(id, redo, TypeNumber(Text(e, "doFor"), false));
        r->op_uid = id.uid;
        r->begin_tick = r->end_tick = ts;
        out = r;
        return Outcome::Record;
    }
    case IT_CURSOR: case IT_TEXT: case IT_LINE: case IT_ERASER: case IT_IMAGE: case IT_MEDIA:
    case IT_MARKERPEN: case IT_MAGNIFIER: case IT_DIAGRAM: case IT_MEDIALIST:
        return ReadShared<ActionFamily>(e, t, ts, out);
    default:
        // switchPage ends here: it has a type number of its own, so it fails the array even where
        // unknown types are skipped.
        return Outcome::Fail;
    }
}

Outcome ReadObject(const Value& e, std::shared_ptr<IntermediateObjectBase>& out)
{
    if (!e.IsObject())
        return Outcome::Fail;
    const Value* type = Find(e, "type");
    const int64_t ts = RecordTime(e);
    // More lenient than ReadAction: a missing type or time skips the element in both forms, and so
    // do the action-only kinds below. A shared kind with bad members still fails the array.
    if (!type || !type->IsString() || ts < 0)
        return Outcome::Skip;
    const uint32_t t = TypeNumber(type->GetString(), false);
    switch (t) {
    case IT_CURSOR: case IT_TEXT: case IT_LINE: case IT_ERASER: case IT_IMAGE: case IT_MEDIA:
    case IT_MARKERPEN: case IT_MAGNIFIER: case IT_DIAGRAM: case IT_MEDIALIST:
        return ReadShared<ObjectFamily>(e, t, ts, out);
    default:
        return Outcome::Skip;
    }
}

template <class List, class Read>
int ReadArray(const Value& value, List& list, Read read)
{
    if (!value.IsArray())
        return 0;
    for (const Value& e : value.GetArray()) {
        typename List::value_type record;
        switch (read(e, record)) {
        // Records appended before the failure stay in the list, which is not cleared at the start
        // either. A caller that gets 0 may therefore hold a partial result.
        case Outcome::Fail: return 0;
        case Outcome::Record: list.push_back(std::move(record)); break;
        case Outcome::Skip: break;
        }
    }
    return 1;
}

} // namespace

uint32_t IntermediateUserNumber(const std::string& text)
{
    if (text.empty())
        return 0;
    bool consumed = false;
    const uint32_t whole = Strtoul32(text, &consumed);
    // 4294967295 is also what Strtoul32 returns for overflow, so it is not taken as a number and
    // goes through the reduction below.
    if (consumed && whole < 0xFFFFFFFFu)
        return whole;
    std::string head, tail = text;
    // "user12345678" splits into "user" and "12345678", giving 12345678 plus the byte sum 447,
    // which is 12346125.
    if (text.size() > 8) {
        head = text.substr(0, text.size() - 8);
        tail = text.substr(text.size() - 8);
    }
    uint32_t h = Strtoul32(tail, &consumed);
    // A tail that yields 0 is replaced by its byte sum, so "system" becomes 677.
    if (h == 0)
        h = ByteSum(tail);
    return h + ByteSum(head);
}

IntermediateObjectID ParseObjID(const IntermediateJsonValue& value)
{
    return value.IsObject() ? ReadId(value, "ID") : IntermediateObjectID();
}

int Json2Action(const IntermediateJsonValue& value, IntermediateActionList& actions)
{
    return ReadArray(value, actions, ReadAction);
}

int Json2Object(const IntermediateJsonValue& value, IntermediateObjectList& objects)
{
    // An empty array succeeds and adds nothing; a value that is not an array returns 0.
    return ReadArray(value, objects, ReadObject);
}
