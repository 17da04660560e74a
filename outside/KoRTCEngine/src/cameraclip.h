#pragma once

// A camera-like clip for a camera with no device behind it: a detailed scene
// (fine grain, edges, stripes, coloured surfaces) under a slow pan, three
// objects moving on paths of their own and a little sensor noise. Any
// picture is drawn from its number alone, so a receiver can draw again the
// picture it got and compare. The number is stamped into the top-left corner
// as two rows of eight dark or light cells, big enough to survive coding and
// the small stream's scaling; comparisons leave that corner out.
//
// The scene is drawn once per picture size (kept for the process) and each
// picture crops it: cheap enough for 1280x720 at 30 a second.

#include <cstdint>
#include <vector>

#include "KoRTCEngine/IKoCloudRTCEngine.h"

namespace kortc {

struct ClipRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Picture `frame` of the clip at width x height (even sizes) as I420 into `out`.
void DrawCameraClip(uint32_t frame, int width, int height, std::vector<char>& out);

// DrawCameraClip into `buffer` and the frame record pointing at it (its
// timestamp the picture's number, as the pattern's).
KoCloudRTCVideoFrame CameraClipFrame(uint32_t frame, int width, int height, std::vector<char>& buffer);

// The capture time's low 16 bits in milliseconds (the wall clock's), stamped
// as two rows of cells below the number's: a receiver on the same clock
// reads how long the picture took from capture to it. Left out where the
// picture is too low for four rows.
void StampCameraClipTime(uint32_t ms, int width, int height, std::vector<char>& picture);

// The stamps' corner in a picture drawn at width x height.
ClipRect CameraClipStamp(int width, int height);

// The number stamped into a picture (I420 luma of gotWidth x gotHeight) of
// the clip drawn at drawnWidth x drawnHeight and maybe scaled since; -1 when
// a cell is neither dark nor light (not the clip, or coded beyond reading).
// The stamp holds the number's low 16 bits.
int ReadCameraClipStamp(const uint8_t* luma, int gotWidth, int gotHeight, int drawnWidth, int drawnHeight);
// The capture time's stamp likewise (ms, low 16 bits); -1 where none is read.
int ReadCameraClipTime(const uint8_t* luma, int gotWidth, int gotHeight, int drawnWidth, int drawnHeight);

} // namespace kortc
