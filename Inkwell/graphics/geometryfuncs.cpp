/*
 * Converts between window pixels and board axis units, decides whether a point hits a shape, does
 * rectangle arithmetic and converts text. Conversions and pick tests ask GetCurGraphContext anew
 * on each call and keep no pointer, so their answers follow whichever context is current. Pick
 * tests turn 15 pixels into axis units, through the caller's per_pixel or the context's unit size,
 * and compare against plain helpers such as SegmentDistanceSq and DistanceSq, which need no
 * context. Text conversion stands apart and runs through one template that tries a stack buffer
 * before the heap.
 */
#include "graphics/geometryfuncs.h"

#include "graphics/graphcontext.h"
#include "sketchpad/threadcontext.h"

#include <platform/errors.h>
#include <platform/text.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {
constexpr float kPickPixels = 15.0f;
// The single-precision 1e-5 as a double.
const double kTiny = static_cast<double>(1e-5f);

float UnitPerPixel()
{
    // Without a context this gives 0, which would shrink a tolerance to nothing, so the pick tests
    // check for the context themselves before calling it.
    CGraphContext* context = GetCurGraphContext();
    return context ? context->GetUnitSize().width : 0.0f;
}
} // namespace

Rect3D WndRectToAxis(const RECT& rect)
{
    CGraphContext* c = GetCurGraphContext();
    return c ? c->PixelToAxisRect(rect) : Rect3D();
}

Size3D WndSizeToAxis(const SIZE& size)
{
    CGraphContext* c = GetCurGraphContext();
    return c ? c->PixelToAxisSize(size) : Size3D();
}

Point3D WndPointToAxis(const POINT& point)
{
    CGraphContext* c = GetCurGraphContext();
    return c ? c->PixelToAxisPoint(point) : Point3D();
}

RECT AxisRectToWnd(const Rect3D& rect)
{
    CGraphContext* c = GetCurGraphContext();
    return c ? c->AxisToPixelRect(rect) : RECT{0, 0, 0, 0};
}

SIZE AxisSizeToWnd(const Size3D& size)
{
    CGraphContext* c = GetCurGraphContext();
    return c ? c->AxisToPixelSize(size) : SIZE{0, 0};
}

POINT AxisPointToWnd(const Point3D& point)
{
    CGraphContext* c = GetCurGraphContext();
    return c ? c->AxisToPixelPoint(point) : POINT{0, 0};
}

Size3D AliasImageAxisSize(const uint32_t& id)
{
    CGraphContext* c = GetCurGraphContext();
    uint32_t w = 0, h = 0;
    if (!c || c->GetImageMeta(id, w, h) < 0)
        return Size3D(0, 0, 0);
    // One unit width scales both sides, so the image keeps its proportions: 200 by 100 pixels at
    // 0.01 units per pixel give 2 by 1.
    const float u = c->GetUnitSize().width;
    return Size3D(static_cast<float>(w) * u, static_cast<float>(h) * u, 0.0f);
}

Size3D ImageFileAxisSize(const wchar_t* path)
{
    CGraphContext* c = GetCurGraphContext();
    uint32_t w = 0, h = 0;
    if (!c || !path || c->GetImageMeta(path, w, h) < 0)
        return Size3D(0, 0, 0);
    return c->PixelToAxisSize(SIZE{static_cast<LONG>(w), static_cast<LONG>(h)});
}

float GetCurrentScaleRatio(const int32_t& with_zoom)
{
    CGraphContext* c = GetCurGraphContext();
    if (!c)
        return 1.0f;
    const Rect3D box = c->GetAxisRect(4);
    float ratio = std::fabs(box.right - box.left);
    if (with_zoom) {
        ScaleParam param;
        c->GetScaleParam(param);
        ratio *= param.scale;
    }
    return ratio;
}

bool IsNearSegment(const Point3D& p, const Point3D& a, const Point3D& b, const Size3D& per_pixel, const float& w)
{
    if (!GetCurGraphContext())
        return false;
    // w counts in pixels and adds half its width to the reach: w = 4 at 0.01 units per pixel gives
    // 0.17. The distance comes back squared, so the tolerance is squared to match.
    const double tolerance = per_pixel.width * (kPickPixels + w / 2);
    return SegmentDistanceSq(p, a, b) < tolerance * tolerance;
}

bool IsNearRect(const Point3D& p, const Rect3D& rect, const Size3D& per_pixel, const float& w)
{
    if (!GetCurGraphContext())
        return false;
    Rect3D grown = rect;
    const float d = per_pixel.width * (kPickPixels + w / 2);
    grown.Inflate(d, d);
    return IsInRect(p, grown);
}

bool IsNearCircle(const Point3D& p, const Point3D& centre, const float& r)
{
    if (!GetCurGraphContext())
        return false;
    const float t = kPickPixels * UnitPerPixel();
    const float d2 = DistanceSq(centre, p);
    return (r - t) * (r - t) <= d2 && d2 <= (r + t) * (r + t);
}

