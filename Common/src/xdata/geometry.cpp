/*
 * Does the arithmetic on points, sizes and rectangles, and converts colours, pen widths and URLs
 * between their stored and working forms. The optional types mark a missing coordinate with NaN,
 * and their IsNan, IsEqual and ResetNan methods share that convention. Two process-wide values
 * hold the axis size, and the width stands in as the reference when a pixel value carries none of
 * its own. A rectangle is kept as four edges, so its right edge may lie left of its left edge
 * until Normalize swaps them.
 */
#include <Common/xdata/geometry.h>

#include "basisbuild.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// Width and height are separate atomics with relaxed ordering, so a reader can see a new width
// together with the old height. Until a setter runs they read 1920 and 1080.
std::atomic<uint32_t> g_axisWidth{1920};
std::atomic<uint32_t> g_axisHeight{1080};
constexpr float kRectEpsilon = 0.00001f;
} // namespace

int IsFloatNA(const float& v)
{
    return std::isnan(v) ? 1 : 0;
}

// A cast to void is a valid return of a function returning nothing.
basis::SizeScaled Size3D::Multipy(float factor)
{
    // Scales this object in place as well as returning the result, so calling it twice scales
    // twice.
    width *= factor;
    height *= factor;
    return static_cast<basis::SizeScaled>(*this);
}

basis::SizeScaled Size3D::Multipy(const Size3D& o)
{
    width *= o.width;
    height *= o.height;
    return static_cast<basis::SizeScaled>(*this);
}

void Rect3D::MakeByOrigin(const Point3D& c, const Size3D& s)
{
    left = c.x - s.width / 2.0f;
    top = c.y - s.height / 2.0f;
    right = c.x + s.width / 2.0f;
    bottom = c.y + s.height / 2.0f;
}

float Rect3D::AbsWidth() const
{
    const float w = Width();
    return w >= 0 ? w : -w;
}

float Rect3D::AbsHeight() const
{
    const float h = Height();
    return h >= 0 ? h : -h;
}

// Positive amounts push each edge outward and negative ones pull it in. Inflating 0..10 by 5 on
// both sides gives -5..15.
void Rect3D::Inflate(float a, float b, float c, float d)
{
    left -= a;
    top -= b;
    right += c;
    bottom += d;
}

void Rect3D::Inflate(float dx, float dy)
{
    Inflate(dx, dy, dx, dy);
}

// Each edge has its own shift, so unequal a and c change the width. The two-argument overload
// passes dx and dy twice and so keeps the size.
void Rect3D::Offset(float a, float b, float c, float d)
{
    left += a;
    top += b;
    right += c;
    bottom += d;
}

void Rect3D::Offset(float dx, float dy)
{
    Offset(dx, dy, dx, dy);
}

void Rect3D::Offset(int32_t dx, int32_t dy)
{
    Offset(static_cast<float>(dx), static_cast<float>(dy));
}

void Rect3D::Offset(const Point3D& p)
{
    Offset(p.x, p.y);
}

void Rect3D::Offset2Origin()
{
    Offset(-(left + right) / 2.0f, -(top + bottom) / 2.0f);
}

// Origin means the centre here, as it does in MakeByOrigin and Origin, not the top left corner.
void Rect3D::SetOrigin(const Point3D& p)
{
    Offset(p.x - (left + right) / 2.0f, p.y - (top + bottom) / 2.0f);
}

void Rect3D::Reset()
{
    left = top = right = bottom = 0;
}

void Rect3D::Assign(float l, float t, float r, float b)
{
    left = l;
    top = t;
    right = r;
    bottom = b;
}

void Rect3D::Assign(int32_t l, int32_t t, int32_t r, int32_t b)
{
    Assign(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b));
}

void Rect3D::Normalize()
{
    // Work on copies, because left is overwritten before right is computed. Edges 30 and 10 become
    // 10 and 30.
    const float l = left, t = top, r = right, b = bottom;
    left = r > l ? l : r;
    right = l > r ? l : r;
    top = b > t ? t : b;
    bottom = t > b ? t : b;
}

// Compares edge by edge, so a rectangle and its mirrored form differ until both are normalised.
int Rect3D::IsEqual(const Rect3D& o) const
{
    return std::fabs(left - o.left) < kRectEpsilon && std::fabs(top - o.top) < kRectEpsilon &&
                   std::fabs(right - o.right) < kRectEpsilon && std::fabs(bottom - o.bottom) < kRectEpsilon
               ? 1
               : 0;
}

Size3D Rect3D::Size() const
{
    return Size3D(AbsWidth(), AbsHeight(), 0.0f);
}

void Rect3D::Multipy(float factor)
{
    left *= factor;
    top *= factor;
    right *= factor;
    bottom *= factor;
}

void Rect3D::Multipy(const Size3D& s)
{
    left *= s.width;
    right *= s.width;
    top *= s.height;
    bottom *= s.height;
}

Point3D Rect3D::Origin() const
{
    return Point3D((left + right) / 2.0f, (top + bottom) / 2.0f, 0.0f);
}

int Rect3D::IsEmpty() const
{
    // Uses absolute lengths, so an inverted rectangle is not empty just because its width is
    // negative.
    return AbsWidth() < kRectEpsilon || AbsHeight() < kRectEpsilon ? 1 : 0;
}

