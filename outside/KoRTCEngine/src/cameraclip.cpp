/*
 * Draws a numbered, camera-like test clip in I420 and reads the numbers back from a received
 * picture. A picture is a window panned over a still texture, with moving ellipses and noise drawn
 * on it and the low 16 bits of its number stamped last as dark and light cells. The capture time
 * is a second stamp, to be added after drawing, since drawing overwrites the whole buffer. All of
 * it follows from the frame number and the size, so the same input gives the same picture. The
 * only state shared between calls is a locked cache of textures by size.
 */
#include "cameraclip.h"
#include "i420frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace kortc {

namespace {

// The scene is laid out for a 1280-wide picture and drawn at the size asked,
// so every size shows the same scene.
constexpr double kSceneWidth = 1280;
// The pan's reach and speed in scene pixels (to and fro, a triangle wave).
constexpr double kPanX = 480, kPanY = 150;
// In scene pixels a picture. A full round takes 960 / 1.9, about 505 pictures, across and 300 /
// 0.55, about 545, down, so the two directions drift apart and the path does not soon repeat.
constexpr double kPanSpeedX = 1.9, kPanSpeedY = 0.55;
// Numbers wrap at 65536: frame 65537 reads back as 1.
constexpr int kStampBits = 16;
// Each shade lies 48 away from the reader's limit for it (80 and 176), which is the room left for
// coding errors.
constexpr int kStampDark = 32, kStampLight = 224;

// Each step can be undone, so two different inputs never give the same result. The products wrap
// modulo 2^32, as unsigned arithmetic defines.
uint32_t Mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Negative coordinates wrap to large unsigned ones, which is well defined; the movers rely on it.
// A seed of its own for each layer keeps the layers from showing the same pattern.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed)
{
    return Mix(uint32_t(x) * 0x9e3779b1u ^ uint32_t(y) * 0x85ebca77u ^ seed * 0xc2b2ae3du);
}

// Cheaper, for the noise drawn into every sample of every picture.
uint32_t QuickHash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x9e3779b1u + y * 0x85ebca77u + seed;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    // Folds higher bits into the low ones, which matters because the noise uses only the lowest
    // four.
    h ^= h >> 12;
    return h;
}

// [-1, 1) and [0, 1) from a hash.
double Signed(uint32_t h) { return double(h >> 8) / double(1u << 23) - 1.0; }
// The upper 24 bits over 2^24, so 1 itself is never reached.
double Unsigned(uint32_t h) { return double(h >> 8) / double(1u << 24); }

// Smooth value noise on a lattice of `cell` scene pixels, in [-1, 1].
double Noise(double u, double v, double cell, uint32_t seed)
{
    const double fu = u / cell, fv = v / cell;
    const double iu = std::floor(fu), iv = std::floor(fv);
    const int x = int(iu), y = int(iv);
    double a = fu - iu, b = fv - iv;
    // Eases the weight so that its slope is zero at the lattice points, where straight blending
    // would show creases: 0.25 becomes 0.15625, and 0.5 stays 0.5.
    a = a * a * (3 - 2 * a);
    b = b * b * (3 - 2 * b);
    const double n00 = Signed(Hash(x, y, seed)), n10 = Signed(Hash(x + 1, y, seed));
    const double n01 = Signed(Hash(x, y + 1, seed)), n11 = Signed(Hash(x + 1, y + 1, seed));
    // A weighted mean of the four corners, so it cannot leave their range.
    return (n00 * (1 - a) + n10 * a) * (1 - b) + (n01 * (1 - a) + n11 * a) * b;
}

// Clamped to video range before the cast, since a value outside 0..255 would wrap in a byte.
uint8_t Luma(double v) { return uint8_t(std::lround(std::clamp(v, 16.0, 235.0))); }
uint8_t Chroma(double v) { return uint8_t(std::lround(std::clamp(v, 16.0, 240.0))); }

