// The engine over a video codec that refuses every picture: the camera's
// stream ends with the codec error, reported once, and the meeting goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <unistd.h>

#include <testsupport/temphome.h>

#include "engine.h"
#include "testsettings.h"
#include "reportlines.h"
#include "cloudlogin.h"

namespace {

class Reports final : public IKoCloudRTCEngineCallback, public kortc::test::ReportLines {
public:
    void OnEnterRoom(bool success, int64_t) override { Add("enter " + std::to_string(success)); }
    void OnError(int code, const char*) override { Add("error " + std::to_string(code)); }
    void OnUserVideoAvailable(const char* id, bool available, int) override
    {
        Add("video " + std::string(id) + " " + std::to_string(available));
    }
    void OnReceivedMessage(const char* message, const char* sender, const char*, bool) override
    {
        Add("message " + std::string(sender) + " " + message);
    }
    long Count(const std::string& line)
    {
        const std::vector<std::string> lines = Lines();
        return std::count(lines.begin(), lines.end(), line);
    }
};

bool Enter(kortc::Engine& engine, Reports& reports, const std::string& room, const std::string& user,
           const std::string& log)
{
    engine.SetCallback(&reports);
    if (engine.Init("app", MediaRoomKey(room).c_str(), 3, log.c_str()) != 0)
        return false;
    KoCloudRTCVideoEncodeParam p{};
    p.resolution = 108;
    p.fps = 15;
    engine.SetVideoEncoderParam(p);
    engine.EnterRoom(room.c_str(), user.c_str(), 0, user.c_str());
    return reports.WaitForLine("enter 1");
}

TEST(CodecFaultTest, AnEncoderThatFailsEndsTheCameraStreamWithTheCodecErrorOnce)
{
    km::test::TempDir dir;
    // The sender's camera, which the user opens.
    const std::string table = dir.file("devices.json");
    km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"cam"}]})");
    setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
    const std::string room = "codec-fault-" + std::to_string(::getpid());
    Reports senderReports, viewerReports;
    kortc::Engine sender{kortc::test::TestSettings()}, viewer{kortc::test::TestSettings()};
    ASSERT_TRUE(Enter(viewer, viewerReports, room, "viewer", dir.file("viewer")));
    ASSERT_TRUE(Enter(sender, senderReports, room, "cam", dir.file("cam")));
    ASSERT_TRUE(sender.StartLocalPreview(0));
    ASSERT_TRUE(sender.StartPublishVideoStream());
    ASSERT_TRUE(viewerReports.WaitForLine("video cam 1"));
    ASSERT_TRUE(viewer.StartRemoteStream("cam", KoSubscribe_Video, 0));

    // The camera's own encoder: the code the room answers by turning the camera off.
    ASSERT_TRUE(senderReports.WaitForLine("error 3021"));
    // Pictures keep coming from the camera; the stream stays off, unreported.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(senderReports.Count("error 3021"), 1);
    // The meeting goes on: the room still carries the sender's messages, and
    // nothing undecodable reached the viewer.
    sender.SendMessage("still here", "", false);
    EXPECT_TRUE(viewerReports.WaitForLine("message cam still here"));
    EXPECT_EQ(viewerReports.Count("error -1010"), 0);
    sender.Shutdown();
    viewer.Shutdown();
    unsetenv("KORTC_DEVICE_TABLE");
}

} // namespace
