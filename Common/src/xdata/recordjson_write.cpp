/*
 * Turns lists of actions or objects into a JSON array with one object per record. Action2Json and
 * Object2Json decide by kind whether a record is written, Record puts down the shared header, and
 * Body adds the members of the kind, with F naming the family whose concrete types it casts to.
 * Output goes through Out, whose methods return false on failure, so a chain of && stops at the
 * first failed step. The list function then returns 0 and leaves the writer inside an unclosed
 * array, so what was written so far must be thrown away. Some keys and kinds depend on
 * basis::ThisBasisBuild().
 */
#include "recordjson_kinds.h"

#include "basisbuild.h"

#include <Common/xdata/recordjson.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

const char* TypeName(uint32_t t)
{
    // The first entry with a matching type wins. The recover record uses the same names for its
    // "doFor" member.
    for (const auto& e : kRecordTypeNames)
        if (e.type == t)
            return e.name;
    return "undef";
}

const char* StatusName(uint32_t s)
{
    // 2 gives "pause" and 3 gives "play"; other values, 0 and 1 included, give "ready".
    return s == 2 ? "pause" : s == 3 ? "play" : "ready";
}

const char* KindName(uint32_t k)
{
    return k == 1 ? "audio" : k == 2 ? "video" : "unknown";
}

const char* DiagramName(uint32_t d)
{
    // The order is fixed by the numbering, which starts at 1: d = 4 reads names[3], "arrowLine".
    // The range test runs first, so 0 cannot wrap to a huge index; a new name needs the upper
    // bound raised with it.
    static const char* const names[] = {"rectangle", "triangle", "line", "arrowLine", "circle", "ellipse", "rhombus"};
    return d >= 1 && d <= 7 ? names[d - 1] : "undef";
}

// The writer refuses NaN and infinities only after it has started the value;
// check first so that a bad number fails the record cleanly.
class Out {
public:
    explicit Out(IntermediateJsonWriter& w) : w(w) {}
    bool Key(const char* k) { return w.Key(k); }
    bool Num(double v) { return std::isfinite(v) && w.Double(v); }
    bool Int(int32_t v) { return w.Int(v); }
    bool Uint(uint32_t v) { return w.Uint(v); }
    bool Int64(int64_t v) { return w.Int64(v); }
    bool Bool(bool v) { return w.Bool(v); }
    // The length is passed along, so a zero byte inside the text does not end it early.
    bool Str(const std::string& s) { return w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size())); }
    bool Str(const char* s) { return w.String(s); }

    bool Member(const char* k, double v) { return Key(k) && Num(v); }
    // Leaving out an empty text counts as success, otherwise the && chain of the caller would fail
    // the record. Opt differs: a valid but empty value is written as "", which keeps "set to
    // nothing" apart from "not set".
    bool Text(const char* k, const std::string& v) { return v.empty() || (Key(k) && Str(v)); }
    bool Opt(const char* k, const StringOpt& v) { return !v.valid || (Key(k) && Str(v.value)); }
    // The mark for "no value" is 0xFFFFFFFF, so 0 is a real value and is written.
    bool Unset32(const char* k, uint32_t v) { return v == 0xFFFFFFFFu || (Key(k) && Uint(v)); }
    // State 1 is the one that writes false. The first half made by HalfSplit gets state 1 and so
    // appears as unfinished.
    bool End(uint32_t state) { return Key("end") && Bool(state != 1); }
    bool Point(const PointOpt& p) { return p.IsNan() || (Member("x", p.x) && Member("y", p.y)); }
    bool Size(const SizeOpt& s) { return s.IsNan() || (Member("w", s.width) && Member("h", s.height)); }
    bool Width(const PixelRational& r)
    {
        // A pixel value of 0 means no width was set, whatever ps holds; the two numbers appear
        // together or not at all.
        return r.pixel == 0 || (Key("ps") && Uint(r.ps) && Key("pixel") && Uint(r.pixel));
    }
    bool Font(const AxisWidthValue& f)
    {
        // The negated test also catches NaN, for which every comparison is false. Written as value
        // < 1.0f it would let NaN through to Num, which would fail the whole record.
        return !(f.value >= 1.0f) || (Key("ps") && Int(static_cast<int32_t>(f.ps)) && Member("fontSize", f.value));
    }
    bool Id(const char* k, const IntermediateObjectID& id) { return Key(k) && Str(IntermediateIdText(id)); }
    // "x"/"y" of the first point, or 0.0 / 0.0 for an empty track.
    bool FirstPoint(const IntermediatePath& path, bool zeroWhenEmpty)
    {
        if (path.empty())
            return !zeroWhenEmpty || (Member("x", 0.0) && Member("y", 0.0));
        // The path is keyed by time stamp, so begin() is the earliest point.
        return Member("x", path.begin()->second.x) && Member("y", path.begin()->second.y);
    }
    bool Path(const IntermediatePath& path)
    {
        // Points are written as [x, y, time]: a point (1.5, 2) at tick 700 becomes [1.5,2.0,700].
        if (!Key("path") || !w.StartArray())
            return false;
        for (const auto& [t, p] : path)
            if (!w.StartArray() || !Num(p.x) || !Num(p.y) || !Int64(t) || !w.EndArray())
                return false;
        return w.EndArray();
    }
    bool Offset(const PointOpt& o)
    {
        return o.IsNan() || (Key("offset") && w.StartArray() && Num(o.x) && Num(o.y) && w.EndArray());
    }

    IntermediateJsonWriter& w;
};

