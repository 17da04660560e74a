// The room's audio and video controls as one part of the room, on their
// own: a plain widget in place of the room and a recording host for each
// part it owns.
#include "roommedia.h"

#include "qglobaldata.h"
#include "testenv.h"
#include "videoctrl.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Answers that recording isn't allowed and drops everything else, since these tests don't look at
// recording.
class RecordingHost : public RoomRecordingHost {
public:
    bool MayRecord() const override { return false; }
    void Tip(const QString&) override {}
    void RecordingChanged() override {}
    RecordBarSurroundings BarSurroundings() const override { return {}; }
};

// Fixed answers: role 3 and not logged on. Nothing is recorded.
class SettingsHost : public RoomSettingsDialogsHost {
public:
    void AttachToShare(QWidget*) override {}
    int LocalRole() const override { return 3; }
    bool IsUserLogon() const override { return false; }
};

class SpeakersHost : public RoomSpeakersHost {
public:
    bool IsVoiceActivateUsable() const override { return false; }
    void VoiceActivateUser(const QString&) override {}
    void ReportSeenAt(qint64) override {}
};

// Of all the calls from the device controls just OpenSettings is logged; the others are dropped or
// get a neutral answer.
class DevicesHost : public RoomDevicesHost {
public:
    explicit DevicesHost(Calls& calls) : m_calls(calls) {}
    // Places the popup at the origin in exactly the size asked for, so no toolbar is needed to
    // work out a position.
    QRect ToolPopupRect(int, int width, int height) const override { return {0, 0, width, height}; }
    void ResetToolBarArrow(Kind) override {}
    void SetDevicePresent(Kind, bool) override {}
    void Tip(const QString&) override {}
    // The kind is written as its number, so an expected line must be built from the same enum
    // value.
    void OpenSettings(Kind kind) override { m_calls.push_back("devices settings " + std::to_string(kind)); }
    bool SettingsChangedDevice(Kind) const override { return false; }
    void SpeakersChanged() override {}
    void SetLocalCamera(bool) override {}
    void EndOwnShare(const QString&) override {}

private:
    Calls& m_calls;
};

// Logs the two steps a refusal can lead to, stopping the preview and showing the box. It shares
// its log with DevicesHost, so their order can be compared.
class TogglesHost : public RoomAvTogglesHost {
public:
    explicit TogglesHost(Calls& calls) : m_calls(calls) {}
    bool MayOpenCameraAlone() const override { return true; }
    bool SpeechNeedsRequest() const override { return false; }
    bool CameraTakenByHdmiShare() const override { return false; }
    void Notice(const QString&) override {}
    void HideToolTip() override {}
    void ShowMinCamera(bool) override {}
    void ShowMinMicrophone(bool) override {}
    void SetLocalCamera(bool) override {}
    void AskToOpenCamera() override {}
    void AskToSpeak() override {}
    void DropSpeechQuestion() override {}
    void ParticipantChanged(CVideoCtrl*, int) override {}
    void MicrophoneClosed() override {}
    void SetSpeaker(bool) override {}
    void StopLocalPreview() override { m_calls.push_back("stop preview"); }
    void ShowPermissionBox(bool microphone) override
    {
        m_calls.push_back(microphone ? "box microphone" : "box camera");
    }

private:
    Calls& m_calls;
};

// Owns the room and the log. `calls` is declared first and so outlives the hosts that write to it
// by reference.
class RoomMediaTest : public ::testing::Test {
protected:
    // The hub's control is shared by all tests, so it is blanked before the media part is built on
    // it. The usual delay applies unless a test calls Make again.
    void SetUp() override
    {
        QGlobalData::Instance()->CreateMyVideoCtrl();
        *QGlobalData::Instance()->GetMyVideoCtrl() = CVideoCtrl();
        Make(RoomMedia::kPermissionBoxDelayMs);
    }
    // May be called again within a test: assigning the new widget deletes the earlier room, and
    // `media` then points to the new part. The fixture never deletes `media` itself, so the
    // pointer must not be used after room.reset().
    void Make(int permissionBoxDelayMs)
    {
        room = std::make_unique<QWidget>();
        media = new RoomMedia(room.get(), std::make_unique<RecordingHost>(), std::make_unique<SettingsHost>(),
                              std::make_unique<SpeakersHost>(), permissionBoxDelayMs);
        // The device controls come in a second step after construction; the tests' use of
        // Devices() and of the refusals builds on it.
        media->CreateDeviceControls(std::make_unique<DevicesHost>(calls), std::make_unique<TogglesHost>(calls));
    }
    void TearDown() override
    {
        room.reset();
        *QGlobalData::Instance()->GetMyVideoCtrl() = CVideoCtrl();
    }

    Calls calls;
    std::unique_ptr<QWidget> room;
    RoomMedia* media = nullptr;
};

// Checks that every list is there and has the room as its parent, then that a list's settings
// signal arrives at the host with the camera's kind.
TEST_F(RoomMediaTest, TheDeviceListsStandOverTheRoomAndAnswerToTheDevicesHost)
{
    for (PopMenuDeviceList* list : media->Devices().Lists()) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->parentWidget(), room.get());
    }
    emit media->Devices().List(PopMenuDeviceList::Camera)->sigBtnSettingsClicked();
    EXPECT_EQ(calls, Calls{"devices settings " + std::to_string(PopMenuDeviceList::Camera)});
}

TEST_F(RoomMediaTest, TheSystemsRefusalIsToldOnlyAfterTheDelay)
{
    // The microphone's refusal leads straight to the box, whereas the camera's preview has to stop
    // before its box appears.
    const struct {
        bool microphone;
        Calls calls;
    } cases[] = {{true, {"box microphone"}}, {false, {"stop preview", "box camera"}}};
    // 150 ms leaves room for the look at 30 ms below, which must still find nothing told.
    Make(150);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.microphone ? "microphone" : "camera");
        calls.clear();
        // Both devices are marked open, so that the refused one being closed at the end is a real
        // change.
        QGlobalData::Instance()->GetMyVideoCtrl()->SetOpenMic(true);
        QGlobalData::Instance()->GetMyVideoCtrl()->SetOpenCamera(true);
        if (c.microphone)
            media->RefuseMicrophoneLater();
        else
            media->RefuseCameraLater();
        // The condition never holds, so this simply lets events run for 30 ms.
        SpinUntil([] { return false; }, 30);
        EXPECT_TRUE(calls.empty()) << "told before the delay";
        // Waits for a last line that begins with "box" and not just for any line, since the camera
        // logs "stop preview" first. The 2000 ms are an upper limit and not a fixed wait.
        ASSERT_TRUE(SpinUntil([&] { return !calls.empty() && calls.back().rfind("box", 0) == 0; }, 2000));
        EXPECT_EQ(calls, c.calls);
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        EXPECT_EQ(c.microphone ? me->IsOpenMic() : me->IsOpenCamera(), false) << "the refused device closes";
    }
}

// The room goes while the 30 ms delay is still running, and the wait of 100 ms goes well past it.
// `calls` belongs to the fixture and is still there, so a late box would show up in it.
TEST_F(RoomMediaTest, ARefusalToldAfterTheRoomWentReachesNothing)
{
    Make(30);
    media->RefuseMicrophoneLater();
    room.reset();
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(calls.empty());
}

} // namespace
