#include "platform/x11grab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <unistd.h>

#include "testwindows.h"

using namespace platform::x11;

namespace {

using km::test::PixelAt;

Image Solid(int width, int height, uint32_t bgra)
{
    Image image;
    image.width = width;
    image.height = height;
    image.bgra.resize(size_t(width) * size_t(height) * 4);
    FillRect(image, 0, 0, width, height, bgra);
    return image;
}

class Desk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.ok()) << "the tests run under Xvfb";
        std::string error;
        grabber = Grabber::Open(nullptr, &error);
        ASSERT_TRUE(grabber) << error;
    }
    xcb_window_t Make(int x, int y, int w, int h, uint32_t rgb, const std::string& title, bool utf8 = true,
                      bool map = true, uint32_t pid = 0)
    {
        return windows.Make(x, y, w, h, rgb, title, utf8, map, pid);
    }
    bool Shows(int x, int y, uint32_t argb) { return km::test::DesktopShows(*grabber, x, y, argb); }

    km::test::TestWindows windows;
    std::unique_ptr<Grabber> grabber;
};

} // namespace

TEST(X11Grab, NoServerIsAnErrorWithItsReason)
{
    std::string error;
    EXPECT_FALSE(Grabber::Open(":4711", &error));
    EXPECT_NE(error.find(":4711"), std::string::npos) << error;
}

TEST_F(Desk, TheScreensCoverTheDesktopPrimaryFirst)
{
    const std::vector<ScreenArea> screens = grabber->Screens();
    ASSERT_FALSE(screens.empty());
    EXPECT_TRUE(screens.front().primary);
    EXPECT_EQ(1, std::count_if(screens.begin(), screens.end(), [](const ScreenArea& s) { return s.primary; }));
    EXPECT_EQ(0, screens.front().x);
    EXPECT_EQ(0, screens.front().y);
    EXPECT_EQ(windows.screenWidth(), screens.front().width);
    EXPECT_EQ(windows.screenHeight(), screens.front().height);
    EXPECT_FALSE(screens.front().name.empty());
}

TEST_F(Desk, WindowsWithTitlesTopmostFirst)
{
    const xcb_window_t low = Make(10, 10, 100, 80, 0xff0000, "会议 notes ü", true, true, 4242);
    const xcb_window_t high = Make(50, 50, 100, 80, 0x00ff00, std::string("caf\xe9"), false);
    Make(300, 300, 50, 50, 0x0000ff, "hidden", true, false); // never mapped
    Make(400, 300, 50, 50, 0x0000ff, "");                   // no title
    Make(500, 300, 50, 50, 0x0000ff, "own", true, true, uint32_t(getpid())); // the caller's own
    const std::vector<WindowInfo> list = grabber->Windows();
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(high, list[0].window);
    EXPECT_EQ("caf\xc3\xa9", list[0].title); // Latin-1 WM_NAME read as UTF-8
    EXPECT_EQ(0, list[0].pid);
    EXPECT_EQ(low, list[1].window);
    EXPECT_EQ("会议 notes ü", list[1].title);
    EXPECT_EQ("DeskApp", list[1].className);
    EXPECT_EQ(4242, list[1].pid);

    int x, y, w, h;
    ASSERT_TRUE(grabber->WindowArea(low, x, y, w, h));
    EXPECT_EQ(10, x);
    EXPECT_EQ(10, y);
    EXPECT_EQ(100, w);
    EXPECT_EQ(80, h);
    EXPECT_FALSE(grabber->WindowArea(0x7ffffff0, x, y, w, h));
}

