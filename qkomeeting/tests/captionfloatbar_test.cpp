// The floating caption bar: when a strip shows, what the bubble says (names
// shortened and escaped, the kept lines), the shared shown list fed by the
// assistant's pushes and aged by one owner bar, the hover header and its
// buttons, and the strip over the room's video area.
#include "captionfloatbar.h"
#include "captionfloatbaraccess.h"

#include "attendeevideolayout.h"
#include "extendscreenmanager.h"
#include "meetingroomdialog.h"
#include "meetingroomdialogaccess.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialogaccess.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "toolbarwidget.h"
#include "velmoraappmanager.h"

#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>

#include <testsupport/fakeclock.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using captionbar::StripAction;
using captionbar::StripSituation;

namespace {

// Lists the sentence ids of the shared shown list in its own order, so a test can check content
// and order in one comparison.
QVector<QString> ShownIds()
{
    QVector<QString> ids;
    for (const tagSubtitleShowItem& item : DlgV2Subtitle::ShownItems().Items())
        ids << item.strWordID;
    return ids;
}

// Counts mouse presses on the object it is installed on. It returns false each time, so the event
// still reaches that object and the counting changes nothing.
struct PressCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

// The caption state is static and outlives any one bar, so the fixture resets it before and after
// each test. A leftover position, language or shown sentence would otherwise change what the next
// test's bars do.
void ResetCaptionState()
{
    CGlobalSubtitleData::iPosition = 0;
    CGlobalSubtitleData::iShowScreenType = 0;
    CGlobalSubtitleData::iSrcLanguageType = 0;
    CGlobalSubtitleData::bOpenDulLanguage = false;
    CGlobalSubtitleData::iFontSizeType = 16;
    CGlobalSubtitleData::bShowSubtitleTip = false;
    CGlobalSubtitleData::i64ShowTipMS = 0;
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    CGlobalSubtitleData::CleanV2SubtitleMap();
    DlgV2SubtitleArea::ClearCachedItems();
}

// Sets up a running meeting without a controller: the hub points to a local app manager, the bars
// read a fake clock, and Push() sends sentences through the hub's signal. The first bar a test
// makes can then own the subscription, and time passes only when the test advances the clock.
class CaptionBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCaptionState();
        // The second screen's strip, made once for the program, is the first
        // bar and owns the subscription: it steps aside for the test's bars.
        ExtendScreenManager::GetInstance();
        DlgV2SubtitleTestAccess::SetOwnerAside(true);
        // The bars' clock and the push times come from the same fake clock, so ages are exact to
        // the millisecond. The lambda holds the fixture's pointer, which is why TearDown puts an
        // empty clock back.
        DlgV2SubtitleTestAccess::SetClock([this] { return qint64(clock.now()); });
        // A push counts as part of a meeting only while the hub has an app manager; with a null
        // pointer here it would be dropped.
        hub->m_pAppManager = &app;
        app.OnMeetingStarted();
    }
    void TearDown() override
    {
        // The app manager is a member and dies with the fixture, so the hub, which lives on, must
        // drop its pointer first.
        hub->m_pAppManager = nullptr;
        DlgV2SubtitleTestAccess::SetClock({});
        ResetCaptionState();
        // Objects handed to deleteLater() are destroyed now, before the second screen's bar takes
        // its place again, instead of living on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DlgV2SubtitleTestAccess::SetOwnerAside(false);
    }
    // One assistant push through the hub, as the controller sends it.
    void Push(const char* word, const char* user, const QString& name, const QString& ch, const QString& en = {})
    {
        // The tests read the shown list right after a push, so they depend on the hub's slots
        // running inside this emit.
        emit hub->sigShowSubtitleMsg(QString::fromLatin1(word), QString::fromLatin1(user), qlonglong(clock.now()), name,
                                     ch, en);
    }

    km::test::TempHome home;
    km::test::FakeClock clock{1'700'000'000'000};
    QGlobalData* hub = QGlobalData::Instance();
    VelmoraAppManager app;
};

} // namespace

