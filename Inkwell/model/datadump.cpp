/*
 * Formats cached actions and objects as tab-indented text and sends it to the log or to the end of
 * a dump file. DumpCache builds one string for the whole cache, passing the snapshots to
 * DumpObjectText and the action lists to DumpActionText. Both write an id header and the ticks,
 * then leave the kind-specific lines to one shared template that picks the record class from its
 * type tag. The file is opened only once the text is complete. No lock is taken during the walk
 * over the pages, so a dump has to run on the thread that changes them.
 */
#include "model/datadump.h"

#include "model/datacache.h"
#include "model/elementbase.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/wformat.h>
#include <platform/text.h>

#include <chrono>
#include <ctime>
#include <fstream>

namespace {

using Util::Format::FormatW;

bool IsSetPoint(const PointOpt& p) { return !p.IsNan(); }
// Both sides must be present: a size with only one of them counts as unset and is not printed.
bool IsSetSize(const SizeOpt& s) { return !IsFloatNA(s.width) && !IsFloatNA(s.height); }
// Widens explicitly, so that each %.4f gets the double it expects.
double D(float v) { return static_cast<double>(v); }

// The text is passed as a C string, so an embedded null ends it. Callers use c_str() on the
// returned temporary inside the FormatW call, which is fine because the temporary lives until that
// full expression ends.
std::wstring Wide(const std::string& utf8)
{
    std::wstring out;
    return MultiByteToWideText(out, utf8.c_str());
}

// Writes one line per path point and nothing for an empty path. With prefix "stroke", a point at
// tick 120 and 0.5, 0.25 gives "stroke-tick: 120, xy: 0.5000, 0.2500".
void Track(std::wstring& t, const wchar_t* prefix, const IntermediatePath& path)
{
    for (const auto& dot : path)
        t += FormatW(L"\t\t\t %s-tick: %lld, xy: %.4f, %.4f\n", prefix, static_cast<long long>(dot.first), D(dot.second.x),
                     D(dot.second.y));
}

// Position and size are tested separately, so a record with only one of them set still shows that
// one.
void XyWh(std::wstring& t, const wchar_t* prefix, const PointOpt& xy, const SizeOpt& wh)
{
    if (IsSetPoint(xy))
        t += FormatW(L"\t\t\t %s-xy: %.4f, %.4f\n", prefix, D(xy.x), D(xy.y));
    if (IsSetSize(wh))
        t += FormatW(L"\t\t\t %s-wh: %.4f, %.4f\n", prefix, D(wh.width), D(wh.height));
}

// Serves strokes and marker strokes, as objects and as actions; any type with state, pixel_width,
// color and path fits. The prefix tells the kinds apart in the text.
template <typename Stroke>
void StrokeLines(std::wstring& t, const wchar_t* prefix, const Stroke& s)
{
    t += FormatW(L"\t\t\t %s-state: %u\n", prefix, s.state);
    // A zero width or an empty colour gets no line, so a missing line in the dump means the field
    // holds that value.
    if (s.pixel_width.pixel != 0)
        t += FormatW(L"\t\t\t %s-pixel_width: %u, %u\n", prefix, s.pixel_width.pixel, s.pixel_width.ps);
    if (!s.color.empty())
        t += FormatW(L"\t\t\t %s-color: %s\n", prefix, Wide(s.color).c_str());
    Track(t, prefix, s.path);
}

// The type is printed as its raw number, so a record of an unhandled kind can still be identified
// from the lines above its error line. For uid 7 and seq 42 the key reads "7_42".
std::wstring Header(const IntermediateObjectID& key, const wchar_t* type_name, uint32_t type)
{
    return FormatW(L"\t\t key_ioi: %u_%llu\n", key.uid, static_cast<unsigned long long>(key.seq)) +
           FormatW(L"\t\t\t %s: %u\n", type_name, type);
}

std::wstring Ticks(int64_t begin, int64_t end, uint32_t op_uid)
{
    return FormatW(L"\t\t\t begin_tick: %lld\n", static_cast<long long>(begin)) +
           FormatW(L"\t\t\t end_tick: %lld\n", static_cast<long long>(end)) + FormatW(L"\t\t\t op_uid: %u\n", op_uid);
}

// Object and action records are separate class families with the same field names, so one switch
// can serve both. The caller names the eight classes in exactly this order and Record is deduced
// from r; swapping two of them would send a tag to the wrong cast.
template <typename Text, typename Image, typename Stroke, typename Marker, typename Diagram, typename Sel, typename Clear,
          typename Cursor, typename Record>
bool KindLines(std::wstring& t, const uint32_t& type, const Record& r)
{
    // The casts below are unchecked: the tag must match the real class of r, or fields would be
    // read from an object that does not have them.
    switch (type) {
    case IT_CURSOR: {
        const auto& c = static_cast<const Cursor&>(r);
        t += FormatW(L"\t\t\t cursor-state: %u\n", c.state);
        if (IsSetSize(c.wh))
            t += FormatW(L"\t\t\t cursor-wh: %.4f, %.4f\n", D(c.wh.width), D(c.wh.height));
        if (!c.url.empty())
            t += FormatW(L"\t\t\t cursor-url: %s\n", Wide(c.url).c_str());
        Track(t, L"cursor", c.path);
        return true;
    }
    case IT_TEXT: {
        const auto& x = static_cast<const Text&>(r);
        t += FormatW(L"\t\t\t text-state: %u\n", x.state);
        XyWh(t, L"text", x.xy, x.wh);
        if (!x.font_name.empty())
            t += FormatW(L"\t\t\t text-font_name: %s\n", Wide(x.font_name).c_str());
        return true;
    }
    case IT_LINE: StrokeLines(t, L"stroke", static_cast<const Stroke&>(r)); return true;
    case IT_MARKERPEN: StrokeLines(t, L"marker", static_cast<const Marker&>(r)); return true;
    case IT_IMAGE: {
        const auto& x = static_cast<const Image&>(r);
        t += FormatW(L"\t\t\t image-state: %u\n", x.state);
        XyWh(t, L"image", x.xy, x.wh);
        if (!x.url.empty())
            t += FormatW(L"\t\t\t image-url: %s\n", Wide(x.url).c_str());
        return true;
    }
    case IT_CLEAR: t += FormatW(L"\t\t\t clear-reserved: %d\n", static_cast<const Clear&>(r).reserved); return true;
    case IT_DIAGRAM: {
        const auto& x = static_cast<const Diagram&>(r);
        XyWh(t, L"diagram", x.xy, x.wh);
        t += FormatW(L"\t\t\t diagram-dpt: %d\n", static_cast<int>(x.dpt));
        if (x.pixel_width.pixel != 0)
            t += FormatW(L"\t\t\t diagram-pixel_width: %u, %u\n", x.pixel_width.pixel, x.pixel_width.ps);
        if (!x.color.empty())
            t += FormatW(L"\t\t\t diagram-color: %s\n", Wide(x.color).c_str());
        for (const PointOpt& p : x.points)
            t += FormatW(L"\t\t\t diagram, xy: %.4f, %.4f\n", D(p.x), D(p.y));
        // Each radius is tested by itself, so a diagram may show one, both or neither.
        if (!IsFloatNA(x.x_raduis))
            t += FormatW(L"\t\t\t diagram-x_raduis: %.4f\n", D(x.x_raduis));
        if (!IsFloatNA(x.y_raduis))
            t += FormatW(L"\t\t\t diagram-y_raduis: %.4f\n", D(x.y_raduis));
        return true;
    }
    case IT_SEL:
        t += FormatW(L"\t\t\t sel-selId: %s\n", FormatObjID(static_cast<const Sel&>(r).ioi).c_str());
        t += FormatW(L"\t\t\t sel-tick: %lld\n", static_cast<long long>(r.begin_tick));
        return true;
    // Nothing has been appended at this point, so the caller can still try further kinds or add
    // the error line.
    default:
        return false;
    }
}

const wchar_t kErrorLine[] = L"\t\t\t error_type, please check\n";

} // namespace

