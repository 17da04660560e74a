#pragma once
// The hand-over of decoded pictures from a render thread to the painter: the
// tiles' latest-picture slot over a picture of plain bytes.

#include <KOScreenMod2/latestslot.h>

#include <vector>

struct LatestFramePicture {
    std::vector<unsigned char> bytes;
    int width = 0;
    int height = 0;
};

using LatestFrameSlot = koscreen::LatestSlot<LatestFramePicture>;