// Checks the decision as a pure function of the situation, with no widgets, one table row per
// situation.
TEST(CaptionStripRules, WhereAStripShows)
{
    struct Case {
        bool show, extend, own, dual, fullOrMax, sharing;
        int screenType, position;
        StripAction expected;
    };
    // In the rows, screenType 0 stands for the main screen, 1 for the extended one and 2 for both;
    // position 1 asks for the side window. On one screen at position 1, a full or maximized room
    // turns AskSideWnd into Show, and so does an own window that is sharing. An own window without
    // sharing still asks for the side window.
    const Case cases[] = {
        // hidden whatever else holds
        {false, false, false, true, false, false, 2, 0, StripAction::Hide},
        // one screen: only the main strip, or the side window
        {true, false, false, false, false, false, 0, 0, StripAction::Show},
        {true, true, false, false, false, false, 0, 0, StripAction::Hide},
        {true, false, false, false, false, false, 0, 1, StripAction::AskSideWnd},
        {true, false, false, false, true, false, 0, 1, StripAction::Show},
        {true, false, true, false, false, true, 0, 1, StripAction::Show},
        {true, false, true, false, false, false, 0, 1, StripAction::AskSideWnd},
        {true, false, false, true, false, false, 0, 0, StripAction::Show},
        {true, true, false, true, false, false, 0, 0, StripAction::Hide},
        // dual screen, both screens
        {true, true, false, true, false, false, 2, 0, StripAction::ShowNormal},
        {true, true, false, true, false, false, 2, 1, StripAction::ShowNormal},
        {true, false, false, true, false, false, 2, 0, StripAction::Show},
        {true, false, false, true, false, false, 2, 1, StripAction::AskSideWnd},
        {true, false, false, true, true, false, 2, 1, StripAction::Show},
        // dual screen, extended screen only
        {true, true, false, true, false, false, 1, 0, StripAction::ShowNormal},
        {true, true, false, true, false, false, 1, 1, StripAction::Hide},
        {true, false, false, true, false, false, 1, 0, StripAction::Hide},
        {true, false, false, true, true, false, 1, 1, StripAction::AskSideWnd},
        // a screen choice without a second screen counts as the main one
        {true, false, false, false, false, false, 1, 0, StripAction::Show},
        {true, true, false, false, false, false, 2, 0, StripAction::Hide},
    };
    int row = 0;
    for (const Case& c : cases) {
        StripSituation s;
        s.show = c.show;
        s.extendStrip = c.extend;
        s.ownWindow = c.own;
        s.dualScreen = c.dual;
        s.roomFullOrMax = c.fullOrMax;
        s.sharing = c.sharing;
        s.showScreenType = c.screenType;
        s.position = c.position;
        // The casts let a failure print the two actions as numbers; the row index, counted from 0,
        // tells which case it was.
        EXPECT_EQ(int(captionbar::DecideStripAction(s)), int(c.expected)) << "row " << row;
        ++row;
    }
}

// Traces one layout: 120 px stay free on each side, so a width of 1000 leaves 1000 - 240 = 760.
// The third argument, 40, yields a bubble 64 px high, and with 32 px reserved at the bottom its
// top is 600 - 32 - 64 = 504.
TEST(CaptionStripRules, TheBubbleSitsAboveTheReserve)
{
    const QRect r = captionbar::BubbleRect(1000, 600, 40, 32);
    EXPECT_EQ(r, QRect(120, 600 - 32 - 64, 760, 64));
    // The lower edge is written as top plus height, 504 + 64 = 568, because QRect::bottom() gives
    // one less than that.
    EXPECT_EQ(r.top() + r.height(), 600 - 32);
}

