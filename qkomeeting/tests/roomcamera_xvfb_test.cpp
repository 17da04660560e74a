// A member who joins with the camera off and the microphone on: the room of
// another member, drawn on a real X server, shows that member's avatar (a
// still picture with the avatar's colour) where its own camera tile moves.
#include "cloudmeetingjoin.h"
#include "roomclient.h"

#include <wire/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <platform/x11grab.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace {

using roomclient::RoomClient;
using roomclient::RoomState;
using roomclient::ToHex;

struct Rect {
    int x = -1, y = -1, w = 0, h = 0;
};

// The place on the screen of the tile the room shows for `name`: its place
// in its window ("tilerects") and the window's place as the X server has it.
bool TileOf(RoomClient& client, platform::x11::Grabber& grabber, const std::string& name, Rect& out)
{
    const size_t before = client.Events("ROOM tilerect=").size();
    client.Send("tilerects");
    if (!client.WaitFor([&](const RoomState&) { return client.Events("ROOM tilerect=").size() > before; }))
        return false;
    bool found = false;
    for (const std::string& e : client.Events("ROOM tilerect=")) {
        const auto colon = e.find(':');
        if (colon == std::string::npos || e.substr(0, colon) != ToHex(name))
            continue;
        char comma;
        unsigned long long window = 0;
        std::istringstream in(e.substr(colon + 1));
        int wx = 0, wy = 0, ww = 0, wh = 0;
        found = bool(in >> out.x >> comma >> out.y >> comma >> out.w >> comma >> out.h >> comma >> window) &&
                out.w > 40 && out.h > 40 && grabber.WindowArea(uintptr_t(window), wx, wy, ww, wh);
        out.x += wx;
        out.y += wy;
    }
    return found;
}

// The avatar's colours (one per participant, chosen by the screen module).
int AvatarPixels(const platform::x11::Image& image)
{
    static const QColor kFaces[] = {QColor(112, 98, 248), QColor(94, 176, 242), QColor(95, 203, 146),
                                    QColor(195, 109, 241)};
    int n = 0;
    for (size_t i = 0; i + 3 < image.bgra.size(); i += 4) {
        for (const QColor& f : kFaces) {
            if (std::abs(image.bgra[i + 2] - f.red()) <= 6 && std::abs(image.bgra[i + 1] - f.green()) <= 6 &&
                std::abs(image.bgra[i] - f.blue()) <= 6) {
                ++n;
                break;
            }
        }
    }
    return n;
}

TEST(RoomCameraRoadTest, AMemberWithTheCameraOffIsShownByItsAvatarOnTheScreen)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000098";
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "Camera off"));
    const std::string cloud = localcloud::DefaultDataFolder();
    std::string error;
    auto grabber = platform::x11::Grabber::Open(nullptr, &error);
    ASSERT_TRUE(grabber) << error;

    // Alice's room on the X server, her camera on; Bob's offscreen, his
    // microphone on and his camera off.
    RoomClient alice(number, "Alice", cloud, "xcb");
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && std::atoll(s.value("selfframes").c_str()) > 5; }))
        << "Alice's own camera frames " << alice.last.value("selfframes");
    RoomClient bob(number, "Bob", cloud, "offscreen", false, {}, {},
                   {{"KM_ROOMCHILD_CAMERA", "0"}, {"KM_ROOMCHILD_MIC", "1"}});
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && s.me.mic; })) << "Bob's microphone";
    const std::string bobId = bob.last.self();
    ASSERT_TRUE(alice.WaitFor([&](const RoomState& s) {
        auto it = s.peers.find(bobId);
        return it != s.peers.end() && it->second.tile && s.people.count(bobId) && s.people.at(bobId).mic;
    })) << "Alice's peers " << alice.last.value("peers");

    alice.Send("place 0 0");
    Rect bobTile, aliceTile;
    // Until the server has the room where it was put.
    const auto onScreen = [](const Rect& r) { return r.x >= 0 && r.y >= 0; };
    for (int i = 0; i < 50 && !(onScreen(bobTile) && bobTile.w > 0); ++i)
        ASSERT_TRUE(TileOf(alice, *grabber, "Bob", bobTile)) << "no tile of Bob in Alice's room";
    ASSERT_TRUE(TileOf(alice, *grabber, "Alice", aliceTile)) << "no tile of Alice's own";
    platform::x11::Image bobBefore, aliceBefore, bobAfter, aliceAfter;
    const auto where = [](const Rect& r) {
        return std::to_string(r.w) + "x" + std::to_string(r.h) + " at " + std::to_string(r.x) + "," + std::to_string(r.y);
    };
    ASSERT_TRUE(grabber->GrabArea(bobTile.x, bobTile.y, bobTile.w, bobTile.h, bobBefore)) << where(bobTile);
    ASSERT_TRUE(grabber->GrabArea(aliceTile.x, aliceTile.y, aliceTile.w, aliceTile.h, aliceBefore)) << where(aliceTile);
    // Alice's own camera shows more pictures meanwhile.
    const long long shown = std::atoll(alice.last.value("selfframes").c_str());
    ASSERT_TRUE(alice.WaitFor([&](const RoomState& s) { return std::atoll(s.value("selfframes").c_str()) > shown + 25; }));
    ASSERT_TRUE(grabber->GrabArea(bobTile.x, bobTile.y, bobTile.w, bobTile.h, bobAfter));
    ASSERT_TRUE(grabber->GrabArea(aliceTile.x, aliceTile.y, aliceTile.w, aliceTile.h, aliceAfter));

    // The two tiles as the screen shows them, for eyes (build/test-artifacts/KoMeeting).
    const QString folder = QString::fromStdString(km::test::binDir()) + QStringLiteral("/../test-artifacts/KoMeeting");
    QDir().mkpath(folder);
    for (const auto& [image, name] : {std::pair{&bobAfter, "camera_off_tile.png"}, std::pair{&aliceAfter, "camera_on_tile.png"}})
        QImage(image->bgra.data(), image->width, image->height, image->width * 4, QImage::Format_RGB32)
            .save(folder + QLatin1Char('/') + QLatin1String(name));

    EXPECT_TRUE(aliceBefore.bgra != aliceAfter.bgra) << "Alice's camera tile does not move: the screen shows no pictures";
    EXPECT_TRUE(bobBefore.bgra == bobAfter.bgra) << "Bob's tile moves: pictures of a closed camera";
    EXPECT_GT(AvatarPixels(bobAfter), bobTile.w * bobTile.h / 100) << "no avatar in Bob's tile";
    EXPECT_EQ(alice.last.peers[bobId].frames, 0) << "pictures of Bob's closed camera were played";
}

} // namespace
