// Every drawing operation against golden pictures: the 2× back buffer and
// the 1× picture presented to the window. Remake with KM_REMAKE_GOLDENS=1
// (see the README) and check the new pictures by eye.
#include "contextfixture.h"
#include "golden.h"
#include "graphics/geometryfuncs.h"

#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr uint32_t kPage = 0xFFFFFFFFu;
constexpr uint32_t kAround = 0xF7F7F7FFu;

class DrawGolden : public ContextFixture {
protected:
    void Check(const std::string& name)
    {
        ASSERT_EQ(context->RenderSurface(kAround, 1.0f, nullptr), 0);
        EXPECT_TRUE(MatchesGolden(context->BackBufferImage(), name + "_2x"));
        EXPECT_TRUE(MatchesGolden(window->Frame(), name + "_1x"));
    }
    // A picture with a gradient, a diagonal and a dot, so placement and
    // scaling show.
    QString Picture(const QTemporaryDir& dir)
    {
        QImage image(400, 300, QImage::Format_ARGB32);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                image.setPixel(x, y, qRgb(x * 255 / 399, y * 255 / 299, 128));
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 8));
        painter.drawLine(0, 0, 399, 299);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(300, 80), 30, 30);
        painter.end();
        const QString path = dir.filePath("picture.png");
        image.save(path);
        return path;
    }
};

} // namespace

TEST_F(DrawGolden, StrokesAndShapes)
{
    ASSERT_EQ(context->BeginDraw(1, kPage), 0);
    EXPECT_EQ(context->DrawLine(1, P(20, 30), Point3D(), Point3D(L(120), L(10)), 0x0000FFFFu, Px(1)), 0);
    EXPECT_EQ(context->DrawLine(1, P(20, 50), Point3D(), Point3D(L(120), L(10)), 0xFF0000FFu, Px(6)), 0);
    EXPECT_EQ(context->DrawLineDash(1, P(20, 70), Point3D(), Point3D(L(120), 0.0f), 0x008000FFu, Px(3)), 0);
    const Point3D strip[4] = {Point3D(), Point3D(L(30), L(40)), Point3D(L(60), 0.0f), Point3D(L(90), L(40))};
    EXPECT_EQ(context->DrawLineStrip(1, P(170, 20), strip, 4, 0x800080FFu, Px(4), 0), 0);
    EXPECT_EQ(context->DrawLineDashStrip(1, P(170, 70), strip, 4, 0x808000FFu, Px(2)), 0);
    const Rect3D box(P(290, 30).x, P(290, 30).y, P(370, 80).x, P(370, 80).y);
    const auto corners = RectCorners(box);
    EXPECT_EQ(context->DrawLineStrip(1, Point3D(), corners.data(), corners.size(), 0x00A0A0FFu, Px(2), 1), 0);
    const QuadSegment curve[3] = {{Point3D(L(20), L(-40)), Point3D(L(40), 0.0f)},
                                  {Point3D(L(60), L(40)), Point3D(L(80), 0.0f)},
                                  {Point3D(L(100), L(-40)), Point3D(L(120), 0.0f)}};
    EXPECT_EQ(context->DrawQuadraticBeziers(1, P(20, 130), Point3D(), curve, 3, 0xE06000FFu, Px(5)), 0);
    EXPECT_EQ(context->DrawEllipse(1, P(0, 0), P(220, 130), L(40), L(25), 0x2040C0FFu, Px(3)), 0);
    EXPECT_EQ(context->FillRoundRect(1, P(320, 130), Size3D(L(80), L(50)), L(12), 0x000000FFu, Px(2)), 0);
    const Point3D star[5] = {Point3D(0.0f, L(-40)), Point3D(L(24), L(32)), Point3D(L(-38), L(-12)),
                             Point3D(L(38), L(-12)), Point3D(L(-24), L(32))};
    EXPECT_EQ(context->FillPolygon(1, P(70, 230), star, 5, 0xFFC000FFu, nullptr), 0);
    EXPECT_EQ(context->FillRoundRect2(1, P(200, 230), Size3D(L(90), L(40)), 0.5f, L(10), 0x30A030FFu, nullptr), 0);
    RoundClip clip{Rect3D(P(280, 190).x, P(280, 190).y, P(370, 270).x, P(370, 270).y), Size3D(L(20), L(20))};
    EXPECT_EQ(context->FillRoundRect2(1, P(325, 230), Size3D(L(120), L(120)), 0.0f, 0.0f, 0xC03060FFu, &clip), 0);
    ASSERT_EQ(context->EndDraw(1), 0);
    Check("strokes");
}

