#pragma once
// Positions, sizes and boxes of the board (32-bit floats), their optional
// forms in which an unset coordinate is NaN, the board's axis size with the
// pixel measures stored relative to it, and colour texts.

#include <Common/basisforms.h>

#include <cstdint>
#include <cstring>
#include <string>

// The not-available mark: the quiet NaN 0x7FC00000.
inline float MakeFloatNA()
{
    const uint32_t bits = 0x7FC00000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline const float FLOAT_NA = MakeFloatNA();

// 1 for a NaN of any kind.
int IsFloatNA(const float& v);

class Size3D;

class Point3D {
public:
    Point3D(const float& x = 0, const float& y = 0, const float& z = 0) : x(x), y(y), z(z) {}
    Point3D(const int32_t& x, const int32_t& y) : x(static_cast<float>(x)), y(static_cast<float>(y)), z(0) {}
    Point3D(const Point3D&) = default;
    Point3D& operator=(const Point3D&) = default;
    virtual ~Point3D() = default;

    Point3D operator+(const Point3D& o) const { return Point3D(x + o.x, y + o.y, z + o.z); }
    void operator+=(const Point3D& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
    }

    float x, y, z;
};

class Size3D {
public:
    Size3D(const float& width = 0, const float& height = 0, const float& depth = 0)
        : width(width), height(height), depth(depth)
    {
    }
    Size3D(const int32_t& w, const int32_t& h) : width(static_cast<float>(w)), height(static_cast<float>(h)), depth(0) {}
    Size3D(const Size3D&) = default;
    Size3D& operator=(const Size3D&) = default;
    virtual ~Size3D() = default;

    // Scales in place; the result's type is the build's (basisforms.h).
    basis::SizeScaled Multipy(float factor);
    basis::SizeScaled Multipy(const Size3D& other);

    float width, height, depth;
};

class Rect3D {
public:
    Rect3D(const float& left = 0, const float& top = 0, const float& right = 0, const float& bottom = 0,
           const float& z = 0)
        : left(left), top(top), right(right), bottom(bottom), z(z)
    {
    }
    Rect3D(const int32_t& l, const int32_t& t, const int32_t& r, const int32_t& b)
        : left(static_cast<float>(l)), top(static_cast<float>(t)), right(static_cast<float>(r)),
          bottom(static_cast<float>(b)), z(0)
    {
    }
    Rect3D(const Point3D& p, const Size3D& s)
        : left(p.x), top(p.y), right(p.x + s.width), bottom(p.y + s.height), z(0)
    {
    }
    Rect3D(const Rect3D&) = default;
    Rect3D& operator=(const Rect3D&) = default;
    virtual ~Rect3D() = default;

    void MakeByOrigin(const Point3D& c, const Size3D& s);
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    float AbsWidth() const;
    float AbsHeight() const;
    void Inflate(float a, float b, float c, float d);
    void Inflate(float dx, float dy);
    void Offset(float a, float b, float c, float d);
    void Offset(float dx, float dy);
    void Offset(int32_t dx, int32_t dy);
    void Offset(const Point3D& p);
    void Offset2Origin();
    void SetOrigin(const Point3D& p);
    void Reset();
    void Assign(float l, float t, float r, float b);
    void Assign(int32_t l, int32_t t, int32_t r, int32_t b);
    void Normalize();
    int IsEqual(const Rect3D& o) const;
    Size3D Size() const;
    void Multipy(float factor);
    void Multipy(const Size3D& s);
    Point3D Origin() const;
    Point3D LeftTop() const { return Point3D(left, top, 0.0f); }
    Point3D RightTop() const { return Point3D(right, top, 0.0f); }
    Point3D LeftBottom() const { return Point3D(left, bottom, 0.0f); }
    Point3D RightBottom() const { return Point3D(right, bottom, 0.0f); }
    int IsEmpty() const;

    float left, top, right, bottom, z;
};

class PointOpt : public Point3D {
public:
    PointOpt(const float& x = FLOAT_NA, const float& y = FLOAT_NA, const float& z = FLOAT_NA) : Point3D(x, y, z) {}
    PointOpt(const Point3D& p) : Point3D(p) {} // NOLINT: converting, as the records use it
    PointOpt(const PointOpt&) = default;
    PointOpt& operator=(const PointOpt&) = default;

    PointOpt& operator+=(const PointOpt& o);
    // A new point; neither operand changes.
    PointOpt operator+(const PointOpt& o) const;

    int IsNan() const;
    int IsEqual(const PointOpt& o, const float& epsilon) const;
    void ResetNan();
};

class PointOptEx : public PointOpt {
public:
    PointOptEx(const float& x = FLOAT_NA, const float& y = FLOAT_NA, const float& z = FLOAT_NA, int64_t extra = 0)
        : PointOpt(x, y, z), extra(extra)
    {
    }
    PointOptEx(const PointOptEx&) = default;
    PointOptEx& operator=(const PointOptEx&) = default;

    int64_t extra;
};

class SizeOpt : public Size3D {
public:
    SizeOpt(const float& w = FLOAT_NA, const float& h = FLOAT_NA, const float& d = FLOAT_NA) : Size3D(w, h, d) {}
    SizeOpt(const Size3D& s) : Size3D(s) {} // NOLINT
    SizeOpt(const SizeOpt&) = default;
    SizeOpt& operator=(const SizeOpt&) = default;

    int IsNan() const;
    int IsEqual(const SizeOpt& o, const float& epsilon) const;
    void ResetNan();
};

class RectOpt : public Rect3D {
public:
    RectOpt(const float& l = FLOAT_NA, const float& t = FLOAT_NA, const float& r = FLOAT_NA,
            const float& b = FLOAT_NA, const float& z = FLOAT_NA)
        : Rect3D(l, t, r, b, z)
    {
    }
    RectOpt(const Rect3D& r) : Rect3D(r) {} // NOLINT
    RectOpt(const Point3D& p, const Size3D& s) : Rect3D(p, s) { z = p.z; }
    RectOpt(const RectOpt&) = default;
    RectOpt& operator=(const RectOpt&) = default;

    int IsNan() const;
    int IsEqual(const RectOpt& o, const float& epsilon) const;
    void ResetNan();
};

uint32_t GetAxisWidth();
uint32_t GetAxisHeight();
void SetAxisWidth(uint32_t width);
void SetAxisHeight(uint32_t height);

// A length of pixel pixels on a board whose axis width was ps (0: the current one).
struct PixelRational {
    PixelRational() = default;
    PixelRational(const uint32_t& pixel, const uint32_t& ps) : pixel(pixel), ps(ps) {}
    uint32_t pixel = 0;
    uint32_t ps = 0;
};

// A float measure (a font size) on a board of axis width ps.
struct AxisWidthValue {
    AxisWidthValue(const float& value, const uint32_t& ps);
    float value;
    uint32_t ps;
};

// An optional text of a record: valid 1 when given.
struct StringOpt {
    StringOpt() = default;
    StringOpt(const uint32_t& valid, const char* text) : valid(valid), value(text ? text : "") {}
    uint32_t valid = 0;
    std::string value;
};

// pixel × target / ps (or / the axis width when ps is 0), truncated; 0 when
// that divisor is 0.
uint32_t pixel_rescale(PixelRational r, const uint32_t& target);
float pixel_rescale2(PixelRational r, const float& target);
PixelRational width_rescale(const uint32_t& a, const uint32_t& b);

// "#RRGGBB" (alpha FF) or "#RRGGBBAA" into RRGGBBAA; 1 when a colour was stored.
int SafeColorByString(const char* text, uint32_t& color);
std::string StringByColor(const uint32_t& color);
// The text with every "file:///" removed.
std::string standard_url(const std::string& url);
