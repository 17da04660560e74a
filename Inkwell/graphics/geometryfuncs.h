#pragma once
// Geometry shared by elements, host window and input entry: window/axis
// conversions through the thread's drawing context, hit tests whose
// tolerances are window pixels at every zoom, rectangle arithmetic, corner
// icon placement, interpolation and text conversions. Without a drawing
// context each function answers its neutral value.
//
// The point and rectangle tests are members of Point3D and Rect3D in the
// design; those classes belong to the common library, so they are free
// functions here with the point or rectangle as first argument.

#include <Common/xdata/geometry.h>
#include <platform/types.h>

#include <cstdint>
#include <string>
#include <vector>

Rect3D WndRectToAxis(const RECT& rect);
Size3D WndSizeToAxis(const SIZE& size);
Point3D WndPointToAxis(const POINT& point);
RECT AxisRectToWnd(const Rect3D& rect);
SIZE AxisSizeToWnd(const Size3D& size);
POINT AxisPointToWnd(const Point3D& point);

// An aliased image's pixel size in axis units at the current zoom's pixels.
Size3D AliasImageAxisSize(const uint32_t& id);
Size3D ImageFileAxisSize(const wchar_t* path);
float GetCurrentScaleRatio(const int32_t& with_zoom);

// Pick tolerance: 15 window pixels (k the axis length of one pixel).
bool IsNearSegment(const Point3D& p, const Point3D& a, const Point3D& b, const Size3D& per_pixel, const float& w);
bool IsNearRect(const Point3D& p, const Rect3D& rect, const Size3D& per_pixel, const float& w);
bool IsNearCircle(const Point3D& p, const Point3D& centre, const float& r);
bool IsInCircle(const Point3D& p, const Point3D& centre, const float& r);
bool IsWithinTolerance(const float& d, const float& limit);
bool IsWithinPixels(const float& d, const uint8_t& n);

// Edges included; the rectangle is taken as it is (not normalised).
bool IsInRect(const Point3D& p, const Rect3D& rect);
float Cross(const Point3D& a, const Point3D& b, const Point3D& p);
float DistanceSq(const Point3D& a, const Point3D& p);
bool IsInQuad(const Point3D& p, const std::vector<Point3D>& corners);
double SegmentDistanceSq(const Point3D& p, const Point3D& a, const Point3D& b);
// In place; disjoint rectangles come out inverted.
void Intersect(Rect3D& rect, const Rect3D& other);
// In place; other is ordered first, rect is not.
void Union(Rect3D& rect, const Rect3D& other);
bool RectsOverlap(const Rect3D& a, const Rect3D& b);
bool RectInRect(const Rect3D& a, const Rect3D& b);
std::vector<Point3D> RectCorners(const Rect3D& rect);
float Interpolate(const float& p, const float& q, const float& r, const float& s);
float WeightedMean(const float& p, const float& q, const float& r, const float& s);

// Places an icon of icon_size on a corner of anchor (right-top, left-top,
// right-bottom, left-bottom) so that it stays visible; 1, or 0 without a
// drawing context. The same inputs always give the same box.
int PlaceCornerIcon(Rect3D* anchor_out, Rect3D* icon_out, const Size3D& icon_size, const Rect3D& anchor,
                    const int32_t& whole_world);

std::string WideToMultiByte(const wchar_t* text, const UINT& code_page);
std::wstring MultiByteToWide(const char* text, const UINT& code_page);
std::string WideToUtf8Text(const wchar_t* text);
std::wstring Utf8ToWideText(const char* text);
