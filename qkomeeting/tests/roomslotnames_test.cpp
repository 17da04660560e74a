// The room's own slots that other windows and the message switch reach it
// by: each is a slot of the room's meta-object, and a broadcast acts the
// same whether the switch or a caller by name hands it to the room.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>

#include <testsupport/temphome.h>

#include <QMetaObject>

#include <functional>

namespace {

class RoomSlotNamesTest : public RoomFocusTest {
protected:
    void SetUp() override
    {
        // A microphone and a camera for the engine stand-in.
        const std::string table = home.file("devices.json");
        km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"cam-1","caps":[[640,480,30]]}],)"
                                   R"("mics":[{"name":"Mic","id":"mic-1"}],"speakers":[{"name":"Spk","id":"spk-1"}],)"
                                   R"("defaultMic":"mic-1","defaultSpeaker":"spk-1"})");
        setenv("KORTC_DEVICE_TABLE", table.c_str(), 1);
        RoomFocusTest::SetUp();
        CKoRTCHelper::GetInstance().NotifyDeviceChange(0, 0);
        SpinUntil([] { return false; }, 50);
        // The local user as an ordinary attendee.
        hub->GetMyVideoCtrl()->SetRole(3);
        signal->SetSelfRole(3);
    }
    void TearDown() override
    {
        RoomFocusTest::TearDown();
        unsetenv("KORTC_DEVICE_TABLE");
    }
    void PostRecord(int msg, const CCustomerInfo& acting, const CCustomerInfo& target)
    {
        auto* record = new stMsgContent;
        record->acting = acting;
        record->target = target;
        Post(msg, reinterpret_cast<uintptr_t>(record), 0);
    }
    // The room's slot `name` called by name, as a window holding only a QObject would.
    void CallByName(const char* name, const CCustomerInfo& applicant)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(room.get(), name, Qt::DirectConnection,
                                              Q_ARG(CCustomerInfo, applicant)))
            << name << " is no slot of the room";
    }
    void CameraAnswerByName(const CCustomerInfo& applicant, bool agreed)
    {
        stMsgContent record;
        record.acting = applicant;
        record.target = Self().customer;
        const stMsgContent* answer = &record;
        ASSERT_TRUE(QMetaObject::invokeMethod(room.get(), "OnApplayOpenLocalCamera", Qt::DirectConnection,
                                              Q_ARG(const stMsgContent*, answer), Q_ARG(bool, agreed)))
            << "OnApplayOpenLocalCamera is no slot of the room";
    }
};

TEST_F(RoomSlotNamesTest, TheRoomsSlotsAnswerByTheirNames)
{
    const char* const names[] = {
        "attendeeMuteAll(bool)",
        "attendeeCancelMuteAll()",
        "MuteAll(bool,bool)",
        "OnOpenUserMicBroadcast(CCustomerInfo,CCustomerInfo,bool)",
        "OnOpenUserCameraBroadcast(CCustomerInfo,CCustomerInfo,bool)",
        "OnCloseAllUserMic(CCustomerInfo)",
        "OnOpenAllUserMic(CCustomerInfo)",
        "OnApplayOpenLocalCamera(const stMsgContent*,bool)",
        "on_pushButtonFullScreen_clicked()",
        "slotShowNormal()",
        "showFullScreen()",
        "OnTimeOutRtcExit()",
        "slotExtendWndClicked()",
        "startChangeWaterMarker()",
        "OnWhiteBoardSelfClosed(int,int)",
        "OnWhiteBoardSelfClosed()",
        "clearWhiteboardStatus()",
    };
    const QMetaObject* meta = room->metaObject();
    for (const char* slot : names) {
        const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(slot));
        ASSERT_GE(index, 0) << slot;
        EXPECT_EQ(meta->method(index).methodType(), QMetaMethod::Slot) << slot;
    }
}

// Mute all (2141) and its end (2140) from the host: the attendee's open
// microphone closes with the host's tip; the end asks it back with box 34.
TEST_F(RoomSlotNamesTest, MuteAllAndItsEndActAlikeFromTheSwitchAndByName)
{
    const CCustomerInfo host = Other(1).customer;
    const struct {
        const char* how;
        std::function<void()> close;
        std::function<void()> open;
    } ways[] = {
        {"through the switch", [&] { PostRecord(WM_CLOSE_ALL_MIC_BROADCAST, host, {}); },
         [&] { PostRecord(WM_OPEN_ALL_MIC_BROADCAST, host, {}); }},
        {"by the slots' names", [&] { CallByName("OnCloseAllUserMic", host); },
         [&] { CallByName("OnOpenAllUserMic", host); }},
    };
    QDlgMessageBox* global = QDlgMessageBox::GetGlobalMsgBox(room.get());
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        hub->GetMyVideoCtrl()->SetOpenMic(true);
        TipHook::Clear();
        way.close();
        EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenMic());
        EXPECT_EQ(Tips(), QStringList{QStringLiteral("主持人将全体静音")});
        global->hide();
        way.open();
        ASSERT_TRUE(global->isVisible());
        EXPECT_EQ(global->GetMsgType(), MsgDlgBox_HostOpenMic);
        global->hide();
    }
}

// The host's answer to this client's camera request (2167 agreed, 2168 refused).
TEST_F(RoomSlotNamesTest, TheCameraAnswerActsAlikeFromTheSwitchAndByName)
{
    const CCustomerInfo host = Other(1).customer;
    const struct {
        const char* how;
        std::function<void(bool)> answer;
    } ways[] = {
        {"through the switch",
         [&](bool agreed) {
             PostRecord(agreed ? WM_OPEN_CAMERA_APPLY_RESULT : WM_OPEN_CAMERA_APPLY_REFUSED, host, Self().customer);
         }},
        {"by the slot's name", [&](bool agreed) { CameraAnswerByName(host, agreed); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        hub->GetMyVideoCtrl()->SetOpenCamera(false);
        TipHook::Clear();
        way.answer(false);
        EXPECT_FALSE(hub->GetMyVideoCtrl()->IsOpenCamera());
        EXPECT_EQ(Tips(), QStringList{QStringLiteral("主持人 未同意您的打开摄像头申请")});
        TipHook::Clear();
        way.answer(true);
        EXPECT_TRUE(hub->GetMyVideoCtrl()->IsOpenCamera());
        EXPECT_EQ(Tips(), QStringList{QStringLiteral("主持人 同意您的打开摄像头申请")});
    }
}

// The room's own showFullScreen, asked by name: the room covers its screen
// one pixel past each edge, while its state and title bar stay as they were.
TEST_F(RoomSlotNamesTest, ShowFullScreenByNameCoversTheScreenAndKeepsTheState)
{
    QWidget* title = MeetingRoomDialogTestAccess::form(*room).windowTitleWidget;
    const bool titleShown = title->isVisible();
    ASSERT_FALSE(room->IsFullScreenState());
    // The desktop is measured on the application's window; this fixture has
    // none, so only the corner one pixel out is the rectangle's, the size is
    // the room's minimum.
    const QRect desk = hub->GetCurDesktopRect(room.get());
    ASSERT_TRUE(QMetaObject::invokeMethod(room.get(), "showFullScreen", Qt::DirectConnection));
    EXPECT_EQ(room->pos(), desk.topLeft() - QPoint(1, 1));
    EXPECT_FALSE(room->windowState() & Qt::WindowFullScreen) << "the window system's full screen is not used";
    EXPECT_FALSE(room->IsFullScreenState());
    EXPECT_EQ(title->isVisible(), titleShown);
    EXPECT_EQ(room->GetLayoutLeftMargin(), 0);
}

} // namespace