// Where a to-and-fro pan is after `travelled` scene pixels over a reach of `reach`.
double Triangle(double travelled, double reach)
{
    // With a reach of 480, 500 travelled is 20 past the turn and gives 460. The result stays
    // within 0 and the reach.
    const double p = std::fmod(travelled, 2 * reach);
    return p <= reach ? p : 2 * reach - p;
}

// Not changed once built, so several drawers can read one scene without a lock.
struct Scene {
    int width = 0, height = 0; // the texture's, larger than the picture by the pan's reach
    double scale = 1;           // texture pixels per scene pixel
    // Planes without row padding; u and v are half as wide and half as high as y.
    std::vector<uint8_t> y, u, v;
};

std::shared_ptr<const Scene> BuildScene(int pictureWidth, int pictureHeight)
{
    auto s = std::make_shared<Scene>();
    s->scale = double(pictureWidth) / kSceneWidth;
    // Adds the reach and at least two spare samples, then makes the size even so that the chroma
    // planes are exactly half: a 1280-wide picture gives 1280 + 480 + 3 = 1763, cut to 1762.
    s->width = (pictureWidth + int(std::ceil(kPanX * s->scale)) + 3) & ~1;
    s->height = (pictureHeight + int(std::ceil(kPanY * s->scale)) + 3) & ~1;
    const int w = s->width, h = s->height, cw = w / 2, ch = h / 2;
    const double k = s->scale;
    // Kept as doubles and clamped only at the end, so that the boxes work on unrounded values.
    std::vector<double> base(size_t(w) * size_t(h));
    s->y.resize(base.size());
    s->u.resize(size_t(cw) * size_t(ch));
    s->v.resize(s->u.size());
    // Surfaces at several scales and a fixed grain (cloth, paper, plaster).
    for (int ty = 0; ty < h; ++ty)
        for (int tx = 0; tx < w; ++tx) {
            const double su = tx / k, sv = ty / k;
            // The layers add up to at most 106 either way, so this stays within 12 and 224 before
            // clamping.
            const double l = 118 + 46 * Noise(su, sv, 220, 1) + 28 * Noise(su, sv, 70, 2) + 16 * Noise(su, sv, 24, 3) +
                             9 * Noise(su, sv, 9, 4) + 7 * Signed(Hash(tx, ty, 5));
            base[size_t(ty) * size_t(w) + size_t(tx)] = l;
        }
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            const double su = 2 * cx / k, sv = 2 * cy / k;
            s->u[size_t(cy) * size_t(cw) + size_t(cx)] = Chroma(128 + 20 * Noise(su, sv, 260, 21) + 9 * Noise(su, sv, 60, 22));
            s->v[size_t(cy) * size_t(cw) + size_t(cx)] = Chroma(128 + 18 * Noise(su, sv, 260, 23) + 9 * Noise(su, sv, 60, 24));
        }
    // Things in the room: boxes of their own tone and colour with a dark
    // outline, some striped or chequered (blinds, shelves, tiles).
    const double sceneW = w / k, sceneH = h / k;
    // Boxes write here but read the surface from `base`, so a later box covers an earlier one
    // without taking on its tone. Their chroma differs: it keeps 0.3 of whatever is there already.
    std::vector<double> lum = base;
    for (int n = 0; n < 70; ++n) {
        // Each property comes from a hash of the box's index and a slot number, so a box keeps its
        // look when others are added or removed.
        const double bx = Unsigned(Hash(n, 0, 31)) * sceneW, by = Unsigned(Hash(n, 1, 31)) * sceneH;
        const double bw = 16 + Unsigned(Hash(n, 2, 31)) * 220, bh = 16 + Unsigned(Hash(n, 3, 31)) * 180;
        const double tone = 40 + Unsigned(Hash(n, 4, 31)) * 180;
        const uint32_t kind = Hash(n, 5, 31) % 4;
        const double period = 3 + Unsigned(Hash(n, 6, 31)) * 11, depth = 18 + Unsigned(Hash(n, 7, 31)) * 27;
        const double du = 36 * Signed(Hash(n, 8, 31)), dv = 36 * Signed(Hash(n, 9, 31));
        const int x0 = std::max(0, int(bx * k)), y0 = std::max(0, int(by * k));
        const int x1 = std::min(w, int((bx + bw) * k)), y1 = std::min(h, int((by + bh) * k));
        // At least one sample, or the outline would vanish in small pictures: at scale 0.25, 1.5
        // scene pixels round to 0.
        const int edge = std::max(1, int(std::lround(1.5 * k)));
        for (int ty = y0; ty < y1; ++ty)
            for (int tx = x0; tx < x1; ++tx) {
                const double su = tx / k - bx, sv = ty / k - by;
                double p = 0;
                if (kind == 1)
                    p = std::fmod(sv, period) < period / 2 ? depth : -depth;
                else if (kind == 2)
                    p = std::fmod(su, period) < period / 2 ? depth : -depth;
                else if (kind == 3)
                    p = ((int(su / period) + int(sv / period)) & 1) ? depth : -depth;
                const size_t at = size_t(ty) * size_t(w) + size_t(tx);
                // Lets a third or so of the surface show through: tone 150 over a base of 138 with
                // a stripe of +20 gives 150 + 7 + 20 = 177, and 127 on the outline.
                double l = tone + 0.35 * (base[at] - 118) + p;
                // Measured from the clipped edges, so a box cut off by the texture's border has
                // its outline there too.
                if (tx - x0 < edge || x1 - 1 - tx < edge || ty - y0 < edge || y1 - 1 - ty < edge)
                    l -= 50;
                lum[at] = l;
            }
        for (int cy = y0 / 2; cy < y1 / 2; ++cy)
            for (int cx = x0 / 2; cx < x1 / 2; ++cx) {
                const size_t at = size_t(cy) * size_t(cw) + size_t(cx);
                s->u[at] = Chroma(128 + du + 0.3 * (s->u[at] - 128));
                s->v[at] = Chroma(128 + dv + 0.3 * (s->v[at] - 128));
            }
    }
    for (size_t i = 0; i < lum.size(); ++i)
        s->y[i] = Luma(lum[i]);
    return s;
}

