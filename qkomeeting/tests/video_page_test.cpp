// The video page over a recording engine, and the preview's frame copy.
#include "ckosignallistener.h"
#include "comboboxlistformainui.h"
#include "mainui_setting_videodlg.h"
#include "mainuisettingvideowgt.h"
#include "qglobaldata.h"
#include "recordingrtc.h"
#include "testenv.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QSettings>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// An I420 frame whose bytes tell their plane and place apart.
struct Frame {
    Frame(unsigned w, unsigned h) : bytes(size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2))
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7 + i / 251) & 0xFF);
        record.videoFormat = 1;
        record.bufferType = 0;
        record.data = bytes.data();
        record.length = uint32_t(bytes.size());
        record.width = w;
        record.height = h;
    }
    std::vector<char> bytes;
    KoCloudRTCVideoFrame record{};
};

void Deliver(mainui_setting_videodlg& view, Frame& frame)
{
    // Frames come on the engine's thread.
    std::thread([&] { view.OnRenderVideoFrame("local", TagKoCloudRTCStreamType(0), &frame.record); }).join();
}

TEST(PreviewCopy, RowsAreCutToAMultipleOfEightAndPacked)
{
    mainui_setting_videodlg view;
    Frame frame(636, 480);
    Deliver(view, frame);
    ASSERT_EQ(view.VideoWidth(), 632);
    ASSERT_EQ(view.VideoHeight(), 480);
    const QByteArray copy = view.BufferSnapshot();
    ASSERT_EQ(copy.size(), 632 * 480 + 2 * 316 * 240);
    const char* src = frame.bytes.data();
    for (int r : {0, 1, 239, 479}) {
        for (int c : {0, 1, 631}) {
            ASSERT_EQ(copy[r * 632 + c], src[r * 636 + c]) << "Y " << r << "," << c;
        }
    }
    const char* u = src + 636 * 480;
    const char* v = u + 318 * 240;
    for (int r : {0, 1, 239}) {
        for (int c : {0, 315}) {
            ASSERT_EQ(copy[632 * 480 + r * 316 + c], u[r * 318 + c]) << "U " << r << "," << c;
            ASSERT_EQ(copy[632 * 480 + 316 * 240 + r * 316 + c], v[r * 318 + c]) << "V " << r << "," << c;
        }
    }
    EXPECT_TRUE(view.HasFrame());
}

TEST(PreviewCopy, TheBufferGrowsOnlyWhenASizeNeedsMore)
{
    mainui_setting_videodlg view;
    EXPECT_EQ(view.BufferLength(), 4147200);
    struct Case {
        unsigned w, h;
        int width, length;
    };
    const Case cases[] = {
        {640, 360, 640, 4147200}, {1280, 720, 1280, 4147200}, {3840, 2160, 3840, 16588800}, {640, 360, 640, 16588800},
        {7, 360, 640, 16588800},  // narrower than 8: nothing stored changes
        {640, 0, 640, 16588800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Frame frame(c.w, c.h);
        Deliver(view, frame);
        EXPECT_EQ(view.VideoWidth(), c.width);
        EXPECT_EQ(view.BufferLength(), c.length);
        EXPECT_TRUE(view.HasFrame()) << "every frame counts as received";
    }
}

TEST(PreviewCopy, ARecordShorterThanItsPlanesIsDropped)
{
    mainui_setting_videodlg view;
    Frame frame(640, 360);
    frame.record.length = 640 * 360;
    Deliver(view, frame);
    EXPECT_EQ(view.VideoWidth(), 0);
    EXPECT_FALSE(view.HasFrame());
}

TEST(PreviewCopy, AStalledPictureGivesWayAfterTwoAndAHalfSeconds)
{
    qint64 now = 1000;
    mainui_setting_videodlg view(nullptr, [&] { return now; });
    Frame frame(64, 48);
    Deliver(view, frame);
    struct Case {
        qint64 at;
        bool frame;
    };
    for (const Case& c : {Case{1000, true}, Case{3500, true}, Case{3501, false}}) {
        now = c.at;
        view.CheckStale();
        EXPECT_EQ(view.HasFrame(), c.frame) << c.at;
    }
    Deliver(view, frame);
    EXPECT_TRUE(view.HasFrame());
    view.show();
    EXPECT_FALSE(view.HasFrame()) << "a show starts with the background";
}

class VideoPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(rtc.engine, nullptr);
        rtc.engine->cameras.entries = {{"Cam A", "cam-a", {}}, {"Cam B", "cam-b", {}}};
    }
    km::test::TempHome home;
    ClientFixture client;
    RecordingRtc rtc;
};

