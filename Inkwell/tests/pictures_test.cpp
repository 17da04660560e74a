/*
 * Checks how placed pictures and the board's background get their rectangle and what they send
 * when it changes. Most tests let Placed write a picture file and apply a record that names it,
 * then drive the element by drag, wheel, record or move. They compare the raw rectangle before and
 * after, call FlushActions and read the last action that reached the recording worker. The
 * background test works from two files instead, a thumbnail that exists from the start and a
 * picture that appears later.
 */
#include "boardfixture.h"

#include "graphics/geometryfuncs.h"
#include "model/pictures.h"
#include "model/urlcache.h"

#include <Common/path.h>
#include <Common/overrides.h>
#include <platform/text.h>
#include <testsupport/temphome.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using namespace modeltest;

namespace {

void WritePicture(const std::wstring& path, int w, int h)
{
    const QString file = QString::fromStdWString(path);
    // Saving an image does not create missing folders, so the whole path is made first.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // A fatal assertion in a helper leaves just the helper: the test is marked as failed, but its
    // caller runs on.
    ASSERT_TRUE(image.save(file, "PNG"));
}

class PictureTest : public BoardFixture {
protected:
    void SetUp() override
    {
        // Picture files live under the program folder: a private one per test.
        Util::Path::OverrideModuleFolder(platform::Utf8ToWide(program.path()));
        BoardFixture::SetUp();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, so the base is torn down while the private folder is still in
        // place.
        BoardFixture::TearDown();
        Util::Path::OverrideModuleFolder(L"");
    }
    // A picture of 800 × 600 pixels placed from a record with only its URL.
    std::unique_ptr<CScaleImage> Placed(int32_t eot)
    {
        const char* url = "https://example.invalid/pics/photo.png";
        // The file has to lie where the model maps the URL before SetAttr runs. The reserved
        // .invalid domain does not resolve, so the picture can come from this file alone.
        WritePicture(LocalPictureFilePath(platform::Utf8ToWide(url)), 800, 600);
        auto image = std::make_unique<CScaleImage>(wid_t{1, 1}, IntermediateObjectID(100, 1), nullptr);
        IntermediateObjectImage record(IntermediateObjectID(100, 1));
        // Tick 10 is the mark later records and moves are measured against: RecordsAndMovesByTick
        // sends another record with 10 and a move with 20.
        record.begin_tick = record.end_tick = 10;
        record.url = url;
        image->SetAttr(record, eot);
        return image;
    }
    const IntermediateActionImage& Last() const { return BoardFixture::Last<IntermediateActionImage>(); }

    km::test::TempHome home;
    km::test::TempDir program;
};

} // namespace

TEST_F(PictureTest, AUrlOnlyRecordPlacesThePictureInTheView)
{
    auto image = Placed(1);
    // A search that may match at position 0 only, which makes it a test for the path's beginning.
    EXPECT_EQ(image->GetFilePath().rfind(platform::Utf8ToWide(program.path()), 0), 0u) << "a private folder";
    ASSERT_TRUE(image->IsValidPos());
    ASSERT_TRUE(image->IsValidImageSize());
    const Rect3D& r = image->GetRawRect();
    Rect3D visible = context->GetClipRect();
    // The picture is centred in what the clip and axis rectangle 1 have in common, not in the clip
    // alone, so the expected centre is taken from the intersection.
    Intersect(visible, context->GetAxisRect(1));
    EXPECT_NEAR((r.left + r.right) / 2, (visible.left + visible.right) / 2, 1e-5f);
    EXPECT_NEAR((r.top + r.bottom) / 2, (visible.top + visible.bottom) / 2, 1e-5f);
    EXPECT_NEAR(r.Width() / r.Height(), 4.0f / 3.0f, 1e-4f);
    EXPECT_LE(r.Width(), visible.Width() + 1e-5f) << "shrunk to fit";
    image->FlushActions();
    ASSERT_EQ(work.calls.size(), 1u);
    EXPECT_FLOAT_EQ(Last().xy.x, r.left);
    EXPECT_FLOAT_EQ(Last().wh.width, r.Width());
    EXPECT_EQ(Last().url, "https://example.invalid/pics/photo.png");

    const std::wstring other_case = [&] {
        std::wstring p = image->GetFilePath();
        for (auto& c : p)
            c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
        return p;
    }();
    EXPECT_TRUE(image->UpdateFileState(other_case.c_str(), 0)) << "paths compare without case";
    EXPECT_FALSE(image->UpdateFileState(L"/elsewhere.png", 0));
}

TEST_F(PictureTest, ResizeKeepsTheRatioAndFollowsTheDiagonal)
{
    auto image = Placed(2);
    const Rect3D before = image->GetRawRect();
    const float u = L(1);
    // A drag counts only along the diagonal of the dragged corner, which shows in the signs of dx
    // and dy: part 12 takes equal signs and part 13 opposite ones, while part 10 refuses opposite
    // signs and part 11 equal ones.
    const struct {
        int32_t part;
        float dx, dy;
        bool changes;
    } cases[] = {
        {10, 10 * u, -5 * u, false}, // left-top against its diagonal
        {10, 10 * u, 0, false},      // a zero component
        {11, 10 * u, 5 * u, false},
        {12, 8 * u, 2 * u, true},
        {13, -8 * u, 2 * u, true},
    };
    for (const auto& c : cases) {
        // A copy, so the drag cannot alter the values compared with below.
        const Rect3D old = image->GetRawRect();
        EXPECT_EQ(image->MouseMove_Focus(1, Point3D(), c.part, Size3D(c.dx, c.dy, 0)), c.changes) << c.part;
        const Rect3D now = image->GetRawRect();
        if (!c.changes) {
            EXPECT_FLOAT_EQ(now.left, old.left);
            EXPECT_FLOAT_EQ(now.right, old.right);
        } else {
            const float dw = std::fabs(now.Width() - old.Width()), dh = std::fabs(now.Height() - old.Height());
            EXPECT_NEAR(dw / dh, 4.0f / 3.0f, 1e-3f) << "the step has the picture's proportions";
            // The larger component sets the step and the other side follows from the ratio. For a
            // drag of 8u by 2u the width changes by 8u and the height by 6u, not by 2u.
            EXPECT_NEAR(std::max(dw, dh), std::max(std::fabs(c.dx), std::fabs(c.dy)), 1e-5f);
        }
    }
    // Both components are negative, so the drag does run along part 12's diagonal; it is the
    // resulting size that is refused.
    EXPECT_FALSE(image->MouseMove_Focus(1, Point3D(), 12, Size3D(-before.Width() * 3, -before.Height() * 3, 0)))
        << "no resize below zero width";
    image->FlushActions();
    // A drag is sent with is_move and state 1, whereas the wheel test below expects state 2
    // without is_move.
    EXPECT_TRUE(Last().is_move);
    EXPECT_EQ(Last().state, 1u);
}