// A long name keeps its first three characters and its last one: "abcdefg" becomes "abc...g".
// Shortening comes before escaping, so "<i>bob</i>" first becomes "<i>...>" and only then gets its
// entities; the other order could cut an entity in half.
TEST(CaptionBubbleText, NamesAreShortenedAndTextsEscaped)
{
    QMap<QString, tagSubtitleV2Item> store;
    tagSubtitleV2Item a;
    a.qstrWordID = "w1";
    a.qstrName = "abcdefg";
    a.qstrMsgCh = QString::fromUtf8("你好<b>x</b>&");
    store.insert(a.qstrWordID, a);
    tagSubtitleV2Item b;
    b.qstrWordID = "w2";
    b.qstrName = "<i>bob</i>";
    b.qstrMsgCh = QString::fromUtf8("大家好");
    store.insert(b.qstrWordID, b);
    // The middle id has no entry in the store, as when a sentence is still listed but its text is
    // gone.
    const QVector<tagSubtitleShowItem> shown{{"w1", 1, "u1"}, {"gone", 2, "u3"}, {"w2", 3, "u2"}};

    const captionbar::CaptionContent c =
        captionbar::BuildCaptions(shown, store, 1200, QFont(QStringLiteral("Microsoft YaHei")), 0, false, 16);
    EXPECT_TRUE(c.html.contains(QStringLiteral(">abc...g:</span>"))) << c.html.toStdString();
    EXPECT_TRUE(c.html.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;&amp;")));
    EXPECT_FALSE(c.html.contains(QStringLiteral("<b>")));
    EXPECT_FALSE(c.html.contains(QStringLiteral("<i>")));
    EXPECT_TRUE(c.html.contains(QStringLiteral("&lt;i&gt;...&gt;:")));
    // The font size in the markup is the last argument of BuildCaptions, 16 here.
    EXPECT_TRUE(c.html.contains(QStringLiteral("color: #3994FF; font-size: 16px;")));
    // Oldest first; an id the store lost is skipped.
    EXPECT_LT(c.html.indexOf(QStringLiteral("abc...g")), c.html.indexOf(QString::fromUtf8("大家好")));
    // Three ids were listed, but only the two with a stored text count as rows.
    EXPECT_EQ(c.rows, 2);
    // The measure string holds the same captions as plain text: names shortened, nothing escaped,
    // a line break between sentences. At a width of 1200 neither sentence wraps, so the one break
    // is the one between them.
    EXPECT_EQ(c.measure, QString::fromUtf8("abc...g:你好<b>x</b>&\n<i>...>:大家好"));
}

// The fifth argument picks which text is the source: the Chinese one for 0, the English one for 1.
// A sentence that has only the other text stays out, even when translations are switched on.
TEST(CaptionBubbleText, SentencesWithoutSourceTextAreNotShown)
{
    QMap<QString, tagSubtitleV2Item> store;
    tagSubtitleV2Item a;
    a.qstrWordID = "w1";
    a.qstrName = "ann";
    a.qstrMsgEn = "hello there"; // the translation came first
    store.insert(a.qstrWordID, a);
    // Dual language is on here, so the English text could be shown as a translation; without its
    // source it still yields no row.
    const captionbar::CaptionContent zh = captionbar::BuildCaptions({{"w1", 1, "u1"}}, store, 1200, QFont(), 0, true, 16);
    EXPECT_TRUE(zh.measure.isEmpty());
    EXPECT_EQ(zh.rows, 0);
    // Spoken English: the same sentence is the source.
    const captionbar::CaptionContent en = captionbar::BuildCaptions({{"w1", 1, "u1"}}, store, 1200, QFont(), 1, false, 16);
    EXPECT_EQ(en.measure, QStringLiteral("ann:hello there"));
}

// Wraps the texts in a very narrow bubble and checks how many of the last lines stay. One sentence
// keeps two lines per text, while two speakers with translation keep one line per text, so both
// dual cases end at four lines.
TEST(CaptionBubbleText, KeptLinesDependOnTranslationAndSpeakers)
{
    const QFont font(QStringLiteral("Microsoft YaHei"));
    const QFontMetrics fm(font);
    // Narrow enough that every character of the Chinese text takes a line.
    const QString name = QStringLiteral("a:");
    // The width is computed from the font's own metrics, so the wrapping does not depend on which
    // font the machine really uses for this family name.
    const int width = fm.horizontalAdvance(name) + 272 + fm.horizontalAdvance(QString::fromUtf8("中中")) +
                      fm.horizontalAdvance(QString::fromUtf8("中")) + 1;
    QMap<QString, tagSubtitleV2Item> store;
    for (const char* id : {"w1", "w2"}) {
        tagSubtitleV2Item item;
        item.qstrWordID = id;
        item.qstrName = "a";
        item.qstrMsgCh = QString::fromUtf8("一二三四五");
        item.qstrMsgEn = "one two three four";
        store.insert(item.qstrWordID, item);
    }
    // Lines are counted as breaks plus one, so an empty string would also count as one line.
    auto lineCount = [](const QString& s) { return s.count(QLatin1Char('\n')) + 1; };

    const auto one = captionbar::BuildCaptions({{"w1", 1, "u1"}}, store, width, font, 0, false, 16);
    EXPECT_EQ(lineCount(one.measure), 2);
    // The five characters wrap into five lines, and the two newest are kept. The older lines go,
    // so a speaker's latest words stay readable.
    EXPECT_TRUE(one.measure.endsWith(QString::fromUtf8("四\n五"))) << one.measure.toStdString();
    EXPECT_EQ(one.rows, 1);

    const auto oneDual = captionbar::BuildCaptions({{"w1", 1, "u1"}}, store, width, font, 0, true, 16);
    EXPECT_EQ(lineCount(oneDual.measure), 4);
    // Rows count texts, not wrapped lines: one sentence with its translation is two rows, although
    // it fills four lines. Two such sentences make four rows below.
    EXPECT_EQ(oneDual.rows, 2);
    EXPECT_TRUE(oneDual.html.contains(QStringLiteral("color: #FFBE32;")));

    const auto twoDual = captionbar::BuildCaptions({{"w1", 1, "u1"}, {"w2", 2, "u2"}}, store, width, font, 0, true, 16);
    EXPECT_EQ(lineCount(twoDual.measure), 4) << "one line of source and one of translation each";
    EXPECT_EQ(twoDual.rows, 4);
}

// The list holds two sentences and at most one per speaker. Ann, Bob and Cy fill it in turn, so w1
// drops out and w2, w3 remain. Bob's w4 then replaces his own w2 and goes to the end, leaving w3,
// w4.
TEST_F(CaptionBarTest, PushesFillTheSharedListOnePerSpeaker)
{
    DlgV2SubtitleArea strip(nullptr, false);
    ASSERT_TRUE(strip.Subtitle()->OwnsSubscription());
    QSignalSpy updated(hub, &QGlobalData::sigSubtitleHadUpdate);
    CGlobalSubtitleData::bShowSubtitleTip = true;

    Push("w1", "ann", "Ann", QString::fromUtf8("第一句"));
    EXPECT_FALSE(CGlobalSubtitleData::bShowSubtitleTip) << "the first push ends the opening tip";
    Push("w2", "bob", "Bob", QString::fromUtf8("第二句"));
    Push("w3", "cy", "Cy", QString::fromUtf8("第三句"));
    EXPECT_EQ(ShownIds(), (QVector<QString>{"w2", "w3"}));
    Push("w4", "bob", "Bob", QString::fromUtf8("第四句"));
    EXPECT_EQ(ShownIds(), (QVector<QString>{"w3", "w4"}));
    // Each of the four pushes so far announced one update, including the one that replaced a
    // sentence.
    EXPECT_EQ(updated.count(), 4);
    // The texts went to the store, merged by sentence id.
    Push("w4", "bob", "Bob", QString(), QStringLiteral("fourth"));
    QMap<QString, tagSubtitleV2Item> store;
    CGlobalSubtitleData::CopyMapSubtitleItems(store);
    ASSERT_TRUE(store.contains("w4"));
    // The second push for w4 carried an empty Chinese text and an English one. The empty text does
    // not erase what is stored; the new one is added beside it.
    EXPECT_EQ(store["w4"].qstrMsgCh, QString::fromUtf8("第四句"));
    EXPECT_EQ(store["w4"].qstrMsgEn, QStringLiteral("fourth"));
    // The store keeps w1 although it has left the shown list, so leaving the list does not remove
    // the text.
    EXPECT_EQ(store["w1"].qstrName, QStringLiteral("Ann"));
}

// Without an app manager a push must leave no trace, neither in the shown list nor in the text
// store.
TEST_F(CaptionBarTest, PushesOutsideAMeetingAreDropped)
{
    DlgV2SubtitleArea strip(nullptr, false);
    hub->m_pAppManager = nullptr;
    Push("w1", "ann", "Ann", QString::fromUtf8("第一句"));
    EXPECT_TRUE(ShownIds().isEmpty());
    QMap<QString, tagSubtitleV2Item> store;
    CGlobalSubtitleData::CopyMapSubtitleItems(store);
    EXPECT_FALSE(store.contains("w1"));
}

// The tip and the sentence start at the same clock time, so both are due after 10000 ms. The first
// tick at that age ends only the tip, and the sentence goes on the following tick, with no further
// time passing.
TEST_F(CaptionBarTest, TheTipAndTheSentencesNeverAgeInOneTick)
{
    DlgV2SubtitleArea strip(nullptr, false);
    DlgV2Subtitle* bar = strip.Subtitle();
    Push("w1", "ann", "Ann", QString::fromUtf8("第一句"));
    // Captions switched on again with the tip while a sentence is shown.
    emit hub->sigOpenV2Subtitle(true, true);
    EXPECT_TRUE(CGlobalSubtitleData::bShowSubtitleTip);
    EXPECT_EQ(CGlobalSubtitleData::i64ShowTipMS, qint64(clock.now()));

    // The spy is made after the push and the opening, so it counts only the updates caused by
    // ticks.
    QSignalSpy updated(hub, &QGlobalData::sigSubtitleHadUpdate);
    clock.advance(9999);
    bar->AgeTick();
    EXPECT_TRUE(CGlobalSubtitleData::bShowSubtitleTip);
    // At 9999 ms nothing has run out, and a tick that changes nothing announces no update.
    EXPECT_EQ(updated.count(), 0);
    clock.advance(1);
    bar->AgeTick();
    EXPECT_FALSE(CGlobalSubtitleData::bShowSubtitleTip);
    EXPECT_EQ(ShownIds(), (QVector<QString>{"w1"})) << "the sentence waits for the next tick";
    EXPECT_EQ(updated.count(), 1);
    bar->AgeTick();
    EXPECT_TRUE(ShownIds().isEmpty());
    EXPECT_EQ(updated.count(), 2);
}

// The second push of the same sentence starts its ten seconds again. At 8000 + 9999 = 17999 ms
// after the first push it is still shown, because only 9999 ms have passed since the last one; one
// more millisecond removes it.
TEST_F(CaptionBarTest, ASentenceStaysTenSecondsAfterItsLastPush)
{
    DlgV2SubtitleArea strip(nullptr, false);
    Push("w1", "ann", "Ann", QString::fromUtf8("说"));
    clock.advance(8000);
    Push("w1", "ann", "Ann", QString::fromUtf8("说话"));
    clock.advance(9999);
    strip.Subtitle()->AgeTick();
    EXPECT_EQ(ShownIds(), (QVector<QString>{"w1"}));
    clock.advance(1);
    strip.Subtitle()->AgeTick();
    EXPECT_TRUE(ShownIds().isEmpty());
}

// The first signal argument opens or closes captions, the second asks for the opening tip. Opening
// leaves a sentence that is already listed alone; closing hides the strip and clears the list, so
// old sentences do not come back with the next opening.
TEST_F(CaptionBarTest, ClosingCaptionsEmptiesTheShownList)
{
    DlgV2SubtitleArea strip(nullptr, false);
    strip.resize(800, 300);
    Push("w1", "ann", "Ann", QString::fromUtf8("第一句"));
    emit hub->sigOpenV2Subtitle(true, false);
    EXPECT_TRUE(strip.isVisible());
    EXPECT_EQ(ShownIds().size(), 1);
    emit hub->sigOpenV2Subtitle(false, false);
    EXPECT_FALSE(strip.isVisible());
    EXPECT_TRUE(ShownIds().isEmpty());
}

// Opening captions at position 1 does not show the strip. It emits the button signal with 2
// instead, the same code a click on the side window button sends.
TEST_F(CaptionBarTest, AtTheSideWindowPositionTheStripAsksForTheSideWindow)
{
    DlgV2SubtitleArea strip(nullptr, false);
    CGlobalSubtitleData::iPosition = 1;
    QSignalSpy clicks(hub, &QGlobalData::sigClickSubtitleItemBtn);
    emit hub->sigOpenV2Subtitle(true, false);
    EXPECT_FALSE(strip.isVisible());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 2);
}