TEST_F(VideoPageTest, ShowStartsThePreviewAndFillsTheList)
{
    CGlobal& g = CGlobal::Instance();
    g.m_qstrSelectCameraID = QStringLiteral("cam-b");
    g.SetClarityFirst(true);
    g.SetCameraMirror(false);
    // No local participant before any meeting: the page must not need one.
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* const me = hub->m_pMyVideoCtrl;
    hub->m_pMyVideoCtrl = nullptr;
    EXPECT_FALSE(MainUISettingVideoWgt::ReportFlag());
    MainUISettingVideoWgt page;
    rtc.engine->ClearCalls();
    page.show();
    EXPECT_EQ(rtc.engine->CallsStartingWith("StartLocalPreview").size(), 1u);
    EXPECT_EQ(ItemTexts(page.cbxAvailableVideo), (QStringList{"Cam A", "Cam B"}));
    EXPECT_EQ(page.cbxAvailableVideo->currentText(), QStringLiteral("Cam B"));
    EXPECT_TRUE(page.checkBoxVideoClarityFirst->isChecked());
    EXPECT_EQ(rtc.engine->LastCall("SetVideoOption"), "SetVideoOption(3,<null>,1)");
    EXPECT_FALSE(page.ckxMappingEffect->isChecked());
    EXPECT_EQ(rtc.engine->LastCall("SetLocalVideoMirror"), "SetLocalVideoMirror(0)");
    EXPECT_EQ(page.cbxAvailableVideo->x() + page.cbxAvailableVideo->width(), 40 + 592);
    hub->m_pMyVideoCtrl = me;
}

TEST(VideoPageReport, OnlyAParticipantWithAnIdentityIsReported)
{
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* const saved = hub->m_pMyVideoCtrl;
    CVideoCtrl me;
    hub->m_pMyVideoCtrl = &me;
    me.m_iIdentity = 0;
    EXPECT_FALSE(MainUISettingVideoWgt::ReportFlag());
    me.m_iIdentity = 1;
    EXPECT_TRUE(MainUISettingVideoWgt::ReportFlag());
    hub->m_pMyVideoCtrl = saved;
}

TEST_F(VideoPageTest, ChoicesGoToTheEngineAndTheFile)
{
    MainUISettingVideoWgt page;
    page.show();
    rtc.engine->ClearCalls();
    ASSERT_EQ(page.cbxAvailableVideo->currentIndex(), 0);
    page.cbxAvailableVideo->setCurrentIndex(1);
    EXPECT_EQ(rtc.engine->LastCall("SetCurrentCameraDevice"), "SetCurrentCameraDevice(cam-b)");
    EXPECT_EQ(rtc.engine->CallsStartingWith("StopLocalPreview").size(), 1u);
    EXPECT_EQ(rtc.engine->CallsStartingWith("StartLocalPreview").size(), 1u);
    page.ckxMappingEffect->click();
    const bool mirror = page.ckxMappingEffect->isChecked();
    EXPECT_EQ(rtc.engine->LastCall("SetLocalVideoMirror"), mirror ? "SetLocalVideoMirror(1)" : "SetLocalVideoMirror(0)");
    page.checkBoxVideoClarityFirst->setChecked(true);
    page.checkBoxVideoClarityFirst->click();
    EXPECT_EQ(rtc.engine->LastCall("SetVideoOption"), "SetVideoOption(3,<null>,0)");
    CGlobal::FlushSettings();
    QSettings ini(CGlobal::Instance().LoadLocalConfigFilePath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Video/SelectCameraID")).toString(), QStringLiteral("cam-b"));
    EXPECT_EQ(ini.value(QStringLiteral("Video/CameraMirror2")).toBool(), mirror);
    EXPECT_FALSE(ini.value(QStringLiteral("Video/VideoClarityFirst")).toBool());
}

TEST_F(VideoPageTest, OnlyCameraChangesWhileShownRestartThePreview)
{
    MainUISettingVideoWgt page;
    page.show();
    struct Case {
        int type;
        bool visible, restarts;
    };
    const Case cases[] = {{2, true, true}, {1, true, false}, {0, true, false}, {2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " visible " << c.visible);
        page.setVisible(c.visible);
        rtc.engine->cameras.entries.push_back({"Cam New", "cam-new", {}});
        rtc.engine->ClearCalls();
        const int before = page.cbxAvailableVideo->count();
        auto* record = new RTCDeviceChangeRecord;
        record->iDeviceType = c.type;
        emit CKoSignalListener::GetInstance()->PostMsg(
            KoMsgPayload::Adopt(WM_DEVICE_CHANGE, reinterpret_cast<uintptr_t>(record), 0));
        EXPECT_EQ(rtc.engine->CallsStartingWith("StopLocalPreview").size(), c.restarts ? 1u : 0u);
        EXPECT_EQ(page.cbxAvailableVideo->count(), c.restarts ? int(rtc.engine->cameras.entries.size()) : before);
    }
}

} // namespace