std::shared_ptr<const Scene> SceneFor(int width, int height)
{
    static std::mutex mu;
    static std::map<std::pair<int, int>, std::shared_ptr<const Scene>> scenes;
    // Held while a scene is built, so a second caller for the same size waits for it instead of
    // building another. Callers for other sizes wait as well.
    std::lock_guard<std::mutex> lock(mu);
    // Inserts an empty entry for a new size, which the size check below counts: the ninth size is
    // the one that clears the cache.
    auto& s = scenes[{width, height}];
    if (!s) {
        // A few sizes are ever used at once; a run through many keeps only some.
        if (scenes.size() > 8) {
            // This destroys the entry `s` refers to, so the scene is stored through a fresh
            // lookup. Drawers still using an old scene keep it alive through their own shared
            // pointer.
            scenes.clear();
            return scenes[{width, height}] = BuildScene(width, height);
        }
        s = BuildScene(width, height);
    }
    return s;
}

// Things moving in front of the scene, each on a path of its own.
struct Mover {
    double rx, ry;         // half axes, scene pixels
    double ax, ay;         // the path's reach, parts of the picture
    double wx, wy, px, py; // its speeds (radians a picture) and phases
    // Mean luma, the chequer's swing about it and its square size, then the chroma offsets from
    // grey. The period is cut to an int and divided by, so it must be at least 1.
    double tone, depth, period, du, dv;
};
// Drawn in this order, so a later one covers an earlier. With no reach above 0.40, the centres
// stay between 0.1 and 0.9 of the picture.
constexpr Mover kMovers[] = {
    {90, 64, 0.36, 0.28, 0.021, 0.033, 0.0, 1.1, 150, 30, 12, -30, 34},
    {52, 52, 0.40, 0.30, 0.037, 0.029, 2.1, 0.3, 70, 24, 7, 38, 10},
    {120, 70, 0.25, 0.32, 0.017, 0.023, 4.0, 2.6, 190, 20, 18, 8, -36},
};

