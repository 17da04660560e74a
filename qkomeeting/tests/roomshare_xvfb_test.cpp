// Two whole clients in one local-cloud meeting on a real X server: one picks
// a display in the share source dialog and presses "确定"; the server's
// permit starts the engine's capture of that display, and the other client's
// engine reports the share; ending it from the tool bar ends it there too.
// Then the whiteboard chosen the same way starts both rooms' board hosts.
// Someone joining later is shown the share running then.
#include "sharingroad.h"

#include <testwindows.h>

#include <wire/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdlib>

#include <string>

namespace {

using roomclient::RoomClient;
using roomclient::RoomState;

bool Reports(const RoomState& s, const std::string& id, bool on)
{
    return s.value("shared").find(id + ":" + (on ? "1" : "0") + ",") != std::string::npos;
}

TEST(RoomShareRoadTest, ADisplayChosenInTheDialogIsSharedToTheOtherClientAndEnds)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000093";
    ASSERT_TRUE(sharingroad::PutSharingMeeting(script, number, "Share road", "board-key-7"));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud, "offscreen", true);
    RoomClient bob(number, "Bob", cloud, "offscreen", true);
    ASSERT_TRUE(sharingroad::AliceThenBobJoined(alice, bob));
    const std::string aliceId = alice.last.self();

    alice.Send("share");
    EXPECT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("share") == "1" && s.value("own") == "1"; }))
        << "Alice's share status " << alice.last.value("share");
    // The pick is told after the click returns; a state line of the share
    // can come first when the permit is handled within the click.
    EXPECT_TRUE(alice.SawEvent("ROOM picked=桌面") ||
                alice.WaitFor([&](const RoomState&) { return alice.SawEvent("ROOM picked=桌面"); }, 5000));
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) { return Reports(s, aliceId, true); }))
        << "Bob saw: " << bob.last.value("shared");

    alice.Send("stopshare");
    EXPECT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("share") == "0" && s.value("own") == "0"; }));
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) { return Reports(s, aliceId, false); }))
        << "Bob saw: " << bob.last.value("shared");

    // "白板" and "确定": the permit confirms the board share and its
    // broadcast starts the whiteboard host in both rooms.
    alice.Send("board");
    EXPECT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("share") == "3" && s.value("board") == "1"; }))
        << "Alice's share status " << alice.last.value("share") << " host " << alice.last.value("board");
    // The pick is told after the click returns; a state line of the share
    // can come first when the permit is handled within the click.
    EXPECT_TRUE(alice.SawEvent("ROOM picked=白板") ||
                alice.WaitFor([&](const RoomState&) { return alice.SawEvent("ROOM picked=白板"); }, 5000));
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return s.value("share") == "3" && s.value("board") == "1"; }))
        << "Bob's share status " << bob.last.value("share") << " host " << bob.last.value("board");
}