bool IsInCircle(const Point3D& p, const Point3D& centre, const float& r)
{
    if (!GetCurGraphContext())
        return false;
    // The reach is added to the radius before squaring: r = 1 with t = 0.15 accepts squared
    // distances up to 1.3225.
    const float t = kPickPixels * UnitPerPixel();
    return DistanceSq(centre, p) <= (r + t) * (r + t);
}

bool IsWithinTolerance(const float& d, const float& limit)
{
    if (!GetCurGraphContext())
        return false;
    return d <= limit + kPickPixels * UnitPerPixel();
}

bool IsWithinPixels(const float& d, const uint8_t& n)
{
    if (!GetCurGraphContext())
        return false;
    // n counts steps of 15 pixels, not single ones: n = 2 at 0.01 units per pixel accepts
    // distances below 0.3.
    return d < static_cast<float>(n) * UnitPerPixel() * kPickPixels;
}

bool IsInRect(const Point3D& p, const Rect3D& rect)
{
    return rect.left <= p.x && p.x <= rect.right && rect.top <= p.y && p.y <= rect.bottom;
}

// Twice the signed area of triangle a, b, p: the sign tells on which side of the line a-b the
// point lies, and 0 means on the line.
float Cross(const Point3D& a, const Point3D& b, const Point3D& p)
{
    return (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
}

float DistanceSq(const Point3D& a, const Point3D& p)
{
    return (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y);
}

// Corners must run in order around the shape. Opposite sides are then walked in opposite
// directions, so a point between them gets the same sign from both. For the square (0,0), (2,0),
// (2,2), (0,2), the point (1,1) gives 2 and 2, while (1,3) gives 6 and -2 and is refused. A zero
// product counts as inside.
bool IsInQuad(const Point3D& p, const std::vector<Point3D>& c)
{
    if (c.size() != 4)
        return false;
    return Cross(c[0], c[1], p) * Cross(c[2], c[3], p) >= 0 && Cross(c[1], c[2], p) * Cross(c[3], c[0], p) >= 0;
}

double SegmentDistanceSq(const Point3D& p, const Point3D& a, const Point3D& b)
{
    auto sq = [](double x, double y) { return x * x + y * y; };
    const double ab2 = sq(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
    const double ap2 = sq(static_cast<double>(p.x) - a.x, static_cast<double>(p.y) - a.y);
    const double bp2 = sq(static_cast<double>(p.x) - b.x, static_cast<double>(p.y) - b.y);
    const double d = std::sqrt(ab2), e = std::sqrt(ap2), f = std::sqrt(bp2);
    // When the two legs together are as long as the segment, the point lies on it. Returning here
    // also keeps such flat triangles out of the area formula below.
    if (std::fabs(f + e - d) < kTiny)
        return 0.0;
    // An obtuse or right angle at a makes a the nearest point. A segment of almost no length ends
    // here too, which keeps the later division by ab2 away from zero.
    if (d < kTiny || bp2 >= ab2 + ap2)
        return ap2;
    if (ap2 >= ab2 + bp2)
        return bp2;
    // Heron's formula gives the squared area, and four times that over the squared base is the
    // squared height. For a = (0,0), b = (6,0), p = (3,4): s = 8, and 4 * 8 * 2 * 3 * 3 / 36 = 16,
    // a distance of 4.
    const double s = (d + e + f) / 2;
    return 4 * s * (s - d) * (s - e) * (s - f) / ab2;
}

void Intersect(Rect3D& rect, const Rect3D& other)
{
    rect.left = std::max(rect.left, other.left);
    rect.top = std::max(rect.top, other.top);
    rect.right = std::min(rect.right, other.right);
    rect.bottom = std::min(rect.bottom, other.bottom);
}

void Union(Rect3D& rect, const Rect3D& other)
{
    const float l = std::min(other.left, other.right), r = std::max(other.left, other.right);
    const float t = std::min(other.top, other.bottom), b = std::max(other.top, other.bottom);
    rect.left = std::min(rect.left, l);
    rect.top = std::min(rect.top, t);
    rect.right = std::max(rect.right, r);
    rect.bottom = std::max(rect.bottom, b);
}

// Touching edges count as overlap, so spans 0..2 and 2..5 meet.
bool RectsOverlap(const Rect3D& a, const Rect3D& b)
{
    return b.right >= a.left && a.right >= b.left && b.bottom >= a.top && a.bottom >= b.top;
}

bool RectInRect(const Rect3D& a, const Rect3D& b)
{
    return a.left >= b.left && b.right >= a.right && a.top >= b.top && b.bottom >= a.bottom;
}

// The first corner is repeated to close the outline, so there are five points; IsInQuad accepts
// exactly four.
std::vector<Point3D> RectCorners(const Rect3D& rect)
{
    return {Point3D(rect.left, rect.top, 0), Point3D(rect.right, rect.top, 0), Point3D(rect.right, rect.bottom, 0),
            Point3D(rect.left, rect.bottom, 0), Point3D(rect.left, rect.top, 0)};
}

// Continues from p away from q by r/s of their difference: p = 10, q = 4, r = 2, s = 3 gives 14.
// An s near zero or negative gives p.
float Interpolate(const float& p, const float& q, const float& r, const float& s)
{
    return s < 1e-5f ? p : p + (p - q) * r / s;
}

// Each value is weighted by the other's distance, so r = 0 gives p: p = 10, q = 4, r = 1, s = 2
// gives 8.
float WeightedMean(const float& p, const float& q, const float& r, const float& s)
{
    return r + s < 1e-5f ? p : (p * s + q * r) / (r + s);
}

int PlaceCornerIcon(Rect3D* anchor_out, Rect3D* icon_out, const Size3D& icon_size, const Rect3D& anchor,
                    const int32_t& whole_world)
{
    if (!anchor_out && !icon_out)
        return 1;
    CGraphContext* c = GetCurGraphContext();
    if (!c)
        return 0;
    const Rect3D bounds = whole_world ? c->GetAxisRect(0) : c->GetClipRect();
    // Clipping works on a copy, so anchor_out may point at the caller's own anchor.
    Rect3D a = anchor;
    Intersect(a, bounds);
    Intersect(a, c->GetAxisRect(1));

    struct Candidate {
        int corner;
        Rect3D icon;
        int fit;
    };
    const Point3D corners[4] = {a.RightTop(), a.LeftTop(), a.RightBottom(), a.LeftBottom()};
    const int numbers[4] = {4, 3, 2, 1};
    Candidate candidates[4];
    for (int i = 0; i < 4; ++i) {
        Candidate& k = candidates[i];
        k.corner = numbers[i];
        k.icon.MakeByOrigin(corners[i], icon_size);
        // 0 is out of bounds, 1 is within reach of the bounds but clear of the clipped anchor, 2
        // touches both. Only a 2 that also lies wholly inside the bounds ends the search early.
        k.fit = !RectsOverlap(k.icon, bounds) ? 0 : RectsOverlap(k.icon, a) ? 2 : 1;
        if (k.fit == 2 && RectInRect(k.icon, bounds)) {
            if (icon_out)
                *icon_out = k.icon;
            if (anchor_out)
                *anchor_out = a;
            return 1;
        }
    }
    // No corner fits wholly: the best fit, and among equals the corner tried
    // first.
    const Candidate* best = std::min_element(std::begin(candidates), std::end(candidates),
                                             [](const Candidate& x, const Candidate& y) {
                                                 // A higher fit sorts first, so the minimum is the
                                                 // best candidate. Corner numbers fall in the order
                                                 // tried, so the larger number wins a tie: fits 1, 2,
                                                 // 2, 0 choose corner 3.
                                                 return x.fit != y.fit ? x.fit > y.fit : x.corner > y.corner;
                                             });
    if (icon_out) {
        if (best->fit)
            *icon_out = best->icon;
        else
            icon_out->MakeByOrigin(a.Origin(), icon_size);
    }
    if (anchor_out)
        *anchor_out = a;
    return 1;
}

namespace {
template <typename Out, typename In, typename Convert>
Out ConvertText(const In* text, Convert convert)
{
    Out out;
    if (!text)
        return out;
    size_t length = 0;
    while (text[length])
        ++length;
    // The Windows conversion calls treat a zero input length as an error, so empty text returns
    // before them.
    if (length == 0)
        return out;
    typename Out::value_type stack[1024];
    // The explicit length leaves the terminator out of the conversion, so n counts text alone.
    int n = convert(text, static_cast<int>(length), stack, 1024);
    if (n > 0)
        return Out(stack, static_cast<size_t>(n));
    // The error code must be read before another system call can replace it. Only a full buffer
    // leads to the second route, as when 400 characters of three UTF-8 bytes each need 1200 bytes.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return out;
    const int needed = convert(text, static_cast<int>(length), nullptr, 0);
    if (needed <= 0)
        return out;
    std::unique_ptr<typename Out::value_type[]> heap(new typename Out::value_type[needed]);
    n = convert(text, static_cast<int>(length), heap.get(), needed);
    return n > 0 ? Out(heap.get(), static_cast<size_t>(n)) : out;
}
} // namespace

std::string WideToMultiByte(const wchar_t* text, const UINT& code_page)
{
    return ConvertText<std::string>(text, [&](const wchar_t* in, int n, char* out, int size) {
        // Both trailing pointers must stay null, because the call refuses them for CP_UTF8, which
        // WideToUtf8Text passes.
        return WideCharToMultiByte(code_page, 0, in, n, out, size, nullptr, nullptr);
    });
}

std::wstring MultiByteToWide(const char* text, const UINT& code_page)
{
    return ConvertText<std::wstring>(text, [&](const char* in, int n, wchar_t* out, int size) {
        return MultiByteToWideChar(code_page, 0, in, n, out, size);
    });
}

std::string WideToUtf8Text(const wchar_t* text)
{
    return WideToMultiByte(text, CP_UTF8);
}

std::wstring Utf8ToWideText(const char* text)
{
    return MultiByteToWide(text, CP_UTF8);
}
