// The engine's errors and warnings on their own: a recording host, the
// local participant in the client's hub; one table row per code.
#include "roomrtcerrors.h"

#include "meetingroomrules.h"
#include "qglobaldata.h"
#include "thisclient.h"
#include "videoctrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Checks what the room is told to do for each code the engine reports. A test passes a code to
// OnError or OnWarning, the recording host writes a line of text for each action asked of it, and
// the whole log is compared, so both the steps and their order count. Questions about the devices
// are answered from this struct, which a test may change between calls. Some outcomes also depend
// on the local participant in the shared hub, which teardown restores.
struct Devices {
    bool camera = true;
    bool microphone = true;
};

class RecordingHost : public RoomRtcErrorsHost {
public:
    // Keeps references, not copies: a change to the fixture's devices takes effect at once, and
    // both objects must outlive the host.
    RecordingHost(const Devices& devices, Log& log) : m_devices(devices), m_log(log) {}
    void Tip(const QString& text) override { m_log.push_back("tip " + text.toStdString()); }
    void EngineTip(const QString& text) override { m_log.push_back("engine tip " + text.toStdString()); }
    // The two device questions leave no trace in the log, so the tables list actions only.
    bool HasCamera() const override { return m_devices.camera; }
    bool HasMicrophone() const override { return m_devices.microphone; }
    // The flag shows in the text, so a row can tell a stop that is reported to the server from a
    // silent one.
    void StopLocalPreview(bool report) override { m_log.push_back(report ? "stop preview reported" : "stop preview"); }
    void EngineClosedCamera() override { m_log.push_back("camera closed"); }
    void EngineClosedMicrophone() override { m_log.push_back("mic closed"); }
    void AskAboutMicrophoneFault() override { m_log.push_back("mic fault box"); }
    void RefuseMicrophoneLater() override { m_log.push_back("refuse mic later"); }
    void RefuseCameraLater() override { m_log.push_back("refuse camera later"); }
    void AudioFailed() override { m_log.push_back("audio failed"); }
    void CloseMicrophoneAsShareBar() override { m_log.push_back("share bar mic off"); }
    void CloseCameraAsShareBar() override { m_log.push_back("share bar camera off"); }
    void BrokenBox(int kind, const QString& text) override
    {
        // The kind comes before the text: kind 1 is logged as "box 1 " and the message.
        m_log.push_back("box " + std::to_string(kind) + " " + text.toStdString());
    }
    void StopOwnShare() override { m_log.push_back("stop share"); }
    void SharedWindowClosed() override { m_log.push_back("shared window closed"); }
    void ShareAudioFailed() override { m_log.push_back("share audio failed"); }
    void ChatTip(const QString& text) override { m_log.push_back("chat tip " + text.toStdString()); }
    void RecordingStopped() override { m_log.push_back("recording stopped"); }
    void AskToLowerShareResolution() override { m_log.push_back("lower resolution box"); }

private:
    const Devices& m_devices;
    Log& m_log;
};

class RoomRtcErrorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        BlankSelf();
        errors = std::make_unique<RoomRtcErrors>(std::make_unique<RecordingHost>(devices, log));
    }
    void TearDown() override
    {
        // Puts the participant back if a test ended while it was taken out; this must come before
        // the reset below, which writes through that pointer.
        if (saved)
            hub->m_pMyVideoCtrl = saved;
        *hub->GetMyVideoCtrl() = CVideoCtrl();
    }
    // Dereferences without a check, so it must not be called between WithoutMe and the restore.
    CVideoCtrl& Me() { return *hub->GetMyVideoCtrl(); }
    // The engine may report before the local participant exists.
    void WithoutMe()
    {
        // From here saved is the fixture's only hold on the participant. A second call before the
        // restore would overwrite it with null.
        saved = hub->m_pMyVideoCtrl;
        hub->m_pMyVideoCtrl = nullptr;
    }

    QGlobalData* hub = nullptr;
    CVideoCtrl* saved = nullptr;
    Devices devices;
    Log log;
    // Declared last and so destroyed first, while the log and devices its host refers to still
    // exist.
    std::unique_ptr<RoomRtcErrors> errors;
};

const std::string kVideoBroken = "您的视频发生异常错误，已自动关闭，请重新开启";