// The kind's members after "type", "ts" and "ID"; shared by both families.
// isAction: line and markerPen actions moving their element write no path.

template <class F, class R>
bool Body(Out& o, const R& r, uint32_t type, bool isAction)
{
    // The casts below are unchecked, so type has to be the record's own kind and F the family of
    // R.
    switch (type) {
    case IT_CURSOR: {
        auto& c = static_cast<const typename F::Cursor&>(r);
        // A single point is fully told by "x" and "y", so the array appears from two points on.
        return o.End(c.state) && o.FirstPoint(c.path, false) && (c.path.size() < 2 || o.Path(c.path)) &&
               o.Size(c.wh) && o.Text("url", c.url);
    }
    case IT_TEXT: {
        auto& t = static_cast<const typename F::Text&>(r);
        return o.End(t.state) && o.Point(t.xy) && o.Size(t.wh) && o.Font(t.font_size) && o.Opt("bgColor", t.bgColor) &&
               o.Opt("color", t.color) && o.Text("fontName", t.font_name) && o.Opt("text", t.text);
    }
    case IT_LINE:
    case IT_MARKERPEN: {
        // Both kinds keep their data in the same stroke fields. The record is cast down to its
        // concrete type first and from there to those fields.
        const IntermediateStrokeFields& s =
            type == IT_LINE ? static_cast<const IntermediateStrokeFields&>(static_cast<const typename F::Stroke&>(r))
                            : static_cast<const IntermediateStrokeFields&>(static_cast<const typename F::Marker&>(r));
        // A moving action is told by its first point and "offset". Objects pass isAction as false,
        // so their path is written even when is_move is set.
        const bool withPath = !s.path.empty() && !(isAction && r.is_move);
        return o.End(s.state) && o.Width(s.pixel_width) && o.Text("color", s.color) && o.FirstPoint(s.path, true) &&
               (!withPath || o.Path(s.path)) && o.Offset(r.offset);
    }
    case IT_ERASER: {
        auto& e = static_cast<const typename F::Eraser&>(r);
        return o.End(e.state) && o.Width(e.pixel_width) && o.FirstPoint(e.path, true) &&
               (e.path.empty() || o.Path(e.path)) && o.Offset(r.offset);
    }
    case IT_IMAGE: {
        auto& i = static_cast<const typename F::Image&>(r);
        return o.End(i.state) && o.Point(i.xy) && o.Size(i.wh) && o.Text("url", i.url);
    }
    case IT_MEDIA: {
        auto& m = static_cast<const typename F::Media&>(r);
        // The two time stamps, "status" and "kind" are written even at their defaults, while an
        // unset owner or duration is dropped.
        return o.End(m.state) && o.Point(m.xy) && o.Size(m.wh) && o.Text("url", m.url) && o.Text("cover", m.cover) &&
               o.Text("title", m.title) && o.Key("manualPlayTs") && o.Int64(m.manualPlayTs) && o.Key("autoPlayTs") &&
               o.Int64(m.autoPlayTs) && o.Unset32("owner", m.owner) && o.Key("status") && o.Str(StatusName(m.status)) &&
               o.Key("kind") && o.Str(KindName(m.kind)) && o.Unset32("duration", m.duration);
    }
    case IT_CLEAR: {
        auto& c = static_cast<const typename F::Clear&>(r);
        return o.Key("clearPage") && o.Int(c.clearPage) && o.Key("clearType") && o.Int(c.clearType) &&
               (!basis::ThisBasisBuild().clearOperatorAndSystemIds || (o.Key("op_uid") && o.Uint(r.op_uid)));
    }
    case IT_REMOVE:
        return o.Id(basis::ThisBasisBuild().removedIdKey, static_cast<const typename F::Remove&>(r).rmId);
    case IT_MAGNIFIER: {
        auto& m = static_cast<const typename F::Magnifier&>(r);
        return o.Point(m.xy) && o.Size(m.wh);
    }
    case IT_DIAGRAM: {
        auto& d = static_cast<const typename F::Diagram&>(r);
        // "points" is written as an empty array when there are none. This kind has no "end"
        // member.
        if (!(o.Point(d.xy) && o.Size(d.wh) && o.Key("kind") && o.Str(DiagramName(d.dpt)) && o.Width(d.pixel_width) &&
              o.Text("color", d.color) && o.Key("points") && o.w.StartArray()))
            return false;
        for (const PointOpt& p : d.points)
            if (!o.w.StartArray() || !o.Num(p.x) || !o.Num(p.y) || !o.w.EndArray())
                return false;
        // NaN marks a radius that was not set. It has to be tested here, since Num would refuse
        // it.
        return o.w.EndArray() && (std::isnan(d.x_raduis) || o.Member("radiusX", d.x_raduis)) &&
               (std::isnan(d.y_raduis) || o.Member("radiusY", d.y_raduis));
    }
    case IT_MEDIALIST: {
        auto& l = static_cast<const typename F::MediaList&>(r);
        if (!(o.Unset32("owner", l.owner) && o.Key("list") && o.w.StartArray()))
            return false;
        for (const auto& [id, item] : l.list) {
            // Category 1 is written as 2 and every other value as 3.
            if (!(o.w.StartObject() && o.Id("ID", id) && o.Text("url", item.url) && o.Text("cover", item.cover) &&
                  o.Text("title", item.title) && o.Key("category") && o.Uint(item.category == 1 ? 2 : 3) &&
                  o.Unset32("duration", item.duration) && o.w.EndObject()))
                return false;
        }
        return o.w.EndArray();
    }
    case IT_RECOVER: {
        auto& rc = static_cast<const typename F::Recover&>(r);
        return o.Id("doId", rc.redoId) && o.Key("doFor") && o.Str(TypeName(rc.doFor));
    }
    case IT_SEL:
        // The selection has nothing beyond the header, where RecordId has already supplied its id.
        return true;
    default:
        return false;
    }
}

