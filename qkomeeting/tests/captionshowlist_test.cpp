// The floating caption bar's shown sentences: one per speaker, at most two,
// aged out after their last push; the opening tip ages on its own.
#include "captionshowlist.h"

#include <testsupport/fakeclock.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Ids(const CaptionShowList& list)
{
    std::vector<std::string> ids;
    for (const tagSubtitleShowItem& item : list.Items())
        ids.push_back(item.strWordID.toStdString());
    return ids;
}

using Ids_t = std::vector<std::string>;

TEST(CaptionShowList, OnePerSpeakerAtMostTwo)
{
    CaptionShowList list;
    list.Push("w1", 100, "ann", 2);
    list.Push("w2", 200, "bob", 2);
    EXPECT_EQ(Ids(list), (Ids_t{"w1", "w2"}));
    // Ann's next sentence replaces her first and moves to the end.
    list.Push("w3", 300, "ann", 2);
    EXPECT_EQ(Ids(list), (Ids_t{"w2", "w3"}));
    // A third speaker pushes the oldest out.
    list.Push("w4", 400, "cy", 2);
    EXPECT_EQ(Ids(list), (Ids_t{"w3", "w4"}));
    // A known sentence only takes the new time, in place.
    list.Push("w3", 500, "ann", 2);
    EXPECT_EQ(Ids(list), (Ids_t{"w3", "w4"}));
    EXPECT_EQ(list.Items()[0].i64TS, 500);
}

TEST(CaptionShowList, SentencesAgeTenSecondsAfterTheirLastPush)
{
    km::test::FakeClock clock(1'000'000);
    CaptionShowList list;
    bool tip = false;
    list.Push("w1", qint64(clock.now()), "ann", 2);
    clock.advance(4000);
    list.Push("w2", qint64(clock.now()), "bob", 2);
    clock.advance(5999);
    EXPECT_FALSE(list.AgeTick(qint64(clock.now()), 10000, tip, 0));
    EXPECT_EQ(list.Items().size(), 2);
    clock.advance(1);
    EXPECT_TRUE(list.AgeTick(qint64(clock.now()), 10000, tip, 0));
    EXPECT_EQ(Ids(list), (Ids_t{"w2"}));
    // A further push of w2 keeps it.
    list.Push("w2", qint64(clock.now()), "bob", 2);
    clock.advance(9000);
    EXPECT_FALSE(list.AgeTick(qint64(clock.now()), 10000, tip, 0));
    clock.advance(1000);
    EXPECT_TRUE(list.AgeTick(qint64(clock.now()), 10000, tip, 0));
    EXPECT_TRUE(list.Items().isEmpty());
}

TEST(CaptionShowList, TipAndSentencesNeverAgeInOneTick)
{
    km::test::FakeClock clock(1'000'000);
    CaptionShowList list;
    bool tip = true;
    const qint64 tipShown = qint64(clock.now());
    list.Push("w1", qint64(clock.now()), "ann", 2);
    clock.advance(10000);
    // Both are due: the tip goes first, the sentence stays this tick.
    EXPECT_TRUE(list.AgeTick(qint64(clock.now()), 10000, tip, tipShown));
    EXPECT_FALSE(tip);
    EXPECT_EQ(list.Items().size(), 1);
    EXPECT_TRUE(list.AgeTick(qint64(clock.now()), 10000, tip, tipShown));
    EXPECT_TRUE(list.Items().isEmpty());
}

TEST(CaptionShowList, TipStaysUntilItsTime)
{
    CaptionShowList list;
    bool tip = true;
    EXPECT_FALSE(list.AgeTick(5000 + 9999, 10000, tip, 5000));
    EXPECT_TRUE(tip);
    EXPECT_TRUE(list.AgeTick(5000 + 10000, 10000, tip, 5000));
    EXPECT_FALSE(tip);
}

}  // namespace