// The two roles go to different bars: the first one made owns the subscription, the latest one
// made does the audio check. Destroying the first leaves the survivor with neither role, as
// nothing is handed over; the next bar constructed takes both.
TEST_F(CaptionBarTest, TheNextBarTakesTheSubscriptionAndTheAudioCheck)
{
    auto first = std::make_unique<DlgV2SubtitleArea>(nullptr, false);
    auto second = std::make_unique<DlgV2SubtitleArea>(nullptr, false);
    EXPECT_TRUE(first->Subtitle()->OwnsSubscription());
    EXPECT_FALSE(second->Subtitle()->OwnsSubscription());
    EXPECT_FALSE(first->Subtitle()->IsAudioCheckBar());
    EXPECT_TRUE(second->Subtitle()->IsAudioCheckBar());

    // One subscription: a push is stored once even with two bars.
    QSignalSpy updated(hub, &QGlobalData::sigSubtitleHadUpdate);
    Push("w1", "ann", "Ann", QString::fromUtf8("一"));
    // If both bars listened to the hub, this one push would be announced twice.
    EXPECT_EQ(updated.count(), 1);

    first.reset();
    EXPECT_FALSE(second->Subtitle()->OwnsSubscription());
    EXPECT_FALSE(second->Subtitle()->IsAudioCheckBar()) << "destroying any bar stops the audio check";
    Push("w2", "bob", "Bob", QString::fromUtf8("二"));
    EXPECT_EQ(ShownIds(), (QVector<QString>{"w1"})) << "no bar owns the subscription now";

    DlgV2SubtitleArea third(nullptr, false);
    EXPECT_TRUE(third.Subtitle()->OwnsSubscription());
    EXPECT_TRUE(third.Subtitle()->IsAudioCheckBar());
    Push("w3", "bob", "Bob", QString::fromUtf8("三"));
    // The list is shared and not tied to a bar, so w1 outlived the bar that received it, while w2,
    // pushed when no bar listened, never got in.
    EXPECT_EQ(ShownIds(), (QVector<QString>{"w1", "w3"}));
    clock.advance(10000);
    third.Subtitle()->AgeTick();
    EXPECT_TRUE(ShownIds().isEmpty()) << "the new owner ages the list";
}