int StampCell(int width, int height)
{
    // Even, so that a cell covers whole chroma samples: 32 for a width of 1280, 16 for 640. The
    // limits keep eight cells across and two rows down inside the picture. The result is 0 for a
    // width under 16 or a height under 4, which callers take as no room for a stamp.
    int cell = std::max(2, int(std::lround(32.0 * width / kSceneWidth))) & ~1;
    cell = std::min({cell, (width / 8) & ~1, (height / 2) & ~1});
    return cell;
}

} // namespace

ClipRect CameraClipStamp(int width, int height)
{
    // The number's two rows and the capture time's two below them.
    const int cell = StampCell(width, height);
    // 1280 x 720 gives 256 x 128. In a low picture the height is cut to what there is.
    return ClipRect{0, 0, 8 * cell, std::min(height & ~1, 4 * cell)};
}

namespace {
// 16 bits of `value` as two rows of eight dark or light cells from row `top`
// of an I420 picture of width x height (its colour grey there).
void StampCells(uint32_t value, int top, int width, int height, std::vector<char>& out)
{
    const int cell = StampCell(width, height);
    const int cw = width / 2;
    // A stamp that does not fit whole, in the buffer or in the picture, is left out rather than
    // drawn in part. The plane offsets below need an even width and height.
    if (cell <= 0 || out.size() < size_t(width) * size_t(height) * 3 / 2 || top + 2 * cell > height)
        return;
    uint8_t* y = reinterpret_cast<uint8_t*>(out.data());
    uint8_t* u = y + size_t(width) * size_t(height);
    uint8_t* v = u + size_t(cw) * size_t(height / 2);
    for (int bit = 0; bit < kStampBits; ++bit) {
        const uint8_t shade = uint8_t(((value >> bit) & 1) ? kStampLight : kStampDark);
        // The lowest bit is at the top left and bit 8 starts the second row, so 5 lights the first
        // and third cells.
        const int x0 = (bit % 8) * cell, y0 = top + (bit / 8) * cell;
        for (int row = y0; row < y0 + cell; ++row)
            std::memset(y + size_t(row) * size_t(width) + size_t(x0), shade, size_t(cell));
        for (int row = y0 / 2; row < (y0 + cell) / 2; ++row) {
            std::memset(u + size_t(row) * size_t(cw) + size_t(x0 / 2), 128, size_t(cell / 2));
            std::memset(v + size_t(row) * size_t(cw) + size_t(x0 / 2), 128, size_t(cell / 2));
        }
    }
}
} // namespace

