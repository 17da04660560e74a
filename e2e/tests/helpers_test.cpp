// The picture checks and process look-ups the scenario relies on, on
// pictures made here and on real child processes.

#include "clientprocess.h"
#include "pictures.h"
#include "sessionbus.h"

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <QPainter>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace e2e;

namespace {

// The painted helpers below and the tests start from this. Format_RGB32 has no alpha channel, so
// two pictures differ only where their colours do.
QImage Filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A white board with a black line drawn from `from` to `to`, as a pen of
// width `width` would leave it.
QImage BoardWithStroke(QPoint from, QPoint to, int width = 3)
{
    // The painter keeps its default of no antialiasing, so the stroke is pure black with no grey
    // edge pixels. That keeps the expected shares of dark and black pixels sharp.
    QImage image = Filled(400, 300, Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, width));
    p.drawLine(from, to);
    return image;
}

} // namespace

TEST(PictureChecks, NotBlankAllowsAtMost98PercentOfOneColour)
{
    // With 100 x 100 pixels one pixel is a hundredth of a percent, so 199 and 200 other pixels
    // fall just on either side of the limit.
    struct Case {
        int otherPixels; // of 10000, in a second colour
        bool notBlank;
    };
    const Case cases[] = {
        {0, false},    // one colour
        {100, false},  // 99 %
        {199, false},  // 98.01 %
        {200, true},   // exactly 98 %
        {5000, true},  // half and half
    };
    for (const Case& c : cases) {
        QImage image = Filled(100, 100, QColor(30, 31, 37));
        // Pixels are set row by row: for 199 of them row 0 is filled and row 1 lacks its last
        // pixel.
        for (int i = 0; i < c.otherPixels; ++i)
            image.setPixel(i % 100, i / 100, qRgb(250, 250, 250));
        EXPECT_EQ(NotBlank(image), c.notBlank) << c.otherPixels << " pixels of another colour";
    }
    // Nothing grabbed counts as blank.
    EXPECT_FALSE(NotBlank(QImage()));
}

TEST(PictureChecks, ChangedShareComparesPixelByPixel)
{
    const QImage a = Filled(10, 10, Qt::red);
    // QImage shares its data until one copy is written to. The first setPixel below gives b its
    // own pixels, and a stays red.
    QImage b = a;
    EXPECT_EQ(ChangedShare(a, b), 0.0);
    for (int x = 0; x < 10; ++x)
        b.setPixel(x, 0, qRgb(0, 0, 255));
    // One row of ten pixels out of 100 has changed, which gives 10 / 100.
    EXPECT_DOUBLE_EQ(ChangedShare(a, b), 0.1);
    // Pictures of two sizes are wholly different.
    EXPECT_EQ(ChangedShare(a, Filled(10, 11, Qt::red)), 1.0);
}