// Goes through hovering as the room drives it: the strip is told where the mouse is, the bar
// repaints with a header, and HitTest() turns a point into a button signal.
TEST_F(CaptionBarTest, HoverShowsTheHeaderAndTheButtonsAnswerHitTests)
{
    DlgV2SubtitleArea strip(nullptr, false);
    strip.resize(1000, 500);
    emit hub->sigOpenV2Subtitle(true, false);
    ASSERT_TRUE(strip.isVisible());
    Push("w1", "ann", "Ann", QString::fromUtf8("大家好"));
    DlgV2Subtitle* bar = strip.Subtitle();
    // Painting lays out the bubbles, and grab() forces a paint at once. Reading the rectangles
    // without it would give those of an earlier paint, so a grab follows each change below.
    bar->grab();
    const QRect bubble = bar->BubbleRects().value(0);
    ASSERT_FALSE(bubble.isEmpty());
    EXPECT_EQ(bubble.left(), 120);
    EXPECT_EQ(bubble.width(), bar->width() - 240);
    EXPECT_EQ(bubble.top() + bubble.height(), bar->height() - 32) << "no room: the reserve is 32 px";
    // The buttons belong to the hover header, so their rectangles stay empty until the mouse is
    // over a bubble.
    EXPECT_TRUE(bar->CloseRect().isEmpty());

    strip.OnHostMouseMove(bubble.center());
    EXPECT_EQ(bar->HoverIndex(), 0);
    bar->grab();
    const QRect tall = bar->BubbleRects().value(0);
    EXPECT_EQ(tall.height(), bubble.height() + 32) << "the header grows the bubble upwards";
    EXPECT_EQ(tall.bottom(), bubble.bottom());
    const int right = tall.left() + tall.width();
    // The buttons are 20 px squares, 12 px below the bubble's top and 32 px apart: their left
    // edges lie 36, 68 and 100 px in from the right edge.
    EXPECT_EQ(bar->CloseRect(), QRect(right - 36, tall.top() + 12, 20, 20));
    EXPECT_EQ(bar->SettingRect(), QRect(right - 68, tall.top() + 12, 20, 20));
    EXPECT_EQ(bar->SideWndRect(), QRect(right - 100, tall.top() + 12, 20, 20));

    QSignalSpy clicks(hub, &QGlobalData::sigClickSubtitleItemBtn);
    // HitTest() takes points in the strip's coordinates, while the button rectangles are in the
    // bar's.
    auto toStrip = [&](const QRect& r) { return bar->mapTo(&strip, r.center()); };
    EXPECT_TRUE(strip.HitTest(toStrip(bar->CloseRect())));
    EXPECT_TRUE(strip.HitTest(toStrip(bar->SettingRect())));
    EXPECT_TRUE(strip.HitTest(toStrip(bar->SideWndRect())));
    // The middle of the bubble holds no button, so the hit is refused and no signal goes out; the
    // count of three below confirms it.
    EXPECT_FALSE(strip.HitTest(toStrip(tall)));
    EXPECT_FALSE(strip.HitTest(QPoint(-5, 10)));
    ASSERT_EQ(clicks.count(), 3);
    // The signal's argument tells the button: 0 closes, 1 opens the settings, 2 asks for the side
    // window.
    EXPECT_EQ(clicks[0][0].toInt(), 0);
    EXPECT_EQ(clicks[1][0].toInt(), 1);
    EXPECT_EQ(clicks[2][0].toInt(), 2);

    // Leaving drops the header only after a moment.
    strip.OnHostMouseMove(QPoint(2, 2));
    EXPECT_EQ(bar->HoverIndex(), -1);
}