const IntermediateObjectID& RecordId(const IntermediateActionBase& a)
{
    // A selection keeps its id in selId, other kinds in ioi. The cast is valid because iat was
    // tested first.
    return a.iat == IT_SEL ? static_cast<const IntermediateActionSel&>(a).selId : a.ioi;
}

const IntermediateObjectID& RecordId(const IntermediateObjectBase& b)
{
    return b.iot == IT_SEL ? static_cast<const IntermediateObjectSel&>(b).selId : b.ioi;
}

template <class F, class R>
bool Record(Out& o, const R& r, uint32_t type, bool isAction)
{
    return o.w.StartObject() && o.Key("type") && o.Str(TypeName(type)) && o.Key("ts") && o.Int64(r.begin_tick) &&
           o.Id("ID", RecordId(r)) && Body<F>(o, r, type, isAction) && o.w.EndObject();
}

const IntermediatePath* CursorPath(const IntermediateActionBase& a)
{
    // Valid for cursor actions only; Action2Json calls it inside that case.
    return &static_cast<const IntermediateActionCursor&>(a).path;
}

} // namespace

std::string IntermediateIdText(const IntermediateObjectID& id)
{
    // Uid 7 with seq 101 gives "7_101"; a non-empty uid_text replaces the number in front.
    char buf[64];
    if (!id.uid_text.empty())
        std::snprintf(buf, sizeof buf, "%s_%" PRIu64, id.uid_text.c_str(), id.seq);
    else
        std::snprintf(buf, sizeof buf, "%u_%" PRIu64, id.uid, id.seq);
    return buf;
}