// Replaces the content of out rather than appending to it, and returns a copy of the same text. A
// null pointer gives an empty string.
std::wstring MultiByteToWideText(std::wstring& out, const char* text)
{
    out = text ? platform::Utf8ToWide(text) : std::wstring();
    return out;
}

// The key_ioi and ioi lines both come from the object's own id; the key under which a table holds
// the object is not passed in.
std::wstring DumpObjectText(const IntermediateObjectBase& o)
{
    std::wstring t = Header(o.ioi, L"iot", o.iot);
    t += FormatW(L"\t\t\t ioi: %u_%llu\n", o.ioi.uid, static_cast<unsigned long long>(o.ioi.seq));
    t += Ticks(o.begin_tick, o.end_tick, o.op_uid);
    if (!KindLines<IntermediateObjectText, IntermediateObjectImage, IntermediateObjectStroke, IntermediateObjectMarker,
                   IntermediateObjectDiagram, IntermediateObjectSel, IntermediateObjectClear, IntermediateObjectCursor>(
            t, o.iot, o))
        t += kErrorLine;
    return t;
}

// Tries the kinds shared with objects first, and only if KindLines refuses the tag goes on to the
// kinds that exist here as actions alone.
std::wstring DumpActionText(const IntermediateActionBase& a)
{
    std::wstring t = Header(a.ioi, L"iat", a.iat);
    t += Ticks(a.begin_tick, a.end_tick, a.op_uid);
    if (KindLines<IntermediateActionText, IntermediateActionImage, IntermediateActionStroke, IntermediateActionMarker,
                  IntermediateActionDiagram, IntermediateActionSel, IntermediateActionClear, IntermediateActionCursor>(
            t, a.iat, a))
        return t;
    switch (a.iat) {
    case IT_MEDIA: {
        const auto& x = static_cast<const IntermediateActionMoive&>(a);
        t += FormatW(L"\t\t\t moive-state: %u\n", x.state);
        XyWh(t, L"moive", x.xy, x.wh);
        if (!x.url.empty())
            t += FormatW(L"\t\t\t moive-url: %s\n", Wide(x.url).c_str());
        break;
    }
    case IT_REMOVE:
        t += FormatW(L"\t\t rmID: %s\n", FormatObjID(static_cast<const IntermediateActionRemove&>(a).rmId).c_str());
        break;
    case IT_MAGNIFIER: XyWh(t, L"image", static_cast<const IntermediateActionMagnifier&>(a).xy,
                            static_cast<const IntermediateActionMagnifier&>(a).wh);
        break;
    // Has no lines of its own; the case keeps this known kind from falling into the error line.
    case IT_MEDIALIST: break;
    case IT_RECOVER:
        t += FormatW(L"\t\t redoID: %s\n", FormatObjID(static_cast<const IntermediateActionRecover&>(a).redoId).c_str());
        break;
    default: t += kErrorLine; break;
    }
    return t;
}