// An area shows what the desktop shows; a window shows its own content, the
// window over it left out (the X server keeps it off screen), and what it
// shows now after it changed while covered.
TEST_F(Desk, GrabsWhatTheDesktopAndAWindowShow)
{
    const xcb_window_t red = Make(100, 100, 200, 100, 0xff0000, "red");
    Make(250, 150, 100, 100, 0x0000ff, "blue over red");
    ASSERT_TRUE(Shows(260, 160, 0xff0000ffu));
    Image area;
    ASSERT_TRUE(grabber->GrabArea(100, 100, 200, 100, area));
    EXPECT_EQ(0xffff0000u, PixelAt(area, 0, 0)); // BGRA bytes 00 00 ff ff: red
    EXPECT_EQ(0xff0000ffu, PixelAt(area, 150, 50)); // the blue window lies over it
    ASSERT_TRUE(grabber->HasOwnWindowContent()) << "Xvfb offers Composite";
    Image image;
    // The first grab, while the window's own content is being made, is the desktop's.
    ASSERT_TRUE(grabber->GrabWindow(red, image));
    EXPECT_EQ(0xff0000ffu, PixelAt(image, 150, 50));
    ASSERT_TRUE(grabber->GrabWindow(red, image));
    ASSERT_EQ(200, image.width);
    ASSERT_EQ(100, image.height);
    for (const auto& [x, y] : {std::pair{0, 0}, {149, 99}, {150, 50}, {199, 99}})
        EXPECT_EQ(0xffff0000u, PixelAt(image, x, y)) << x << "," << y;
    // Painted green while covered: the covered part is green too.
    const uint32_t green = 0x00ff00;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_change_window_attributes(c, red, XCB_CW_BACK_PIXEL, &green);
    xcb_clear_area(c, 0, red, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip
    xcb_disconnect(c);
    ASSERT_TRUE(grabber->GrabWindow(red, image));
    EXPECT_EQ(0xff00ff00u, PixelAt(image, 10, 10));
    EXPECT_EQ(0xff00ff00u, PixelAt(image, 180, 80));
    EXPECT_TRUE(Shows(260, 160, 0xff0000ffu)) << "the desktop still shows the blue window on top";
    EXPECT_FALSE(grabber->GrabWindow(0x7ffffff0, image));
}

// A layer of ink over a window, with another window over the layer: the
// picture left without the layer shows the window beneath where the ink
// lies (opaque or half clear) and the window over it where that lies; the
// screen still shows the ink.
TEST_F(Desk, ALayerLeftOutShowsWhatLiesBeneathAndOverIt)
{
    Make(100, 100, 300, 200, 0xff0000, "red beneath");
    const xcb_window_t layer = windows.MakeTranslucent(150, 120, 200, 160);
    ASSERT_NE(layer, 0u) << "Xvfb offers a depth-32 visual";
    Make(205, 175, 10, 10, 0xffffff, "white over");
    // Premultiplied: opaque blue at layer (50, 50), half green at (100, 50).
    const auto ink = [&] {
        Image blue = Solid(20, 20, 0xff0000ffu), green = Solid(20, 20, 0x80008000u);
        return grabber->DrawPicture(layer, 50, 50, blue) && grabber->DrawPicture(layer, 100, 50, green);
    };
    ASSERT_TRUE(ink());
    ASSERT_TRUE(Shows(201, 171, 0xff0000ffu)) << "the screen shows the ink";
    Image shot;
    bool clean = false;
    for (int look = 0; look < 50 && !clean; ++look) {
        // The first looks start each window's own content; the layer's is
        // drawn again into it, as its program does when asked.
        ASSERT_TRUE(grabber->GrabAreaLeavingOut(100, 100, 300, 200, {layer}, shot));
        ASSERT_TRUE(ink());
        windows.Sync();
        clean = PixelAt(shot, 101, 71) == 0xffff0000u && PixelAt(shot, 160, 80) == 0xffff0000u;
    }
    ASSERT_TRUE(clean) << std::hex << PixelAt(shot, 101, 71) << " " << PixelAt(shot, 160, 80);
    ASSERT_EQ(300, shot.width);
    ASSERT_EQ(200, shot.height);
    for (const auto& [x, y] : {std::pair{119, 89}, {100, 70}, {169, 89}, {0, 0}, {299, 199}, {160, 100}})
        EXPECT_EQ(0xffff0000u, PixelAt(shot, x, y)) << x << "," << y;
    EXPECT_EQ(0xffffffffu, PixelAt(shot, 107, 77)) << "the window over the layer stays";
    EXPECT_TRUE(Shows(201, 171, 0xff0000ffu)) << "the screen still shows the ink";
    // With nothing to leave out it is the screen's picture.
    Image plain, same;
    ASSERT_TRUE(grabber->GrabArea(100, 100, 300, 200, plain));
    ASSERT_TRUE(grabber->GrabAreaLeavingOut(100, 100, 300, 200, {}, same));
    EXPECT_EQ(plain.bgra, same.bgra);
    windows.Destroy(layer);
}

// A window left out over the bare desktop shows the desktop's background
// there, whether its setter named a small tile the root repeats or a
// picture of the whole screen: both show the same pattern.
TEST_F(Desk, AWindowLeftOutShowsTheDesktopBackgroundBeneath)
{
    // Four colours in squares of 4 pixels, repeating every 8.
    const auto pattern = [](int x, int y) -> uint32_t {
        static const uint32_t colours[] = {0x808080, 0x20c040, 0xc02040, 0x3050e0};
        return colours[((x % 8) < 4 ? 0 : 1) + ((y % 8) < 4 ? 0 : 2)];
    };
    struct Case {
        const char* name;
        bool wholeScreen;
    };
    for (const Case& k : {Case{"a tile of 8x8", false}, Case{"a picture of the screen", true}}) {
        SCOPED_TRACE(k.name);
        km::test::TestWindows desk;
        ASSERT_TRUE(desk.ok());
        const int w = k.wholeScreen ? desk.screenWidth() : 8, h = k.wholeScreen ? desk.screenHeight() : 8;
        std::vector<uint32_t> picture(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture[size_t(y) * size_t(w) + size_t(x)] = pattern(x, y);
        ASSERT_TRUE(desk.SetRootPicture(picture, w, h));
        ASSERT_TRUE(Shows(301, 205, 0xff000000u | pattern(301, 205))) << "the root shows its background";
        // Not on the tile's grid, so the left-out part starts mid-square.
        const xcb_window_t gone = desk.Make(203, 157, 61, 37, 0xffffff, "left out");
        ASSERT_TRUE(Shows(210, 160, 0xffffffffu));
        Image shot;
        ASSERT_TRUE(grabber->GrabAreaLeavingOut(190, 150, 100, 60, {gone}, shot));
        ASSERT_EQ(100, shot.width);
        ASSERT_EQ(60, shot.height);
        int wrong = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const uint32_t want = 0xff000000u | pattern(190 + x, 150 + y);
                if (PixelAt(shot, x, y) != want && wrong++ < 3)
                    ADD_FAILURE() << "at " << 190 + x << "," << 150 + y << std::hex << ": " << PixelAt(shot, x, y)
                                  << " for " << want;
            }
        EXPECT_EQ(0, wrong) << "pixels that do not show the background";
        EXPECT_TRUE(Shows(210, 160, 0xffffffffu)) << "the screen still shows the window";
    }
}

TEST_F(Desk, AreasAreClippedToTheDesktop)
{
    const int W = windows.screenWidth(), H = windows.screenHeight();
    struct Case {
        int x, y, w, h;
        bool ok;
        int outW, outH;
    } cases[] = {
        {W - 20, H - 10, 100, 100, true, 20, 10},
        {-5, -7, 10, 10, true, 5, 3},
        {0, 0, W, H, true, W, H},
        {W, 0, 10, 10, false, 0, 0},
        {-10, 0, 10, 10, false, 0, 0},
        {5, 5, 0, 10, false, 0, 0},
    };
    for (const Case& c : cases) {
        Image image;
        EXPECT_EQ(c.ok, grabber->GrabArea(c.x, c.y, c.w, c.h, image)) << c.x << "," << c.y;
        if (c.ok) {
            EXPECT_EQ(c.outW, image.width);
            EXPECT_EQ(c.outH, image.height);
            EXPECT_EQ(size_t(c.outW) * size_t(c.outH) * 4, image.bgra.size());
        }
    }
}

TEST_F(Desk, PicturesAreDrawnIntoAWindow)
{
    const xcb_window_t target = Make(500, 400, 300, 200, 0x000000, "target");
    ASSERT_TRUE(Shows(510, 410, 0xff000000u));
    Image picture = Solid(40, 30, 0xff00ff00u);
    FillRect(picture, 20, 0, 20, 30, 0xffffffffu);
    ASSERT_TRUE(grabber->DrawPicture(target, 10, 20, picture));
    ASSERT_TRUE(Shows(510, 420, 0xff00ff00u));
    Image shown;
    ASSERT_TRUE(grabber->GrabArea(510, 420, 40, 30, shown));
    EXPECT_EQ(picture.bgra, shown.bgra);
    Image edge;
    ASSERT_TRUE(grabber->GrabArea(509, 419, 1, 1, edge));
    EXPECT_EQ(0xff000000u, PixelAt(edge, 0, 0)); // nothing outside the picture
    EXPECT_FALSE(grabber->DrawPicture(0x7ffffff0, 0, 0, picture));
    EXPECT_FALSE(grabber->DrawPicture(target, 0, 0, Image{}));
}

TEST_F(Desk, ThePointerIsReadWhereItIs)
{
    CursorImage first, second;
    windows.WarpPointer(200, 150);
    ASSERT_TRUE(grabber->Cursor(first));
    ASSERT_GT(first.width, 0);
    ASSERT_EQ(first.argb.size(), size_t(first.width) * size_t(first.height));
    EXPECT_TRUE(std::any_of(first.argb.begin(), first.argb.end(), [](uint32_t p) { return (p >> 24) != 0; }))
        << "the pointer shows something";
    EXPECT_TRUE(first.x <= 200 && 200 < first.x + first.width && first.y <= 150 && 150 < first.y + first.height);
    windows.WarpPointer(420, 260);
    ASSERT_TRUE(grabber->Cursor(second));
    EXPECT_EQ(second.x - first.x, 220);
    EXPECT_EQ(second.y - first.y, 110);
}

TEST(X11Pictures, ThePointerIsBlendedOverThePictureAndClipped)
{
    // 2 x 2 pointer: opaque red, half-transparent white (premultiplied),
    // fully transparent, opaque blue.
    CursorImage cursor;
    cursor.width = 2;
    cursor.height = 2;
    cursor.argb = {0xffff0000u, 0x80808080u, 0x00000000u, 0xff0000ffu};
    struct Case {
        int cursorX, cursorY; // on the desktop; the picture starts at (10, 20)
        int px, py;           // picture pixel checked
        uint32_t expect;      // 0xAARRGGBB
    };
    const Case cases[] = {
        {10, 20, 0, 0, 0xffff0000u},  // opaque: replaces
        {10, 20, 1, 0, 0xff808080u},  // 0x80 over black: 0x80 + 0 * 127/255
        {10, 20, 0, 1, 0xff000000u},  // transparent: background kept
        {10, 20, 1, 1, 0xff0000ffu},
        {9, 19, 0, 0, 0xff0000ffu},   // hanging over the top-left corner: only its last pixel lands
        {13, 20, 3, 0, 0xffff0000u},  // over the right edge: the first column lands
        {14, 20, 3, 0, 0xff000000u},  // wholly off the picture
    };
    for (const Case& c : cases) {
        Image image = Solid(4, 3, 0xff000000u);
        cursor.x = c.cursorX;
        cursor.y = c.cursorY;
        DrawCursor(image, 10, 20, cursor);
        EXPECT_EQ(PixelAt(image, c.px, c.py), c.expect) << c.cursorX << "," << c.cursorY << " -> " << c.px << "," << c.py;
    }
    Image grey = Solid(1, 1, 0xff404040u);
    cursor.x = 0;
    cursor.y = 0;
    cursor.width = 1;
    cursor.height = 1;
    cursor.argb = {0x80800000u}; // half-transparent red, premultiplied
    DrawCursor(grey, 0, 0, cursor);
    EXPECT_EQ(PixelAt(grey, 0, 0), 0xffa02020u) << "0x80 + 0x40 * 127/255 and 0x40 * 127/255";
}

TEST(X11Pictures, FitSizeKeepsTheProportion)
{
    struct Case {
        int w, h, maxW, maxH, outW, outH;
    } cases[] = {
        {1920, 1080, 320, 180, 320, 180}, {1080, 1920, 320, 180, 101, 180}, {1000, 100, 320, 180, 320, 32},
        {100, 100, 320, 180, 180, 180},   {5000, 1, 320, 180, 320, 1},      {0, 100, 320, 180, 0, 0},
    };
    for (const Case& c : cases) {
        int w, h;
        FitSize(c.w, c.h, c.maxW, c.maxH, w, h);
        EXPECT_EQ(c.outW, w) << c.w << "x" << c.h;
        EXPECT_EQ(c.outH, h) << c.w << "x" << c.h;
    }
}

TEST(X11Pictures, ScalingAveragesTheArea)
{
    Image in = Solid(4, 2, 0xff000000u);
    FillRect(in, 0, 0, 1, 1, 0xffffffffu); // one white pixel of the left 2x2 block
    Image out;
    ScaleImage(in, 2, 1, out);
    ASSERT_EQ(8u, out.bgra.size());
    EXPECT_EQ(64, out.bgra[0]); // 255 / 4, rounded
    EXPECT_EQ(0, out.bgra[4]);
    Image up;
    ScaleImage(Solid(1, 1, 0xff112233u), 3, 2, up);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(0xff112233u, PixelAt(up, x, y));
}

TEST(X11Pictures, I420OfKnownColours)
{
    struct Case {
        uint32_t bgra;
        int y, u, v;
    } cases[] = {
        // BT.709, limited range: the values of the tiles' matrix.
        {0xffffffffu, 235, 128, 128},
        {0xff000000u, 16, 128, 128},
        {0xffff0000u, 63, 102, 240},
        {0xff00ff00u, 173, 42, 26},
        {0xff0000ffu, 32, 240, 118},
        {0xff00c800u, 139, 60, 48}, // the green (0,200,0) of a shared slide
        {0xff808080u, 126, 128, 128},
    };
    for (const Case& c : cases) {
        std::vector<char> out;
        int w, h;
        ImageToI420(Solid(5, 3, c.bgra), out, w, h); // odd sizes lose a column and a row
        ASSERT_EQ(4, w);
        ASSERT_EQ(2, h);
        ASSERT_EQ(12u, out.size());
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(c.y, uint8_t(out[size_t(i)])) << std::hex << c.bgra;
        EXPECT_EQ(c.u, uint8_t(out[8])) << std::hex << c.bgra;
        EXPECT_EQ(c.v, uint8_t(out[10])) << std::hex << c.bgra;
    }
}

TEST(X11Pictures, BmpFilesAreBottomUpWithPaddedRows)
{
    Image in = Solid(3, 2, 0xff000000u);
    FillRect(in, 0, 0, 1, 1, 0xff0000ffu); // top-left: blue (B=ff)
    FillRect(in, 2, 1, 1, 1, 0xffff0000u); // bottom-right: red
    const std::vector<uint8_t> bmp = EncodeBmp(in);
    ASSERT_EQ(54u + 2 * 12, bmp.size()); // 3 * 3 bytes padded to 12
    auto u32 = [&bmp](size_t at) { return uint32_t(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | uint32_t(bmp[at + 3]) << 24); };
    EXPECT_EQ('B', bmp[0]);
    EXPECT_EQ('M', bmp[1]);
    EXPECT_EQ(bmp.size(), u32(2));
    EXPECT_EQ(54u, u32(10));
    EXPECT_EQ(3u, u32(18));
    EXPECT_EQ(2u, u32(22));
    EXPECT_EQ(24, bmp[28]);
    // The first stored row is the picture's bottom row.
    EXPECT_EQ(0xff, bmp[54 + 6 + 2]); // bottom-right red: B G R = 00 00 ff
    EXPECT_EQ(0x00, bmp[54 + 6 + 0]);
    EXPECT_EQ(0xff, bmp[54 + 12 + 0]); // top-left blue
    EXPECT_EQ(0x00, bmp[54 + 12 + 2]);
}
