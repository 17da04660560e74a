/*
 * Checks the table of common pictures, its registration with a graphics context, and the picture
 * and text animations. The fixture writes small PNG files to the very paths the table names, so
 * registration finds real files of known size. The shape test reads those sizes back through the
 * handles of a rectangle. The animation test needs no files and steps its timers with a clock
 * moved by hand.
 */
#include "contextfixture.h"
#include "modelfixture.h"

#include "model/boundshapes.h"
#include "model/imageindex.h"

#include <Common/path.h>
#include <platform/text.h>
#include <testsupport/temphome.h>

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// The common pictures as small PNG files under a private program folder.
class AliasImageTest : public ContextFixture {
protected:
    // The program folder has to be set before the table is asked for its paths, because the
    // pictures are written wherever the table points.
    void SetUp() override
    {
        // The resources sit beside the program folder: both inside a private folder.
        Util::Path::SetExeFolder(CStringW(platform::Utf8ToWide(dir.file("bin")).c_str()));
        ContextFixture::SetUp();
        for (const auto& entry : CImageIndexBase::CommonAliasImages()) {
            const QString path = QString::fromStdWString(entry.second);
            QDir().mkpath(QFileInfo(path).absolutePath());
            // Id 10 gets a width of 20 and the others 12, so reading 20 back under id 10 shows
            // that the id is tied to its own file.
            QImage image(entry.first == 10 ? 20 : 12, 12, QImage::Format_ARGB32);
            image.fill(Qt::red);
            ASSERT_TRUE(image.save(path, "PNG"));
        }
    }
    void TearDown() override
    {
        // The folder setting outlives the fixture. It is replaced here, while dir still exists, so
        // that it does not go on pointing into this test's folder.
        ContextFixture::TearDown();
        Util::Path::SetExeFolder(CStringW());
    }
    km::test::TempDir dir;
};

} // namespace

TEST_F(AliasImageTest, TheTableIsRegisteredOncePerThreadUntilAnElementGoes)
{
    const auto table = CImageIndexBase::CommonAliasImages();
    // A search backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(table.at(10).rfind(platform::Utf8ToWide(dir.path()), 0), 0u) << "a private folder";
    EXPECT_EQ(table.size(), 76u);
    EXPECT_NE(table.at(135).find(L"/loading/loading_26.png"), std::wstring::npos);
    EXPECT_NE(table.at(61).find(L"/skp_moive_player/caption_audio.png"), std::wstring::npos);
    EXPECT_EQ(table.count(11), 0u);

    // The flag belongs to a thread, so a new thread starts without earlier registrations. It needs
    // its own current context before the first element is made, and joining at once keeps the
    // captured locals alive.
    std::thread([&] {
        SetCurGraphContext(context.get());
        {
            CImageIndexBase first;
            EXPECT_TRUE(CImageIndexBase::IsCommonAliasImageInit());
            uint32_t w = 0, h = 0;
            EXPECT_GE(context->GetImageMeta(10, w, h), 0);
            EXPECT_EQ(w, 20u) << "the remove icon under its id";
            EXPECT_GE(context->GetImageMeta(145, w, h), 0);
            CImageIndexBase second;
            EXPECT_TRUE(CImageIndexBase::IsCommonAliasImageInit());
        }
        EXPECT_FALSE(CImageIndexBase::IsCommonAliasImageInit()) << "any element going clears the flag";
        SetCurGraphContext(nullptr);
    }).join();
}

TEST_F(AliasImageTest, ShapesGetHandlesOfThePictureSize)
{
    CImageIndexBase::InitCommonAliasImage(); // whatever this thread registered before
    CRectangleDiagram rect(wid_t{0, 0}, IntermediateObjectID(1, 1), nullptr);
    IntermediateObjectDiagram record(IntermediateObjectID(1, 1));
    record.end_tick = 1;
    record.xy = PointOpt(P(100, 100));
    record.wh = SizeOpt(L(100), L(50), 0);
    record.pixel_width = PixelRational(2, 0);
    rect.SetAttr(record, 2);
    ASSERT_EQ(rect.GetHandles().size(), 4u);
    const Rect3D& lt = rect.GetHandles().at(14);
    // 12 is the width of the PNG from SetUp, so the handle takes its size from the picture.
    EXPECT_NEAR(lt.right - lt.left, L(12), L(0.01f));
    // A click on the left-top handle just outside the corner.
    ElemActiveDesc desc;
    const Point3D centre((lt.left + lt.right) / 2, (lt.top + lt.bottom) / 2, 0);
    ASSERT_TRUE(rect.HitTest(1, centre, desc));
    EXPECT_EQ(desc.state, DHS_LEFT_TOP);
    const Rect3D& rb = rect.GetHandles().at(16);
    ASSERT_TRUE(rect.HitTest(1, Point3D((rb.left + rb.right) / 2, (rb.top + rb.bottom) / 2, 0), desc));
    EXPECT_EQ(desc.state, DHS_RIGHT_BOTTOM);
}

TEST(Animations, FramesCycleAndTextWraps)
{
    AsSketchpadThread([] {
        // The end is exclusive: 110 to 135 are 26 frames. The loop reads before it advances the
        // clock, so frames[25] is the last one and frames[26] the first again.
        CImageAnimation loading(50, 110, 136);
        loading.SetRunning(1);
        std::vector<uint32_t> frames;
        for (int i = 0; i < 27; ++i) {
            frames.push_back(loading.CurrentImage());
            Clock().advance(50);
            // One period passes on the fake clock and the due timers are run by hand, so each pass
            // steps one frame without waiting.
            ThreadPoolV4::DispatchInternal(nullptr);
        }
        EXPECT_EQ(frames.front(), 110u);
        EXPECT_EQ(frames[25], 135u);
        EXPECT_EQ(frames[26], 110u) << "after the last frame the first again";
        loading.SetRunning(0);
        loading.SetRunning(1);
        EXPECT_EQ(loading.CurrentImage(), 110u) << "a restart begins at the first frame";

        CTextAnimation title(500);
        EXPECT_EQ(title.VisibleText(L"abc"), L"abc");
        title.SetRunning(1);
        std::vector<std::wstring> shown;
        for (int i = 0; i < 8; ++i) {
            // Only the first three characters are compared. For abc the cycle has 3 + 4 = 7 ticks:
            // the text slides left, is blank at tick 3 and is whole again at tick 7.
            shown.push_back(title.VisibleText(L"abc").substr(0, 3));
            Clock().advance(500);
            ThreadPoolV4::DispatchInternal(nullptr);
        }
        EXPECT_EQ(shown[1], L"bc ");
        EXPECT_EQ(shown[3], L"   ");
        EXPECT_EQ(shown[7], L"abc") << "back after n + 4 ticks";
        title.SetRunning(0);
        EXPECT_EQ(title.VisibleText(L"abc"), L"abc");
    });
}
