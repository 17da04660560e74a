// The side window's caption page: strips rendered off the GUI thread from
// a request that carries the page's state, split at 10000 px, sentences
// without their source text left out, and the page's height report.
#include "meetingroomsidewndsubtitle.h"

#include "testenv.h"

#include <komeetingdll/globalsubtitledata.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Name and time are the same for every sentence, so pages built from these items differ in height
// only through their texts. Leaving out en gives a null string, which is how a sentence without a
// translation is set up.
tagSubtitleV2Item Sentence(const QString& id, const QString& ch, const QString& en = QString())
{
    tagSubtitleV2Item item;
    item.qstrWordID = id;
    item.qstrMsgCh = ch;
    item.qstrMsgEn = en;
    item.qstrName = QStringLiteral("Ann");
    item.i64TS = 1704412800000;
    return item;
}

// Holds the two collections RenderAll takes: items finds a sentence by its word id, ids lists the
// sentences to draw. Adding one id twice would replace the map entry yet list the id twice, so
// each test uses distinct ids.
struct Store {
    QMap<QString, tagSubtitleV2Item> items;
    QVector<QString> ids;
    void Add(const tagSubtitleV2Item& item)
    {
        items.insert(item.qstrWordID, item);
        ids.append(item.qstrWordID);
    }
};

captionpage::RenderRequest Request(int width = 300, bool scroll = false, bool dual = false)
{
    captionpage::RenderRequest r;
    r.width = width;
    r.scroll = scroll;
    r.dualLanguage = dual;
    return r;
}

// Checks the rows from "from" up to but not including "to", so 0, 16 covers rows 0 to 15. Ten
// pixels at each side are left out, and an image 20 px wide or less passes without a single pixel
// compared. Callers must stay within the image's height, as pixel() needs valid coordinates.
bool RowsAreBackground(const QImage& image, int from, int to)
{
    const QRgb background = QColor(QStringLiteral("#383C44")).rgba();
    for (int y = from; y < to; ++y)
        for (int x = 10; x < image.width() - 10; ++x)
            if (image.pixel(x, y) != background)
                return false;
    return true;
}

} // namespace

TEST(CaptionPageTest, AnEmptyStoreGivesOneMarginStrip)
{
    const captionpage::RenderResult r = captionpage::RenderAll({}, {}, Request());
    ASSERT_EQ(r.strips.size(), 1);
    EXPECT_EQ(r.strips[0].height(), 16);
    EXPECT_EQ(r.totalHeight, 16);
}

TEST(CaptionPageTest, SentencesWithoutTheirSourceTextAreLeftOut)
{
    Store onlyTranslation;
    onlyTranslation.Add(Sentence("w1", QString(), QStringLiteral("hello")));
    // 16 is the height of the empty page, so equality shows that the skipped sentence adds no
    // spacing either.
    EXPECT_EQ(captionpage::RenderAll(onlyTranslation.items, onlyTranslation.ids, Request()).totalHeight, 16);
    // A missing id in the copy is skipped as well.
    onlyTranslation.ids.append(QStringLiteral("gone"));
    EXPECT_EQ(captionpage::RenderAll(onlyTranslation.items, onlyTranslation.ids, Request()).totalHeight, 16);

    Store source;
    source.Add(Sentence("w1", QString::fromUtf8("你好")));
    const int single = captionpage::RenderAll(source.items, source.ids, Request()).totalHeight;
    EXPECT_GT(single, 16 + 22);
    EXPECT_EQ(captionpage::RenderAll(source.items, source.ids, Request(300, false, true)).totalHeight, single)
        << "translation on, none yet: the source alone";
    Store both;
    both.Add(Sentence("w1", QString::fromUtf8("你好"), QStringLiteral("hello")));
    EXPECT_GT(captionpage::RenderAll(both.items, both.ids, Request(300, false, true)).totalHeight, single);
}

TEST(CaptionPageTest, StripsCloseAfterTenThousandPixels)
{
    Store store;
    // The index keeps the ids apart; under one shared id the map would hold a single sentence,
    // listed 400 times.
    for (int i = 0; i < 400; ++i)
        store.Add(Sentence(QString("w%1").arg(i), QString::fromUtf8("这是一句相当长的字幕，用来把气泡撑高一些。").repeated(3)));
    const captionpage::RenderResult r = captionpage::RenderAll(store.items, store.ids, Request());
    ASSERT_GE(r.strips.size(), 2);
    int sum = 0;
    for (const QImage& s : r.strips)
        sum += s.height();
    EXPECT_EQ(r.totalHeight, sum);
    // The cut need not fall exactly on kMaxHeight: the strip may end up to 20 px short of it or
    // run past it by less than kSlackHeight.
    EXPECT_GE(r.strips[0].height(), captionpage::kMaxHeight - 20);
    EXPECT_LT(r.strips[0].height(), captionpage::kMaxHeight + captionpage::kSlackHeight);
    EXPECT_TRUE(RowsAreBackground(r.strips[0], 0, 16)) << "the first strip starts with the margin";
    EXPECT_FALSE(RowsAreBackground(r.strips[1], 0, 22)) << "the next strip starts with a sentence at 0";
}

TEST(CaptionPageTest, AScrollBarMakesTheBubblesNarrower)
{
    // Of 300 px the bubble gives up 26 without a scroll bar and 32 with one, so the bar costs 6
    // px.
    EXPECT_EQ(captionpage::BubbleWidth(300, false), 274);
    EXPECT_EQ(captionpage::BubbleWidth(300, true), 268);
}

TEST(CaptionPageTest, ThePageRendersWhenShownAndReportsItsHeight)
{
    km::test::TempHome home;
    // The sentence map is static and outlives the page, so it is emptied here to leave w-page as
    // its one entry, and again at the end for later tests.
    CGlobalSubtitleData::CleanV2SubtitleMap();
    tagSubtitleV2Item item = Sentence("w-page", QString::fromUtf8("大家好"));
    CGlobalSubtitleData::UpdateSubtitleItem(item);
    {
        // The inner scope destroys the page before the map is cleaned and the temporary home goes.
        MeetingRoomSideWndSubtitle page;
        page.resize(300, 400);
        QSignalSpy height(&page, &MeetingRoomSideWndSubtitle::sigUpdateSubtitleHeight);
        page.RequestRender();
        // The condition never holds, so this spins for the whole timeout and gives a wrong render
        // time to report itself.
        SpinUntil([] { return false; }, 200);
        EXPECT_EQ(height.count(), 0) << "a hidden page renders nothing";
        page.show();
        ASSERT_TRUE(SpinUntil([&] { return height.count() >= 1; }, 5000));
        EXPECT_GT(height.last()[0].toInt(), 16 + 22);
        ASSERT_TRUE(page.Strips());
        EXPECT_EQ(page.Strips()->size(), 1);
        // Many requests at once, then the page goes: it waits for the thread.
        for (int i = 0; i < 20; ++i)
            page.RequestRender();
    }
    CGlobalSubtitleData::CleanV2SubtitleMap();
}