PointOpt& PointOpt::operator+=(const PointOpt& o)
{
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
}

PointOpt PointOpt::operator+(const PointOpt& o) const
{
    PointOpt r(*this);
    r += o;
    return r;
}

int PointOpt::IsNan() const
{
    // One missing coordinate makes the whole point missing; z is not looked at.
    return std::isnan(x) || std::isnan(y) ? 1 : 0;
}

int PointOpt::IsEqual(const PointOpt& o, const float& eps) const
{
    // Two missing points are not equal. A NaN in the other point needs no test, since comparing
    // with NaN is false and also ends in 0.
    if (IsNan())
        return 0;
    return std::fabs(x - o.x) < eps && std::fabs(y - o.y) < eps ? 1 : 0;
}

void PointOpt::ResetNan()
{
    x = y = z = FLOAT_NA;
}

int SizeOpt::IsNan() const
{
    return std::isnan(width) || std::isnan(height) ? 1 : 0;
}

int SizeOpt::IsEqual(const SizeOpt& o, const float& eps) const
{
    if (IsNan())
        return 0;
    return std::fabs(width - o.width) < eps && std::fabs(height - o.height) < eps ? 1 : 0;
}

void SizeOpt::ResetNan()
{
    width = height = depth = FLOAT_NA;
}

int RectOpt::IsNan() const
{
    // Unlike points and sizes, a rectangle counts as missing only when all four edges are NaN.
    return std::isnan(left) && std::isnan(top) && std::isnan(right) && std::isnan(bottom) ? 1 : 0;
}

int RectOpt::IsEqual(const RectOpt& o, const float& eps) const
{
    if (IsNan())
        return 0;
    return std::fabs(left - o.left) < eps && std::fabs(top - o.top) < eps && std::fabs(right - o.right) < eps &&
                   std::fabs(bottom - o.bottom) < eps
               ? 1
               : 0;
}

void RectOpt::ResetNan()
{
    left = top = right = bottom = z = FLOAT_NA;
}

uint32_t GetAxisWidth()
{
    return g_axisWidth.load(std::memory_order_relaxed);
}

uint32_t GetAxisHeight()
{
    return g_axisHeight.load(std::memory_order_relaxed);
}

void SetAxisWidth(uint32_t width)
{
    g_axisWidth.store(width, std::memory_order_relaxed);
}

void SetAxisHeight(uint32_t height)
{
    g_axisHeight.store(height, std::memory_order_relaxed);
}

// The older library has no process-wide axis width to fall back on.
AxisWidthValue::AxisWidthValue(const float& value, const uint32_t& ps)
    : value(value), ps(ps || !basis::ThisBasisBuild().axisWidthFallback ? ps : GetAxisWidth())
{
}

uint32_t pixel_rescale(PixelRational r, const uint32_t& target)
{
    // A ps of 0 means that no reference width came with the value.
    const uint32_t d = r.ps ? r.ps : GetAxisWidth();
    // A minimised surface sets the axis to 0; a zero divisor gives 0, not a trap.
    if (d == 0)
        return 0;
    // The 64-bit product keeps large values from overflowing before the division, which truncates:
    // 3 pixels at width 1920 become 1 at target 960.
    return static_cast<uint32_t>(uint64_t(r.pixel) * uint64_t(target) / d);
}

float pixel_rescale2(PixelRational r, const float& target)
{
    const uint32_t d = r.ps ? r.ps : GetAxisWidth();
    // Keeps the fraction that pixel_rescale drops: 3 pixels at 1920 give 1.5 at 960.
    return static_cast<float>(r.pixel) * target / static_cast<float>(d);
}

PixelRational width_rescale(const uint32_t& a, const uint32_t& b)
{
    return PixelRational(a, b);
}

int SafeColorByString(const char* text, uint32_t& color)
{
    const std::string t = text ? text : "";
    if (t.empty() || t[0] != '#')
        return 0;
    std::string digits = t.substr(1);
    // Six digits get FF as their low byte, so "#112233" reads as 0x112233FF.
    if (digits.size() == 6)
        digits += "FF";
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it, so a stale ERANGE would turn a good
    // colour into 0xFFFFFFFF.
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str(), &end, 16);
    // A text with no hex digit at all is not a colour: report it, keep the old one.
    if (end == digits.c_str())
        return 0;
    color = (errno == ERANGE || v > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    return 1;
}

std::string StringByColor(const uint32_t& color)
{
    // Writes all four bytes, high byte first, so SafeColorByString reads the text back to the same
    // number.
    char buf[64];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", (color >> 24) & 0xFF, (color >> 16) & 0xFF,
                  (color >> 8) & 0xFF, color & 0xFF);
    return buf;
}

std::string standard_url(const std::string& url)
{
    static const std::string pattern = "file:///";
    std::string out = url;
    size_t pos = out.find(pattern);
    while (pos != std::string::npos) {
        // Removes the prefix wherever it occurs, not just at the start. The search resumes at the
        // cut, so two prefixes in a row both go.
        out.erase(pos, pattern.size());
        pos = out.find(pattern, pos);
    }
    return out;
}