TEST_F(PictureTest, TheWheelGrowsAboutTheCentre)
{
    auto image = Placed(2);
    const Rect3D before = image->GetRawRect();
    image->MouseWheel(120);
    const Rect3D after = image->GetRawRect();
    const float dw = after.Width() - before.Width(), dh = after.Height() - before.Height();
    EXPECT_GT(dw, 0);
    EXPECT_NEAR(dw / dh, 4.0f / 3.0f, 1e-3f);
    // The sum of both edges is twice the centre, so an equal sum means the picture grew by the
    // same amount on either side.
    EXPECT_NEAR(after.left + after.right, before.left + before.right, 1e-5f);
    image->MouseWheel(-120);
    EXPECT_LT(image->GetRawRect().Width(), after.Width());
    image->FlushActions();
    EXPECT_EQ(Last().state, 2u);
    EXPECT_FALSE(Last().is_move);
}

TEST_F(PictureTest, RecordsAndMovesByTick)
{
    auto image = Placed(2);
    IntermediateObjectImage same(IntermediateObjectID(100, 1));
    same.begin_tick = same.end_tick = 10;
    same.xy = PointOpt(0.1f, 0.1f, 0);
    image->SetAttr(same, 2);
    EXPECT_NE(image->GetRawRect().left, 0.1f) << "the same tick is ignored";
    // While real actions are applied, the tick check gives way and the same record is taken. The
    // flag is cleared at once so that the move below runs without it.
    SetApplyingRealActions(true);
    image->SetAttr(same, 2);
    SetApplyingRealActions(false);
    EXPECT_FLOAT_EQ(image->GetRawRect().left, 0.1f);
    image->ApplyMove(20, Point3D(0.05f, 0, 0), 3);
    EXPECT_FLOAT_EQ(image->GetRawRect().left, 0.15f);
    image->FlushActions();
    EXPECT_TRUE(Last().is_undoredo);
    // The action carries both directions: offset is the step back, -0.05, and offset_old the step
    // just made, 0.05.
    EXPECT_FLOAT_EQ(Last().offset.x, -0.05f);
    EXPECT_FLOAT_EQ(Last().offset_old.x, 0.05f);
    // Tick 20 has been used, so the repeated move is dropped; applied twice, it would put the left
    // edge at 0.2.
    image->ApplyMove(20, Point3D(0.05f, 0, 0), 3);
    EXPECT_FLOAT_EQ(image->GetRawRect().left, 0.15f);
}

TEST_F(PictureTest, BackgroundFromThumbnailThenPicture)
{
    const std::wstring pic = platform::Utf8ToWide(home.file("m/page1.png"));
    const std::wstring thumb = platform::Utf8ToWide(home.file("m/page1_thumb.png"));
    WritePicture(thumb, 160, 90);
    CFixedImage background(wid_t{1, 1}, IntermediateObjectID(0, 1), nullptr);
    background.SetAttr(pic.c_str(), thumb.c_str());
    EXPECT_FALSE(background.HasPicture());
    EXPECT_TRUE(background.HasThumbnail());
    EXPECT_TRUE(background.IsLoading()) << "loading while the picture is missing";
    const Rect3D clip = context->GetClipRect();
    const Rect3D& r = background.GetRawRect();
    EXPECT_NEAR(r.Width() / r.Height(), 16.0f / 9.0f, 1e-4f);
    EXPECT_NEAR(r.left + r.right, 0.0f, 1e-5f) << "centred on the board origin";
    EXPECT_TRUE(std::fabs(r.Width() - clip.Width()) < 1e-5f || std::fabs(r.Height() - clip.Height()) < 1e-5f)
        << "fills the clip as far as the ratio allows";
    // The claim hands out 1 once and then 0, until ResetReload makes the reload available again.
    EXPECT_EQ(background.ClaimReload(), 1);
    EXPECT_EQ(background.ClaimReload(), 0) << "asked once";
    background.ResetReload(nullptr);
    EXPECT_EQ(background.ClaimReload(), 1);

    // The file must be there before UpdateFileState reports it. The square picture then replaces
    // the 16:9 shape taken from the 160 × 90 thumbnail.
    WritePicture(pic, 400, 400);
    EXPECT_TRUE(background.UpdateFileState(pic.c_str(), 1));
    EXPECT_TRUE(background.HasPicture());
    EXPECT_FALSE(background.IsLoading());
    EXPECT_NEAR(background.GetRawRect().Width(), background.GetRawRect().Height(), 1e-5f);
    EXPECT_EQ(background.ClaimReload(), 0);
    EXPECT_FALSE(background.UpdateFileState(L"/other.png", 1));
}