void DrawCameraClip(uint32_t frame, int width, int height, std::vector<char>& out)
{
    // Odd sizes lose their last column or row: 641 x 361 is drawn as 640 x 360 in a buffer of
    // 345600 bytes.
    width &= ~1;
    height &= ~1;
    const size_t ySize = size_t(width) * size_t(height);
    out.resize(ySize + ySize / 2);
    if (width <= 0 || height <= 0)
        return;
    const std::shared_ptr<const Scene> scene = SceneFor(width, height);
    const double k = scene->scale;
    // Halved, cut to an int and doubled, so the offset is even and the chroma window at half of it
    // stays in line with the luma. At scale 1, frame 3 has travelled 5.7 and gives 4, or 2 in
    // chroma. The bound keeps the window inside the texture.
    const int ox = std::min(scene->width - width, 2 * int(Triangle(frame * kPanSpeedX, kPanX) * k / 2));
    const int oy = std::min(scene->height - height, 2 * int(Triangle(frame * kPanSpeedY, kPanY) * k / 2));
    auto* y = reinterpret_cast<uint8_t*>(out.data());
    uint8_t* u = y + ySize;
    uint8_t* v = u + ySize / 4;
    const int cw = width / 2, ch = height / 2, sw = scene->width / 2;
    for (int row = 0; row < height; ++row)
        std::memcpy(y + size_t(row) * size_t(width), scene->y.data() + size_t(row + oy) * size_t(scene->width) + size_t(ox),
                    size_t(width));
    for (int row = 0; row < ch; ++row) {
        const size_t from = size_t(row + oy / 2) * size_t(sw) + size_t(ox / 2);
        std::memcpy(u + size_t(row) * size_t(cw), scene->u.data() + from, size_t(cw));
        std::memcpy(v + size_t(row) * size_t(cw), scene->v.data() + from, size_t(cw));
    }
    for (const Mover& m : kMovers) {
        const double cx = width * (0.5 + m.ax * std::sin(frame * m.wx + m.px));
        const double cy = height * (0.5 + m.ay * std::sin(frame * m.wy + m.py));
        const double rx = m.rx * k, ry = m.ry * k;
        // The ellipse's bounding box, cut to the picture, so the loops never write outside the
        // planes.
        const int x0 = std::max(0, int(cx - rx)), x1 = std::min(width, int(cx + rx) + 1);
        const int y0 = std::max(0, int(cy - ry)), y1 = std::min(height, int(cy + ry) + 1);
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px) {
                // The squared distance from the centre, scaled so that the rim is at 1.
                const double dx = (px - cx) / rx, dy = (py - cy) / ry, d = dx * dx + dy * dy;
                if (d >= 1)
                    continue;
                // Its own surface, carried with it; a soft rim as a lens gives.
                const int su = int(std::floor((px - cx) / k)), sv = int(std::floor((py - cy) / k));
                // The 1000 keeps the dividends positive. Integer division rounds toward zero, so
                // without it -5 and 5 would fall in the same square and the middle one would be
                // twice as wide.
                const double chequer = (((su + 1000) / int(m.period) + (sv + 1000) / int(m.period)) & 1) ? m.depth : -m.depth;
                const double l = m.tone + chequer + 8 * Signed(Hash(su, sv, 41));
                // Fades over the outer part: d = 0.94 gives 0.4, so 0.6 of what is already drawn
                // there remains.
                const double alpha = d > 0.85 ? (1 - d) / 0.15 : 1.0;
                uint8_t& at = y[size_t(py) * size_t(width) + size_t(px)];
                at = Luma(alpha * l + (1 - alpha) * at);
            }
        for (int py = y0 / 2; py < (y1 + 1) / 2 && py < ch; ++py)
            for (int px = x0 / 2; px < (x1 + 1) / 2 && px < cw; ++px) {
                // The odd coordinate is the middle of the 2 x 2 luma samples this chroma sample
                // covers. Colour has no soft rim.
                const double dx = (2 * px + 1 - cx) / rx, dy = (2 * py + 1 - cy) / ry;
                if (dx * dx + dy * dy >= 1)
                    continue;
                const size_t at = size_t(py) * size_t(cw) + size_t(px);
                u[at] = Chroma(128 + m.du);
                v[at] = Chroma(128 + m.dv);
            }
    }
    // The sensor's noise, new each picture.
    const uint32_t seed = Mix(frame * 0xc2b2ae3du + 0x27d4eb2fu);
    for (int row = 0; row < height; ++row) {
        uint8_t* line = y + size_t(row) * size_t(width);
        for (int col = 0; col < width; ++col) {
            const uint32_t h = QuickHash(uint32_t(col), uint32_t(row), seed);
            // Two values of 0..3 less 3 give -3..3, with 0 the most frequent, so the noise does
            // not shift the mean brightness.
            const int n = int(h & 3) + int((h >> 2) & 3) - 3;
            line[col] = uint8_t(std::clamp(int(line[col]) + n, 0, 255));
        }
    }
    for (size_t i = 0; i < size_t(cw) * size_t(ch); ++i) {
        // One hash serves both planes: u takes bits 0 and 1, v takes bits 2 and 3, each changing
        // by -1, 0 or 1.
        const uint32_t h = QuickHash(uint32_t(i), 0x5bd1e995u, seed);
        u[i] = uint8_t(std::clamp(int(u[i]) + int(h & 1) - int((h >> 1) & 1), 0, 255));
        v[i] = uint8_t(std::clamp(int(v[i]) + int((h >> 2) & 1) - int((h >> 3) & 1), 0, 255));
    }
    // The number, last, over everything.
    StampCells(frame, 0, width, height, out);
}