TEST_F(DrawGolden, ImagesInTheThreeModesAndVideoFrames)
{
    QTemporaryDir dir;
    const std::wstring path = Picture(dir).toStdWString();
    ASSERT_EQ(context->AliasImage(31, path.c_str()), 0);
    ASSERT_EQ(context->BeginDraw(1, kPage), 0);
    const uint32_t modes[3] = {DRAW_MODE_FIT, DRAW_MODE_FILL, DRAW_MODE_STRETCH};
    for (int i = 0; i < 3; ++i) {
        const float x = 20.0f + 125.0f * static_cast<float>(i);
        const Rect3D box(P(x, 20).x, P(x, 20).y, P(x + 100, 120).x, P(x + 100, 120).y);
        EXPECT_EQ(context->DrawLineStrip(1, Point3D(), RectCorners(box).data(), 5, 0x999999FFu, Px(1), 0), 0);
        EXPECT_EQ(context->DrawImage(1, path.c_str(), box, modes[i], nullptr), 0);
    }
    RoundClip round{Rect3D(P(20, 150).x, P(20, 150).y, P(140, 280).x, P(140, 280).y), Size3D(L(25), L(25))};
    EXPECT_EQ(context->DrawImage2(1, 31, round.rect, DRAW_MODE_FILL, &round), 0);
    // A 64 × 48 BGRA video frame: four colour quarters.
    std::vector<uint8_t> frame(64 * 48 * 4);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* px = &frame[(y * 64 + x) * 4];
            px[0] = x < 32 ? 255 : 0;
            px[1] = y < 24 ? 200 : 40;
            px[2] = x >= 32 ? 255 : 0;
            px[3] = 255;
        }
    uint32_t veins = 0;
    ASSERT_EQ(context->AllocVeins(veins, 64, 48), 0);
    ASSERT_EQ(context->FillVeins(veins, frame.data(), 64, 48), 0);
    const Rect3D video(P(170, 150).x, P(170, 150).y, P(370, 280).x, P(370, 280).y);
    EXPECT_EQ(context->DrawVeins(1, veins, video, DRAW_MODE_FIT, nullptr), 0);
    ASSERT_EQ(context->EndDraw(1), 0);
    Check("images");
}

TEST_F(DrawGolden, TextAndLayouts)
{
    ASSERT_TRUE(FontIsInstalled("Arial", "Liberation Sans"));
    ASSERT_TRUE(FontIsInstalled("微软雅黑", "CJK"));
    ASSERT_EQ(context->BeginDraw(1, kPage), 0);
    struct Case {
        const wchar_t* text;
        uint32_t flags;
        float x, y, w, h, size;
    } cases[] = {
        {L"Left top", 0, 10, 10, 180, 40, 18},
        {L"Centred 居中", TEXT_ALIGN_CENTER | TEXT_VALIGN_CENTER, 200, 10, 190, 40, 18},
        {L"Bottom right", TEXT_ALIGN_RIGHT | TEXT_VALIGN_BOTTOM, 10, 60, 180, 50, 16},
        {L"An overflowing line of text cut with an ellipsis", TEXT_ELLIPSIS, 200, 60, 190, 30, 16},
        {L"Two\nlines", 0, 10, 120, 180, 70, 24},
    };
    for (const auto& c : cases) {
        const Rect3D box(P(c.x, c.y).x, P(c.x, c.y).y, P(c.x + c.w, c.y + c.h).x, P(c.x + c.w, c.y + c.h).y);
        EXPECT_EQ(context->DrawLineStrip(1, Point3D(), RectCorners(box).data(), 5, 0xCCCCCCFFu, Px(1), 0), 0);
        EXPECT_EQ(context->DrawText(1, c.text, c.flags, nullptr, Px(c.size), 0x202020FFu, box, nullptr), 0);
    }
    TextLayoutHandle layout;
    ASSERT_EQ(context->TextLayout_Alloc(L"白板 layout\nsecond line", Size3D(L(180), L(80)), nullptr, nullptr,
                                        Px(20), layout),
              0);
    EXPECT_EQ(context->TextLayout_Draw(layout, 1, P(200, 120), 0x1060C0FFu, nullptr), 0);
    RoundClip clip{Rect3D(P(200, 220).x, P(200, 220).y, P(300, 290).x, P(300, 290).y), Size3D(L(15), L(15))};
    EXPECT_EQ(context->DrawText(1, L"Clipped text inside a rounded box", TEXT_VALIGN_CENTER, nullptr, Px(22),
                                0xA02020FFu, clip.rect, &clip),
              0);
    ASSERT_EQ(context->EndDraw(1), 0);
    Check("text");
}

TEST_F(DrawGolden, LinePadOverThePage)
{
    ASSERT_EQ(context->BeginDraw(1, kPage), 0);
    const Point3D square[5] = {P(40, 40), P(360, 40), P(360, 260), P(40, 260), P(40, 40)};
    EXPECT_EQ(context->DrawLineStrip(1, Point3D(), square, 5, 0x4080FFFFu, Px(10), 0), 0);
    ASSERT_EQ(context->BeginLinePad(), 0);
    QuadSegment segments[12];
    for (int i = 0; i < 12; ++i) {
        const float x = L(25.0f * static_cast<float>(i + 1));
        segments[i] = QuadSegment{Point3D(x - L(12), L(i % 2 ? 40.0f : -40.0f)), Point3D(x, 0.0f)};
    }
    EXPECT_EQ(context->DrawQuadraticBeziers(1, P(50, 150), Point3D(), segments, 12, 0xFF000080u, Px(12)), 0);
    ASSERT_EQ(context->EndLinePad(), 0);
    ASSERT_EQ(context->EndDraw(1), 0);
    Check("linepad");
}