// Collects all lines before logging, so the list comes out as one entry. Null entries are skipped
// but still counted in obj_num: three entries with one null log obj_num=3 and two lines.
void PrintList(const wchar_t* tag, const IntermediateActionList& actions)
{
    std::wstring text;
    for (const auto& a : actions) {
        if (!a)
            continue;
        const std::wstring head = FormatW(L"ts=%llu, type=%d, ioi=%s", static_cast<unsigned long long>(a->begin_tick),
                                          static_cast<int>(a->iat), FormatObjID(a->ioi).c_str());
        // These three kinds act on another element, so the target's id is added to the action's
        // own.
        switch (a->iat) {
        case IT_REMOVE:
            text += head + FormatW(L", rmId=%s\n", FormatObjID(static_cast<const IntermediateActionRemove&>(*a).rmId).c_str());
            break;
        case IT_RECOVER:
            text += head + FormatW(L", redoId=%s\n", FormatObjID(static_cast<const IntermediateActionRecover&>(*a).redoId).c_str());
            break;
        case IT_MOVE:
            text += head + FormatW(L", moveId=%s\n", FormatObjID(static_cast<const IntermediateActionMove&>(*a).moveId).c_str());
            break;
        default: text += head + L"\n"; break;
        }
    }
    (void)tag;
    Util::Log::Info(L"CCacheDataAccess::PrintList", L"after sort: obj_num=%d, obj_list=\n%s",
                    static_cast<int>(actions.size()), text.c_str());
}