TEST_F(RoomRtcErrorsTest, EachErrorCodeTakesItsOwnStepsInOrder)
{
    struct Case {
        int code;
        Log expected;
    };
    // Order differs by code: 3000 closes the camera before its tip, while 3004 shows the tip
    // before closing the microphone. Codes 3022, 3023 and 3103 share one outcome.
    const std::vector<Case> cases{
        {4007, {"tip RTC订阅用户失败"}},
        {3003, {"tip 打开摄像头失败"}},
        {3017, {"tip 共享已暂停，请将共享的窗口置于最上方"}},
        {3000, {"stop preview reported", "camera closed", "tip 打开摄像头失败，请检查摄像头"}},
        {3004, {"tip 打开麦克风失败，请检查麦克风", "mic closed"}},
        {3019, {"mic closed", "mic fault box"}},
        {3005, {"refuse mic later", "audio failed"}},
        {3001, {"refuse camera later"}},
        {3020, {"share bar mic off", "box 1 您的通话发生异常错误，已自动关闭，请重新开启"}},
        {3021, {"share bar camera off", "stop preview reported", "box 0 " + kVideoBroken}},
        {3022, {"stop share", "box 2 您的共享发生异常错误，已自动关闭，请重新开启"}},
        {3023, {"stop share", "box 2 您的共享发生异常错误，已自动关闭，请重新开启"}},
        {3103, {"stop share", "box 2 您的共享发生异常错误，已自动关闭，请重新开启"}},
        {3016, {"shared window closed"}},
        {3018, {"share audio failed"}},
        {3101, {"share audio failed"}},
        // The engine's own words only.
        {1012, {"engine tip [RTCSDK]进房参数为空"}},
        {2016, {"engine tip [RTCSDK]当前用户没有上行辅路"}},
        {4008, {"engine tip [RTCSDK] 信令断连！正在重新连接..."}},
        {4019, {"engine tip [RTCSDK]请求接收视频项超时"}},
        // Known to the engine, nothing for the room to do.
        {1011, {}},
        {2011, {}},
        {4004, {}},
        {0, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        log.clear();
        // With identity 1 the preview stops are reported; with 0 the row for 3000 would read "stop
        // preview" instead.
        Me().SetIdentity(1);
        // The result is 0 even for codes that do nothing. The text passed in appears in no
        // expected row, as the messages are chosen by code.
        EXPECT_EQ(errors->OnError(c.code, QStringLiteral("engine text")), 0);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(RoomRtcErrorsTest, TheLocalDevicesMarksFollowTheBrokenDevice)
{
    Me().SetIdentity(1);
    Me().SetHasCamera(true);
    Me().SetOpenCamera(true);
    Me().SetOpenMic(true);
    // 3020 concerns the microphone alone, so the camera mark must survive it.
    errors->OnError(3020, QString());
    EXPECT_FALSE(Me().IsOpenMic()) << "the engine closed the microphone";
    EXPECT_TRUE(Me().IsOpenCamera());
    errors->OnError(3021, QString());
    EXPECT_FALSE(Me().IsOpenCamera());
    EXPECT_TRUE(Me().m_bHasCamera) << "a broken call keeps the device";
    // 3021 has just cleared this mark; it is set again so that 3000 meets an open camera.
    Me().SetOpenCamera(true);
    errors->OnError(3000, QString());
    EXPECT_FALSE(Me().m_bHasCamera) << "a camera that fails to open counts as missing";
}

TEST_F(RoomRtcErrorsTest, DeviceFailuresAskTheEngineAndTheParticipant)
{
    struct Case {
        int code;
        // When me is false the hub has no local participant during the call.
        bool camera, microphone, me;
        int identity;
        Log expected;
    };
    // Without the device the room shows no message: 3000 only stops the preview and 3004 does
    // nothing. Without the participant the stop goes unreported even in a row with identity 1, yet
    // 3021 still shows its box.
    const std::vector<Case> cases{
        // An audience member reports nothing to the server.
        {3000, true, true, true, 0, {"stop preview", "camera closed", "tip 打开摄像头失败，请检查摄像头"}},
        {3000, false, true, true, 1, {"stop preview reported"}},
        {3000, true, true, false, 1, {"stop preview"}},
        {3004, true, false, true, 1, {}},
        {3004, true, true, false, 1, {}},
        {3021, true, true, false, 1, {"share bar camera off", "stop preview", "box 0 " + kVideoBroken}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " camera " << c.camera << " mic " << c.microphone << " me "
                                        << c.me << " identity " << c.identity);
        log.clear();
        devices.camera = c.camera;
        devices.microphone = c.microphone;
        // Set before the participant is taken out, since Me() needs it in the hub.
        Me().SetIdentity(c.identity);
        if (!c.me)
            WithoutMe();
        errors->OnError(c.code, QString());
        if (!c.me) {
            // Restored at once, because the next row begins by writing to the participant.
            hub->m_pMyVideoCtrl = saved;
            saved = nullptr;
        }
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(RoomRtcErrorsTest, WarningsEndTheRecordingOrAskAboutTheShare)
{
    struct Case {
        int code;
        Log expected;
    };
    // 3000 and 1012 both act when they come through OnError; as warnings they must leave the log
    // empty.
    const std::vector<Case> cases{
        {2108, {"chat tip 启动录制失败，请重新再试", "recording stopped"}},
        {2109, {"recording stopped"}},
        {6101, {"lower resolution box"}},
        // An error's code is no warning, nor its words.
        {3000, {}},
        {1012, {}},
        {1234, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        log.clear();
        // Warnings return 0 too, whether the code is handled or ignored.
        EXPECT_EQ(errors->OnWarning(c.code, QStringLiteral("engine text")), 0);
        EXPECT_EQ(log, c.expected);
    }
}

} // namespace