void StampCameraClipTime(uint32_t ms, int width, int height, std::vector<char>& out)
{
    // The time goes below the number's two rows, and is left out where four rows do not fit; the
    // reader gives -1 for such a size. Only its low 16 bits are kept, so it starts again after
    // 65536 ms.
    const int cell = StampCell(width & ~1, height & ~1);
    if (cell > 0 && 4 * cell <= (height & ~1))
        StampCells(ms, 2 * cell, width & ~1, height & ~1, out);
}

KoCloudRTCVideoFrame CameraClipFrame(uint32_t frame, int width, int height, std::vector<char>& buffer)
{
    DrawCameraClip(frame, width, height, buffer);
    return I420Frame(buffer.data(), buffer.size(), width & ~1, height & ~1, uint64_t(frame));
}

namespace {
// Gives 0..65535, or -1 as soon as one cell is missing or unclear, never a number read in part.
// `luma` must hold its rows without padding, and `topCells` is the stamp's first row counted in
// cells.
int ReadCells(const uint8_t* luma, int gotWidth, int gotHeight, int drawnWidth, int drawnHeight, int topCells)
{
    if (!luma || gotWidth <= 0 || gotHeight <= 0 || drawnWidth <= 0 || drawnHeight <= 0)
        return -1;
    // From the size drawn, not the size received: scaling changes the cells' size, and the
    // stamping rule applies only to the original.
    const int cell = StampCell(drawnWidth & ~1, drawnHeight & ~1);
    if (cell <= 0 || (topCells + 2) * cell > (drawnHeight & ~1))
        return -1;
    int number = 0;
    for (int bit = 0; bit < kStampBits; ++bit) {
        // The cell's middle in the picture as got: its rim is smeared by coding and scaling.
        const int dx0 = (bit % 8) * cell, dy0 = (topCells + bit / 8) * cell;
        // Scales the cell's edges to the received picture, in 64 bits so that the product cannot
        // overflow. Drawn at 1280 and received at 640 wide, bit 9 spans 32..64, which becomes
        // 16..32 and, less a quarter on each side, 20..28.
        int x0 = int(int64_t(dx0) * gotWidth / drawnWidth), x1 = int(int64_t(dx0 + cell) * gotWidth / drawnWidth);
        int y0 = int(int64_t(dy0) * gotHeight / drawnHeight), y1 = int(int64_t(dy0 + cell) * gotHeight / drawnHeight);
        const int mx = (x1 - x0) / 4, my = (y1 - y0) / 4;
        x0 += mx;
        x1 -= mx;
        y0 += my;
        y1 -= my;
        x1 = std::min(x1, gotWidth);
        y1 = std::min(y1, gotHeight);
        // Scaled down so far that no sample is left to judge the cell by.
        if (x1 <= x0 || y1 <= y0)
            return -1;
        long sum = 0;
        for (int row = y0; row < y1; ++row)
            for (int col = x0; col < x1; ++col)
                sum += luma[size_t(row) * size_t(gotWidth) + size_t(col)];
        const long mean = sum / (long(x1 - x0) * long(y1 - y0));
        // Between the limits a cell is neither dark nor light; guessing would give a wrong number
        // that looks valid.
        if (mean > 80 && mean < 176)
            return -1;
        if (mean >= 176)
            number |= 1 << bit;
    }
    return number;
}
} // namespace

int ReadCameraClipStamp(const uint8_t* luma, int gotWidth, int gotHeight, int drawnWidth, int drawnHeight)
{
    return ReadCells(luma, gotWidth, gotHeight, drawnWidth, drawnHeight, 0);
}

int ReadCameraClipTime(const uint8_t* luma, int gotWidth, int gotHeight, int drawnWidth, int drawnHeight)
{
    // Skips the number's two rows, matching the offset of 2 cells used when the time is stamped.
    return ReadCells(luma, gotWidth, gotHeight, drawnWidth, drawnHeight, 2);
}

} // namespace kortc