// Appends one block per call, so repeated dumps with the same path pile up in one file, each under
// its own time line. A null or empty path is logged and otherwise ignored.
void CCacheDataAccess::DumpCache(const wchar_t* env, const wchar_t* path)
{
    LogElapsedInfo(L"CCacheDataAccess", L"DumpCache, file_path: %s", path ? path : L"");
    if (!path || !*path)
        return;
    // The path is a prefix, not a file name: "dump/board" becomes "dump/board_data.txt".
    const std::wstring file = std::wstring(path) + L"_data.txt";
    std::wstring t = DumpHeaderLine();
    t += FormatW(L"env_text: %s\n", env ? env : L"");
    for (const auto& entry : _pages) {
        const sketchpad_page_data& p = *entry.second;
        t += FormatW(L"\t sid: %llu_%u\n", static_cast<unsigned long long>(p.sid.board), p.sid.page);
        t += FormatW(L"\t state: %u\n", p.state);
        t += FormatW(L"\t meta-tpl: %llu\n", static_cast<unsigned long long>(p.meta.tpl));
        t += FormatW(L"\t meta-total_idx: %u\n", p.meta.total_idx);
        t += FormatW(L"\t meta-url: %s\n", p.meta.url.c_str());
        t += FormatW(L"\t meta-clip_width: %.4f\n", D(p.meta.clip_width));
        t += FormatW(L"\t meta-clip_height: %.4f\n", D(p.meta.clip_height));
        t += FormatW(L"\t meta-image_mode: %d\n", p.meta.image_mode);
        t += FormatW(L"\t need_restore: %u\n", p.need_restore);
        t += FormatW(L"\t origin_ts: %lld\n", static_cast<long long>(p.origin_ts));
        t += FormatW(L"\t overlying_ts_lock: %lld\n", static_cast<long long>(p.overlying_ts_lock));
        t += FormatW(L"\t modify_counter: %d\n", p.modify_counter);
        t += FormatW(L"\t modify_counter_lock: %d\n", p.modify_counter_lock);
        t += L"\t -----------origin_snap-----------\n";
        for (const auto& o : p.origin_snap)
            t += DumpObjectText(*o.second);
        t += L"\t -----------overlying_snap-----------\n";
        for (const auto& o : p.overlying_snap)
            t += DumpObjectText(*o.second);
        // The vectors' header repeats the first one's text.
        t += L"\t -----------origin_snap-----------\n";
        for (const auto& a : p.vec_list)
            t += DumpActionText(*a);
        t += L"\t -----------gap_real-----------\n";
        for (const auto& a : p.gap_real)
            t += DumpActionText(*a);
        t += L"\t -----------del_objs-----------\n";
        // The id is taken from the table key here, and only the ticks and the operator from the
        // stored record.
        for (const auto& d : p.del_objs) {
            t += FormatW(L"\t\t ioi: %u_%llu\n", d.first.uid, static_cast<unsigned long long>(d.first.seq));
            t += Ticks(d.second->begin_tick, d.second->end_tick, d.second->op_uid);
        }
    }
    // A failed write is only logged; the caller gets no result.
    if (!AppendUtf16LeText(file, t))
        LogElapsedInfo(L"CCacheDataAccess", L"DumpCache, CreateFile Failed, file_path: %s", path);
}

bool AppendUtf16LeText(const std::wstring& file, const std::wstring& text)
{
    // An output stream does not create missing folders, so they must exist before the open.
    Util::Path::CreateParentDirectories(CStringW(file.c_str()));
    // Binary mode keeps a newline from being expanded into an extra byte, which would shift every
    // later two-byte unit. Append mode keeps the earlier blocks.
    std::ofstream out(platform::WideToUtf8(file), std::ios::binary | std::ios::app);
    if (!out)
        return false;
    const std::u16string units = platform::WideToUtf16(text);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    // The low byte goes first whatever the byte order of the machine: U+4E2D is written as 2D 4E.
    // A character outside the basic plane is two units and so takes four bytes.
    for (const char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::wstring DumpHeaderLine()
{
    // A single clock reading supplies both the date and the milliseconds, so the two parts cannot
    // come from different moments.
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    // The remainder keeps only the part below one second: 1700000000123 ms gives 123.
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    return FormatW(L"########## %04d-%02d-%02d %02d:%02d:%02d.%03d #########\n", local.tm_year + 1900,
                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
}