// The second constructor argument makes the strip a window of its own. It gets its mouse input
// directly, so the test hovers and clicks on the bar itself and does not go through
// OnHostMouseMove() and HitTest().
TEST_F(CaptionBarTest, TheShareWindowHasNoSideButtonAndTakesItsOwnClicks)
{
    DlgV2SubtitleArea strip(nullptr, true);
    EXPECT_TRUE(strip.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(strip.windowFlags() & Qt::FramelessWindowHint);
    strip.resize(1000, 250);
    strip.show();
    Push("w1", "ann", "Ann", QString::fromUtf8("大家好"));
    DlgV2Subtitle* bar = strip.Subtitle();
    bar->grab();
    bar->UpdateHover(bar->BubbleRects().value(0).center());
    bar->grab();
    EXPECT_FALSE(bar->CloseRect().isEmpty());
    // The header is painted, as the close button shows, so an empty rectangle here means that the
    // button is left out and not that the layout is missing.
    EXPECT_TRUE(bar->SideWndRect().isEmpty());

    QSignalSpy clicks(hub, &QGlobalData::sigClickSubtitleItemBtn);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->CloseRect().center());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->SettingRect().center());
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks[0][0].toInt(), 0);
    EXPECT_EQ(clicks[1][0].toInt(), 1);
}