int Action2Json(const IntermediateActionList& actions, IntermediateJsonWriter& writer)
{
    // Actions keep 4 decimals and objects 5. Further digits are cut, not rounded: 1.23456 is
    // written as 1.2345 here.
    writer.SetMaxDecimalPlaces(4);
    Out o(writer);
    if (!writer.StartArray())
        return 0;
    // One action that cannot be written fails the whole list, whereas Object2Json skips kinds
    // without an object form.
    for (const auto& a : actions) {
        switch (a->iat) {
        case IT_CURSOR:
            if (CursorPath(*a)->empty())
                return 0;
            break;
        case IT_RECOVER:
        case IT_SEL:
            // The older form has no written form of either.
            if (!basis::ThisBasisBuild().recoverAndSelRecords)
                return 0;
            // The test is on the action's own id, not on redoId.
            if (a->iat == IT_RECOVER && (a->ioi.uid == 0 || a->ioi.seq == 0))
                return 0;
            break;
        case IT_REMOVE:
            if (a->ioi.uid == 0 || a->ioi.seq == 0)
                return 0;
            break;
        case IT_TEXT: case IT_LINE: case IT_ERASER: case IT_IMAGE: case IT_MEDIA: case IT_CLEAR:
        case IT_MARKERPEN: case IT_MAGNIFIER: case IT_DIAGRAM: case IT_MEDIALIST:
            break;
        // Move actions land here too, so they must not be in the list passed in.
        default:
            return 0;
        }
        if (!Record<ActionFamily>(o, *a, a->iat, true))
            return 0;
    }
    // An empty list is a success and gives [].
    return writer.EndArray() ? 1 : 0;
}

int Object2Json(const IntermediateObjectList& objects, IntermediateJsonWriter& writer)
{
    writer.SetMaxDecimalPlaces(5);
    Out o(writer);
    if (!writer.StartArray())
        return 0;
    for (const auto& b : objects) {
        switch (b->iot) {
        case IT_CURSOR:
            // Unlike the skipped kinds below, a cursor without points fails the whole list.
            if (static_cast<const IntermediateObjectCursor&>(*b).path.empty())
                return 0;
            break;
        case IT_TEXT: case IT_LINE: case IT_ERASER: case IT_IMAGE: case IT_MEDIA: case IT_MARKERPEN:
        case IT_MAGNIFIER: case IT_DIAGRAM: case IT_MEDIALIST:
            break;
        case IT_SEL:
            // This break leaves the switch and goes on to write the record; the continue below
            // moves to the next object.
            if (basis::ThisBasisBuild().recoverAndSelRecords)
                break;
            continue; // the older form has no selection records
        default:
            continue; // clear, remove, recover and unknown kinds have no object form
        }
        if (!Record<ObjectFamily>(o, *b, b->iot, false))
            return 0;
    }
    return writer.EndArray() ? 1 : 0;
}
