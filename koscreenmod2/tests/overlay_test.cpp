/*
 * Checks what the tile overlay shows and reports, then how caption rows are laid out. OverlayRig
 * puts a QDlgPlayInfo on a shown 640x360 tile and hands it a person record. Most overlay tests
 * edit that record or the QKOScreenConfig singleton, call calcDisplayPos() or paint(), and then
 * read the resulting rectangles and flags. Clicks come back as signals of the singleton, counted
 * by QSignalSpy. The singleton outlives every rig, so a pointer or flag left in it would reach
 * later tests. The caption test needs no widget.
 */
#include "captionlayout.h"
#include "personinfo.h"
#include "qdlgplayinfo.h"
#include "qkoscreenconfig.h"
#include "qmypagectrl.h"
#include "testapp.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using koscreen::shortNameFor;
using koscreen::volumeLevel;

TEST(Overlay, InitialsByKindOfName)
{
    // Digits and Chinese names give their last two characters and Latin names their first two,
    // after trimming. A name that mixes scripts gives only its first character, so "Ann 王" becomes
    // "A".
    struct Case {
        const char* name;
        const char* initials;
    } cases[] = {
        {"13912345678", "78"},
        {"alice", "al"},
        {"  Bob  ", "Bo"},
        {"王小明", "小明"},
        {"王", "王"},
        {"Ann 王", "A"},
        {"王a", "王"},
        {"\xF0\x9F\x98\x80smile", "\xF0\x9F\x98\x80"},   // an emoji stays whole
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortNameFor(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
}

TEST(Overlay, VolumeLevelsAndFaceColours)
{
    // The volumes sit on both sides of each step: 9 is still level 1 and 10 is level 2, then a new
    // level starts every 15, up to 85 for level 7.
    const int volumes[] = {0, 9, 10, 24, 25, 39, 40, 54, 55, 69, 70, 84, 85, 100};
    const int levels[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7};
    for (size_t i = 0; i < std::size(volumes); ++i)
        EXPECT_EQ(volumeLevel(volumes[i]), levels[i]) << volumes[i];
    // A negative index takes the colour of index 0, and indexes past the end wrap round.
    EXPECT_EQ(koscreen::faceColor(0), koscreen::faceColor(-3));
    EXPECT_EQ(koscreen::faceColor(5), koscreen::faceColor(1));
    EXPECT_EQ(koscreen::faceColor(4), QColor(112, 98, 248));
}

namespace {

struct OverlayRig {
    // Members are built in declaration order, so testApp() runs before tile is constructed. A
    // QWidget needs the QApplication to exist, and a call in the rig's constructor body would come
    // too late.
    struct AppFirst {
        AppFirst() { testApp(); }
    } appFirst;
    QWidget tile;
    // Owned by tile as its Qt child, so the rig never deletes it.
    QDlgPlayInfo* info;
    tagPersonInfo rec;

    OverlayRig()
    {
        tile.resize(640, 360);
        info = new QDlgPlayInfo(&tile);
        info->setGeometry(0, 0, 640, 360);
        rec.userID = QStringLiteral("u1");
        rec.userName = QStringLiteral("Alice");
        // isVisible() on a child is false until its ancestors are shown, and the spinner test
        // relies on it.
        tile.show();
        info->setPersonData(&rec);
        QKOScreenConfig::GetInstance()->resetState();
    }
    // grab() renders the widget at once, so the paint code runs without waiting for the event
    // loop.
    void paint() { info->grab(); }
};

} // namespace

TEST(Overlay, MicrophoneImageFollowsMuteVolumeAndPresence)
{
    OverlayRig rig;
    struct Case {
        bool mute, hasMic;
        int volume;
        // An open microphone gives 2 + volumeLevel: volume 9 is level 1 and image 3, volume 85 is
        // level 7 and image 9. Mute wins over volume, and a missing microphone wins over mute.
        int image;   // 0 closed, 1 open, 2 none, 3.. volume level 1..
    } cases[] = {
        {true, true, 90, 0},
        {false, true, 9, 3},
        {false, true, 85, 9},
        {false, false, 50, 2},
        {true, false, 0, 2},
    };
    for (const Case& c : cases) {
        rig.rec.bMute = c.mute;
        rig.rec.bHasMic = c.hasMic;
        rig.rec.iVolume = c.volume;
        rig.info->calcDisplayPos();
        EXPECT_EQ(rig.info->micImageIndex(), c.image) << c.mute << c.hasMic << c.volume;
    }
}

TEST(Overlay, SmallTileHeadAndSplitModesLook)
{
    OverlayRig rig;
    QKOScreenConfig* c = QKOScreenConfig::GetInstance();
    // In mode 5 a tile that is not the focus widget counts as small. Once it is the focus, the
    // head is 100x100 and centred: (640 - 100) / 2 = 270 and (360 - 100) / 2 = 130.
    c->m_iCurScreenMode = 5;
    c->m_pFocusWidget = nullptr;
    rig.info->calcDisplayPos();
    EXPECT_TRUE(rig.info->isSmall());
    EXPECT_EQ(rig.info->headRect().height(), 144);   // 40 % of 360
    c->m_pFocusWidget = &rig.tile;
    rig.info->calcDisplayPos();
    EXPECT_FALSE(rig.info->isSmall());
    EXPECT_EQ(rig.info->headRect(), QRect(270, 130, 100, 100));
    // Six split: a tile that is not the big one is secondary, and stops being
    // so once the split modes are left.
    c->m_iCurScreenMode = 2;
    c->m_pCutBigWidget = nullptr;
    rig.info->calcDisplayPos();
    EXPECT_TRUE(rig.info->isSecondary());
    c->m_iCurScreenMode = 1;
    rig.info->calcDisplayPos();
    EXPECT_FALSE(rig.info->isSecondary());
    // The singleton must not keep the address of a tile that goes away with rig.
    c->m_pFocusWidget = nullptr;
    EXPECT_EQ(rig.info->moreRect(), QRect(640 - 32 - 4, 360 - 24 - 4, 32, 24));
}

TEST(Overlay, PressesOnMicAndMoreBecomeNotifications)
{
    OverlayRig rig;
    QKOScreenConfig* c = QKOScreenConfig::GetInstance();
    QSignalSpy mic(c, &QKOScreenConfig::notifyClickAudioCtrl);
    QSignalSpy more(c, &QKOScreenConfig::notifyClickMore);
    rig.paint();
    QTest::mouseClick(rig.info, Qt::LeftButton, Qt::NoModifier, rig.info->micRect().center());
    ASSERT_EQ(mic.count(), 1);
    EXPECT_EQ(mic.at(0).at(0).value<void*>(), &rig.rec);
    QTest::mouseClick(rig.info, Qt::LeftButton, Qt::NoModifier, rig.info->moreRect().center());
    ASSERT_EQ(more.count(), 1);
    // The second argument is a global x: the overlay's left edge plus 600, which is 4 px left of
    // the button's own edge at 604.
    EXPECT_EQ(more.at(0).at(1).toInt(), rig.info->mapToGlobal(QPoint(0, 0)).x() + 640 - 32 - 8);
    // An invited person: neither button reports.
    rig.rec.userID = QStringLiteral("unjoined_u1");
    rig.paint();
    QTest::mouseClick(rig.info, Qt::LeftButton, Qt::NoModifier, rig.info->micRect().center());
    QTest::mouseClick(rig.info, Qt::LeftButton, Qt::NoModifier, rig.info->moreRect().center());
    // The spies keep counting through the whole test, so 1 here means the second pair of clicks
    // added nothing.
    EXPECT_EQ(mic.count(), 1);
    EXPECT_EQ(more.count(), 1);
}

TEST(Overlay, ShareTilesReportNoMoreClick)
{
    OverlayRig rig;
    tagPersonInfo share;
    share.userID = QStringLiteral("sharescreen_u1");
    share.userName = QStringLiteral("Alice");
    rig.info->setPersonData(&share);
    rig.info->calcDisplayPos();
    QSignalSpy more(QKOScreenConfig::GetInstance(), &QKOScreenConfig::notifyClickMore);
    QTest::mouseClick(rig.info, Qt::LeftButton, Qt::NoModifier, rig.info->moreRect().center());
    EXPECT_EQ(more.count(), 0);
    // The name is still "Alice"; the share id alone leaves the initials empty.
    EXPECT_TRUE(rig.info->shortName().isEmpty());
    // share is declared after rig and so destroyed before it; the overlay has to let go of its
    // address first.
    rig.info->setPersonData(nullptr);
}

TEST(Overlay, ReinviteButtonOnlyForManagersAndEndedCalls)
{
    OverlayRig rig;
    QKOScreenConfig* c = QKOScreenConfig::GetInstance();
    rig.rec.userID = QStringLiteral("unjoined_u1");
    rig.rec.bPreview = false;
    struct Case {
        int status;
        bool manager;
        // Status 10 hides the button even from a manager, 11 to 13 show it, and status 11 without
        // the manager flag hides it again.
        bool shown;
    } cases[] = {{10, true, false}, {11, true, true}, {12, true, true}, {13, true, true}, {11, false, false}};
    for (const Case& k : cases) {
        rig.rec.m_iStatus = k.status;
        c->m_bSelfIsManager = k.manager;
        rig.info->calcDisplayPos();
        rig.paint();
        EXPECT_EQ(!rig.info->recallRect().isEmpty(), k.shown) << k.status << " " << k.manager;
    }
    c->m_bSelfIsManager = false;
}

TEST(Overlay, SpinnerWaitsForTheFirstNetworkLevelAndGivesUp)
{
    OverlayRig rig;
    rig.rec.iNetLevel = 0;
    rig.info->calcDisplayPos();
    rig.paint();
    NetWeakLoading* spinner = rig.info->spinner();
    EXPECT_TRUE(spinner->isVisible());
    // Called directly, so the test does not wait for the real time-out. It hides the spinner and
    // also writes the result into the person record.
    rig.info->onLoadingTimeout();
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(rig.rec.iNetLevel, -1);
    EXPECT_TRUE(rig.rec.bNetLoadTimeout);
    // The local user never waits on a spinner.
    rig.rec.bSelf = true;
    rig.rec.iNetLevel = 0;
    // With the time-out undone and the level back at 0, bSelf is the only thing left that can keep
    // the spinner hidden.
    rig.rec.bNetLoadTimeout = false;
    rig.paint();
    EXPECT_FALSE(spinner->isVisible());
}

TEST(Captions, NewestFourLowestFirstAndLongOnesBrokenOnce)
{
    std::map<int, ST_Subtitle> store;
    for (int id = 1; id <= 5; ++id)
        store[id] = ST_Subtitle{id, QStringLiteral("Speaker%1").arg(id), QStringLiteral("line %1").arg(id)};
    // Ten pixels per character keeps the arithmetic visible.
    const auto width = [](const QString& t) { return int(t.size()) * 10; };
    auto rows = koscreen::layoutCaptions(store, 1280, 690, width);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text, QStringLiteral("line 5"));
    // The text is 6 characters, 60 px, and the bubble adds 60 px around it. Rows are 40 px high
    // with a 5 px gap, hence the step of 45 below.
    EXPECT_EQ(rows[0].bubble, QRect(120, 570, 60 + 60, 40));
    EXPECT_EQ(rows[0].circle, QRect(130, 575, 30, 30));
    EXPECT_EQ(rows[0].initial, QStringLiteral("S"));
    EXPECT_EQ(rows[1].bubble.top(), 570 - 45);
    EXPECT_EQ(rows[3].text, QStringLiteral("line 2"));

    // 120 characters: the bubble would end past 1280 - 120, so the row takes
    // two lines and breaks before the character that passes 1280 - 300 px.
    store.clear();
    store[1] = ST_Subtitle{0, QStringLiteral("Ann"), QString(120, QLatin1Char('x'))};
    rows = koscreen::layoutCaptions(store, 1280, 690, width);
    ASSERT_EQ(rows.size(), 1u);
    // A two-line row grows upwards: 530 + 80 ends at the same 610 as 570 + 40.
    EXPECT_EQ(rows[0].bubble.top(), 570 - 40);
    EXPECT_EQ(rows[0].bubble.height(), 80);
    EXPECT_EQ(rows[0].bubble.right(), 1280 - 120);
    EXPECT_EQ(rows[0].textBox.right(), 1280 - 125);
    // 98 characters take 980 px, exactly 1280 - 300. The 99th would pass it, so the break stands
    // at index 98 and the other 22 characters go on the second line.
    EXPECT_EQ(rows[0].text.indexOf(QLatin1Char('\n')), 98);
    EXPECT_EQ(rows[0].text.count(QLatin1Char('\n')), 1);
}