// The strip listens to the button signal on the hub, whoever sends it: 1 leaves it visible, 2
// hides it in favour of the side window.
TEST_F(CaptionBarTest, TheSideWindowButtonHidesTheMainStrip)
{
    DlgV2SubtitleArea strip(nullptr, false);
    strip.resize(600, 200);
    emit hub->sigOpenV2Subtitle(true, false);
    ASSERT_TRUE(strip.isVisible());
    emit hub->sigClickSubtitleItemBtn(1);
    EXPECT_TRUE(strip.isVisible());
    emit hub->sigClickSubtitleItemBtn(2);
    EXPECT_FALSE(strip.isVisible());
}

TEST_F(CaptionBarTest, TheRoomsStripFollowsTheVideoAreaAndTakesPressesOnItsButtons)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const int right = signal.m_cur_meeting_info.translation_right;
    // The room makes its strip only with the translation right, even when captions are opened. The
    // old value is kept so it can be put back at the end.
    signal.m_cur_meeting_info.translation_right = 0;
    {
        auto room = std::make_unique<MeetingRoomDialog>();
        room->show();
        emit hub->sigOpenV2Subtitle(true, false);
        EXPECT_EQ(MeetingRoomDialogTestAccess::CaptionStrip(*room), nullptr) << "no strip without the translation right";
    }
    signal.m_cur_meeting_info.translation_right = 1;
    auto room = std::make_unique<MeetingRoomDialog>();
    room->resize(1280, 800);
    room->show();
    emit hub->sigOpenV2Subtitle(true, false);
    DlgV2SubtitleArea* strip = MeetingRoomDialogTestAccess::CaptionStrip(*room);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible()) << "made while captions open, it shows at once";
    // The strip covers the video but must not block it: with this attribute Qt sends the mouse to
    // the widget beneath, and childAt() below also looks through the strip.
    EXPECT_TRUE(strip->testAttribute(Qt::WA_TransparentForMouseEvents));
    AttendeeVideoLayout* area = MeetingRoomDialogTestAccess::form(*room).widgetAttendeeVideoLayout;
    ASSERT_EQ(strip->parentWidget(), area);
    area->resize(900, 500);
    // The strip follows the area's resize: full width, with the top 50 px left free, so a height
    // of 500 leaves 450.
    EXPECT_EQ(strip->geometry(), QRect(0, 50, 900, 450));

    Push("w1", "ann", "Ann", QString::fromUtf8("大家好"));
    DlgV2Subtitle* bar = strip->Subtitle();
    bar->grab();
    const QRect bubble = bar->BubbleRects().value(0);
    ASSERT_FALSE(bubble.isEmpty());

    // The room's docked tool bar is kept clear below the bubble.
    ToolBarWidget* toolBar = room->GetToolBar();
    ASSERT_NE(toolBar, nullptr);
    toolBar->hide();
    // With the tool bar hidden only the basic 32 px remain. A docked, visible bar adds its own
    // height, while a floating one lies outside this check.
    EXPECT_EQ(bar->GetBottomReserve(), 32);
    toolBar->show();
    if (!toolBar->IsFloatStyle()) {
        EXPECT_EQ(bar->GetBottomReserve(), 32 + toolBar->height());
    }

    // Real pointer input on the room's window lands on the screen module's
    // widgets under the strip; the room's filter hands it to the strip.
    QWindow* window = room->windowHandle();
    ASSERT_NE(window, nullptr);
    // Input sent to the window uses the room's coordinates, so points taken from the bar are
    // mapped up to the room first.
    const QPoint overBubble = bar->mapTo(room.get(), bubble.center());
    QWidget* tile = room->childAt(overBubble);
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(area->isAncestorOf(tile)) << "a module widget lies under the strip";
    // The event goes to the native window and not to a widget, so it passes through the room's
    // event filter on its way, which a call on the strip would skip.
    QTest::mouseMove(window, overBubble);
    EXPECT_EQ(bar->HoverIndex(), 0);
    // The hover only marks the bubble; this paint lays out the header, and the settings button
    // gets a rectangle that can be clicked.
    bar->grab();
    ASSERT_FALSE(bar->SettingRect().isEmpty());
    const QPoint onSettings = bar->mapTo(room.get(), bar->SettingRect().center());
    QWidget* under = room->childAt(onSettings);
    ASSERT_NE(under, nullptr);
    ASSERT_TRUE(area->isAncestorOf(under));
    QSignalSpy clicks(hub, &QGlobalData::sigClickSubtitleItemBtn);
    // Counts the presses that get past the room to the module's widget.
    PressCounter reached;
    under->installEventFilter(&reached);
    QTest::mouseMove(window, onSettings);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onSettings);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, onSettings);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 1);
    EXPECT_EQ(reached.presses, 0) << "a press on a button is swallowed";
    // Elsewhere on the strip the press goes on to the video.
    const QPoint elsewhere = under->mapTo(room.get(), under->rect().center());
    // The same widget must lie under this point too, since the counter is installed only on that
    // one.
    ASSERT_EQ(room->childAt(elsewhere), under);
    // The point is still inside the strip, so the press goes through because no button is there
    // and not because it misses the strip.
    ASSERT_TRUE(strip->geometry().contains(area->mapFrom(room.get(), elsewhere)));
    QTest::mouseMove(window, elsewhere);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, elsewhere);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, elsewhere);
    EXPECT_EQ(reached.presses, 1);
    EXPECT_EQ(clicks.count(), 1);
    // A hidden strip takes nothing.
    strip->hide();
    QTest::mouseMove(window, onSettings);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onSettings);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, onSettings);
    // This is the same spot where the press was swallowed before. With the strip hidden it reaches
    // the widget, making two, and no further button signal is sent.
    EXPECT_EQ(reached.presses, 2);
    EXPECT_EQ(clicks.count(), 1);
    under->removeEventFilter(&reached);

    // The room is destroyed while the right is still granted, and only then does the shared
    // meeting info get its old value back.
    room.reset();
    signal.m_cur_meeting_info.translation_right = right;
}