TEST(PictureChecks, DarkAlongPathFindsAStrokeOnlyWhereItWasDrawn)
{
    const QPoint from(120, 120);
    const QPoint to(280, 180);
    struct Case {
        const char* what;
        QImage image;
        double atLeast;
        double atMost;
    };
    // The half stroke ends at (200, 150), 80 of the path's 160 columns along. Its range is wide
    // enough to allow for how the check treats the pixels around that end.
    const Case cases[] = {
        {"the stroke along the path", BoardWithStroke(from, to), 0.95, 1.0},
        {"a thin stroke one pixel off", BoardWithStroke(from + QPoint(0, 2), to + QPoint(0, 2), 1), 0.95, 1.0},
        {"an empty board", Filled(400, 300, Qt::white), 0.0, 0.0},
        {"a stroke elsewhere", BoardWithStroke(QPoint(20, 280), QPoint(380, 280)), 0.0, 0.0},
        {"half the stroke", BoardWithStroke(from, (from + to) / 2), 0.45, 0.6},
        {"a grey stroke is not black", [&] {
             QImage image = Filled(400, 300, Qt::white);
             QPainter p(&image);
             p.setPen(QPen(QColor(128, 128, 128), 3));
             p.drawLine(from, to);
             return image;
         }(), 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const double share = DarkAlongPath(c.image, from, to);
        // Both bounds are tested, so a case with 0.0 twice demands a share of exactly zero, not
        // merely a small one.
        EXPECT_GE(share, c.atLeast) << c.what;
        EXPECT_LE(share, c.atMost) << c.what;
    }
}

TEST(PictureChecks, BlackShareCountsBlackOnlyOutsideTheLeftOutPlace)
{
    // A dark grey window with a black field in its middle quarter.
    QImage field = Filled(200, 100, QColor(56, 60, 68));
    // The unnamed painter is gone at the end of this statement, so painting has ended before the
    // cases copy the picture.
    QPainter(&field).fillRect(QRect(50, 25, 100, 50), Qt::black);
    QImage nearBlack = Filled(200, 100, QColor(23, 23, 23));
    // A single channel at 24 is enough to make a pixel not black, even with the other two at 0.
    // This one pixel is the 1 / 20000 missing in its case.
    nearBlack.setPixel(0, 0, qRgb(24, 0, 0));
    struct Case {
        const char* what;
        QImage image;
        QRect leaveOut;
        double share;
    };
    // The left-out place drops out of the total too. The field is 5000 of 20000 pixels, 0.25;
    // without its left half, 2500 black ones remain among 17500. With everything left out the
    // share is 0, not a division by zero.
    const Case cases[] = {
        {"the field counts", field, QRect(), 0.25},
        {"the field left out", field, QRect(50, 25, 100, 50), 0.0},
        {"half the field left out", field, QRect(50, 25, 50, 50), 2500.0 / 17500},
        {"dark grey is no black", Filled(200, 100, QColor(56, 60, 68)), QRect(), 0.0},
        {"under 24 in every channel", nearBlack, QRect(), 1.0 - 1.0 / 20000},
        {"all left out", field, QRect(0, 0, 200, 100), 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(BlackShare(c.image, c.leaveOut), c.share) << c.what;
    // A failed grab counts as wholly black, so it cannot pass for a picture without black.
    EXPECT_EQ(BlackShare(QImage()), 1.0) << "nothing grabbed";
}

TEST(PictureChecks, SavedUnderTheStepClientAndWindowName)
{
    km::test::TempDir dir;
    const QImage image = BoardWithStroke(QPoint(0, 0), QPoint(399, 299));
    // Nothing here makes the folder "pictures" first; SavePicture has to see to it.
    const std::string path = SavePicture(image, dir.file("pictures"), "03", "A", "room");
    EXPECT_EQ(path, dir.file("pictures/03-A-room.png"));
    QImage back(QString::fromStdString(path));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(ChangedShare(image, back), 0.0) << "PNG keeps every pixel";
    // The empty path is how a caller learns that no picture was written.
    EXPECT_TRUE(SavePicture(QImage(), dir.path(), "03", "A", "room").empty());
}

TEST(ProcessLookups, ArgumentsChildrenAndEnvironmentOfRealProcesses)
{
    // A child with an empty argument and one with a blank: cmdline keeps both.
    km::test::ChildProcess::Options options;
    // The pid in the mark keeps runs side by side from finding each other's children. It is given
    // to the child alone, so this process does not match its own search.
    options.environment = {{"KM_E2E_MARK", "mark-" + std::to_string(::getpid())}};
    km::test::ChildProcess child(km::test::testChildPath(), {"sleep", "20000", "", "a b"}, options);
    std::string line;
    // The line comes from the started program, so the exec is behind it. Before that, /proc would
    // still show the arguments and environment of the forked test.
    ASSERT_TRUE(child.readLine(line));
    ASSERT_EQ(line, "ready");

    const std::vector<std::string> args = ProcessArguments(child.pid());
    // The five are the program's path, "sleep", "20000", the empty one and "a b".
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[1], "sleep");
    EXPECT_EQ(args[3], "");
    EXPECT_EQ(args[4], "a b");

    EXPECT_EQ(ChildrenNamed(::getpid(), "km_test_child"), std::vector<pid_t>{child.pid()});
    EXPECT_TRUE(ChildrenNamed(::getpid(), "km_test").empty()) << "names match whole";
    // The look-up starts from the given parent, and the child has no children of its own.
    EXPECT_TRUE(ChildrenNamed(child.pid(), "km_test_child").empty());

    const std::string mark = "KM_E2E_MARK=mark-" + std::to_string(::getpid());
    EXPECT_EQ(ProcessesWithEnvironment(mark), std::vector<pid_t>{child.pid()});
    // The mark without its last digit is a prefix of the real entry and must not match.
    EXPECT_TRUE(ProcessesWithEnvironment(mark.substr(0, mark.size() - 1)).empty()) << "entries match whole";
    child.kill(SIGKILL);
    // A killed child stays in the process table until it is waited for; after this its pid has no
    // entry to look up.
    child.wait();
    EXPECT_TRUE(ProcessesWithEnvironment(mark).empty());
    EXPECT_TRUE(ProcessArguments(child.pid()).empty());
}