// The watcher's side: the sharer's display (two colour fields put on the X
// server) reaches the watcher as the "sharescreen_" tile with its frames and
// the watching bar; the tile's picture is saved and shows both fields; when
// the sharer stops, the watcher's view of the share stops.
TEST(RoomShareRoadTest, TheWatcherShowsTheSharersPictureAndTheWatchingBarAndStopsWithTheSharer)
{
    km::test::TestWindows x;
    ASSERT_TRUE(x.ok());
    const int w = x.screenWidth(), h = x.screenHeight();
    constexpr uint32_t kRed = 0xd02828, kBlue = 0x2850d0;
    x.Make(0, 0, w / 2, h, kRed, "left field");
    x.Make(w / 2, 0, w - w / 2, h, kBlue, "right field");
    x.Sync();

    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000094";
    ASSERT_TRUE(sharingroad::PutSharingMeeting(script, number, "Watch road"));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud, "offscreen");
    RoomClient bob(number, "Bob", cloud, "offscreen");
    ASSERT_TRUE(sharingroad::AliceThenBobJoined(alice, bob));
    const std::string shareTile = "sharescreen_" + alice.last.self();

    alice.Send("share");
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("own") == "1"; }));
    const auto watching = [&](const RoomState& s) {
        const auto tile = s.peers.find(shareTile);
        return tile != s.peers.end() && tile->second.tile && tile->second.frames >= 5 && s.value("watchbar") == "1";
    };
    ASSERT_TRUE(bob.WaitFor(watching)) << "Bob's peers " << bob.last.value("peers") << " bar "
                                       << bob.last.value("watchbar");
    EXPECT_EQ(QByteArray::fromHex(QByteArray::fromStdString(bob.last.value("watchtext"))),
              QStringLiteral("您正在观看Alice的共享").toUtf8());

    const QString folder = QString::fromStdString(km::test::binDir()) + QStringLiteral("/../test-artifacts/KoMeeting");
    QDir().mkpath(folder);
    const QString shot = folder + QStringLiteral("/watched_share.png");
    QFile::remove(shot);
    bob.Send("shot " + shot.toStdString());
    ASSERT_TRUE(bob.WaitFor([&](const RoomState&) { return bob.SawEvent("ROOM shot=1"); }, 10000));
    QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    // The tile shows the two fields (the encoder's colours are near, not exact).
    const auto near = [](QRgb p, uint32_t rgb) {
        return std::abs(qRed(p) - int(rgb >> 16 & 0xff)) < 48 && std::abs(qGreen(p) - int(rgb >> 8 & 0xff)) < 48 &&
               std::abs(qBlue(p) - int(rgb & 0xff)) < 48;
    };
    long red = 0, blue = 0, all = 0;
    for (int yy = 0; yy < picture.height(); yy += 2)
        for (int xx = 0; xx < picture.width(); xx += 2) {
            const QRgb p = picture.pixel(xx, yy);
            red += near(p, kRed);
            blue += near(p, kBlue);
            ++all;
        }
    EXPECT_GT(red, all / 10) << "red " << red << " blue " << blue << " of " << all;
    EXPECT_GT(blue, all / 10) << "red " << red << " blue " << blue << " of " << all;

    alice.Send("stopshare");
    EXPECT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("own") == "0"; }));
    // Bob's engine reports the share gone and his view of it stops: the
    // share's tile gets no more pictures.
    const std::string aliceId = alice.last.self();
    ASSERT_TRUE(bob.WaitFor([&](const RoomState& s) { return Reports(s, aliceId, false); }))
        << "Bob saw: " << bob.last.value("shared");
    const auto tile = bob.last.peers.find(shareTile);
    const long long shown = tile == bob.last.peers.end() ? 0 : tile->second.frames;
    EXPECT_FALSE(bob.WaitFor(
        [&](const RoomState& s) {
            const auto t = s.peers.find(shareTile);
            return t != s.peers.end() && t->second.frames > shown + 2;
        },
        1500))
        << "Bob's peers " << bob.last.value("peers");
    // The sharer tells the end: the share's tile and the watching bar go.
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) {
        return s.peers.find(shareTile) == s.peers.end() && s.value("watchbar") == "0";
    })) << "Bob's peers " << bob.last.value("peers") << " bar " << bob.last.value("watchbar");
}

// Someone who joins while a share runs is told of it by the join's answer:
// a running screen share shows as the sharer's "sharescreen_" tile, a
// running whiteboard starts the joiner's own board host as a watcher.
TEST(RoomShareRoadTest, ALateJoinerSeesTheRunningScreenShareAndStartsItsBoardHost)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000095";
    ASSERT_TRUE(sharingroad::PutSharingMeeting(script, number, "Late road", "board-key-8"));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud, "offscreen", true);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    const std::string shareTile = "sharescreen_" + alice.last.self();

    alice.Send("share");
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("share") == "1" && s.value("own") == "1"; }));
    {
        RoomClient bob(number, "Bob", cloud, "offscreen", true);
        ASSERT_TRUE(bob.started());
        EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) {
            const auto tile = s.peers.find(shareTile);
            return s.joined() && tile != s.peers.end() && tile->second.tile;
        })) << "Bob's peers " << bob.last.value("peers");
        bob.Send("leave");
        ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.tiles() == 1; }));
    }
    alice.Send("stopshare");
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("share") == "0" && s.value("own") == "0"; }));

    alice.Send("board");
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("share") == "3" && s.value("board") == "1"; }))
        << "Alice's share status " << alice.last.value("share") << " host " << alice.last.value("board");
    EXPECT_EQ(alice.last.value("boardvalue7"), "1") << "the sharer's host starts the board";

    RoomClient carol(number, "Carol", cloud, "offscreen", true);
    ASSERT_TRUE(carol.started());
    EXPECT_TRUE(carol.WaitFor([](const RoomState& s) { return s.joined() && s.value("board") == "1"; }))
        << "Carol's host " << carol.last.value("board");
    // Exactly one host, reading its key from standard input, not the board's starter.
    EXPECT_TRUE(carol.WaitFor([](const RoomState& s) { return s.value("boardhosts") == "1"; }, 5000))
        << "Carol's hosts " << carol.last.value("boardhosts");
    EXPECT_EQ(carol.last.value("boardvalue6"), "-");
    EXPECT_EQ(carol.last.value("boardvalue7"), "0");
    // The screen share has ended: no tile of it for the late joiner.
    EXPECT_EQ(carol.last.peers.count(shareTile), 0u) << "Carol's peers " << carol.last.value("peers");
}

} // namespace
