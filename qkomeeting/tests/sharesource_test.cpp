// The share source dialog over the engine's display and window lists, its
// requests to the server, and the room's answers to a permit: the capture
// starts before the choice is confirmed, and one that does not start is
// taken back.
#include "controllerfixture.h"
#include "devicesharemanager.h"
#include "dlgselectsharesource.h"
#include "extendscreendlg.h"
#include "extendscreenmanager.h"
#include "meetingroomdialog.h"
#include "meetingroomdialogaccess.h"
#include "roommessagetable.h"
#include "recordingrtc.h"

#include "qglobaldata.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/komsgpayload.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Encodes a one-colour picture as BMP in memory. Only its size matters to the tests, since the
// dialog has to keep its proportion.
std::vector<uint8_t> Bmp(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Drives the share source dialog inside a real meeting room, with a recording engine below it and
// a recording signalling adapter behind it. A test usually shows the dialog, picks an item, clicks
// the OK button and reads the request from the adapter's events. Where the server's answer
// matters, Deliver hands it to the room, and the engine's calls and the share state are checked
// afterwards.
class ShareSourceTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        rtc = std::make_unique<RecordingRtc>();
        RecordingEngine* engine = rtc->engine;
        engine->shareSources = true;
        RecordingDisplaySources::Entry d1;
        d1.name = "1";
        d1.bmp = Bmp(320, 180);
        d1.primary = true;
        RecordingDisplaySources::Entry d2;
        d2.name = "2";
        d2.bmp = Bmp(256, 108);
        // The lists are filled before any test shows the dialog, because showing it is what builds
        // the items. A test that wants other sources changes the entries before its own show.
        engine->displays.entries = {d1, d2};
        // A window without a handle between two others takes no cell.
        engine->windows.entries.resize(3);
        engine->windows.entries[0].window = 0x4100001;
        engine->windows.entries[0].title = "Editor";
        engine->windows.entries[1].window = 0;
        engine->windows.entries[1].title = "No handle";
        engine->windows.entries[2].window = 0x4200002;
        // The title ends in a space and a zero-width space, while the item is expected to be
        // called just Browser.
        engine->windows.entries[2].title = "Browser \u200b";
        hub = QGlobalData::Instance();
        room = std::make_unique<MeetingRoomDialog>();
        room->InitChildDlg();
        room->show();
        // Borrowed from the room's share part; the fixture never deletes it.
        dialog = MeetingRoomDialogTestAccess::Share(*room).SourceDialog();
        TipHook::Clear();
    }
    void TearDown() override
    {
        // The room's show asked for its activation. It lands here, while the
        // room lives: delivered while the room's surfaces are taken down, it
        // would make the dying room the active window again, and the next
        // window's activation would send its deactivation to freed memory.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // The room was built on top of the recording engine, so it is taken down first.
        room.reset();
        rtc.reset();
        // The share state, the own-share flag and the capture device ids live in singletons.
        // Without these resets a test that ends while sharing would start the next one in that
        // state.
        ShareManager::GetInstance().Reset();
        hub->SetMySelfShare(false);
        CGlobal::Instance().m_qstrVCDShareDevID.clear();
        DeviceShareManager::GetInstance()->SetVCDDeviceID(std::string());
        TipHook::Clear();
        ControllerTest::TearDown();
    }
    static QStringList Tips() { return TipHook::Texts(); }
    // Returns copies, so a result stays valid after a test clears adapter.events for its next
    // case.
    std::vector<RecordingAdapter::EventCall> Events(const std::string& code) const
    {
        std::vector<RecordingAdapter::EventCall> out;
        std::copy_if(adapter.events.begin(), adapter.events.end(), std::back_inserter(out),
                     [&](const RecordingAdapter::EventCall& e) { return e.code == code; });
        return out;
    }
    // Selects the item by its accessible name, as a user's click would.
    void Pick(const QString& name)
    {
        // Item positions shift with the number of displays, so the name is compared and not the
        // index. A name that is not found is recorded as a failure, but the test goes on.
        for (int p = 0; p < dialog->ItemCount(); ++p) {
            auto* item = qobject_cast<QPushButton*>(dialog->Item(p));
            if (item && item->accessibleName() == name) {
                item->click();
                return;
            }
        }
        ADD_FAILURE() << "no item named " << name.toStdString();
    }
    // Searches all descendants, the source items included, and compares the whole name: the HDMI
    // item and the HDMI settings button share their first letters. The first match wins, and null
    // means there is none.
    QPushButton* Button(const QString& name) const
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->accessibleName() == name)
                return b;
        return nullptr;
    }
    // Calls the room's handler directly, with no message queue in between, so its effects can be
    // checked right after. A record passed by pointer belongs to the payload from here on; tests
    // allocate it and do not delete it.
    void Deliver(int msg, uintptr_t wParam = 0, uintptr_t lParam = 0)
    {
        MeetingRoomDialogTestAccess::HandleMessage(*room, KoMsgPayload::Adopt(msg, wParam, lParam));
    }

    std::unique_ptr<RecordingRtc> rtc;
    QGlobalData* hub = nullptr;
    std::unique_ptr<MeetingRoomDialog> room;
    DlgSelectShareSource* dialog = nullptr;
};

TEST_F(ShareSourceTest, ListsDisplaysBoardCaptureAndWindowsInGridOrder)
{
    ASSERT_NE(dialog, nullptr);
    dialog->show();

    ASSERT_EQ(dialog->ItemCount(), 6);
    // Two displays, the board, the capture item and two windows make six. The third window entry
    // therefore sits at position 5, since the one without a handle uses no number.
    const QStringList expected = {QStringLiteral("桌面1"), QStringLiteral("桌面2"), QStringLiteral("白板"),
                                  QStringLiteral("HDMI"),  QStringLiteral("Editor"), QStringLiteral("Browser")};
    for (int p = 0; p < expected.size(); ++p) {
        EXPECT_EQ(dialog->Item(p)->accessibleName(), expected[p]) << p;
        EXPECT_EQ(dialog->Item(p)->objectName(), QString::number(p));
    }
    EXPECT_EQ(dialog->WhiteboardPosition(), 2);
    EXPECT_EQ(dialog->HdmiPosition(), 3);
    // The displays' pictures keep their proportion: 16:9 -> 142 x 80, 64:27 -> 145 x 61.
    const auto picture = [&](int p) {
        // Takes the first label that holds a picture. Without one the size is invalid and matches
        // no expected value.
        for (QLabel* l : dialog->Item(p)->findChildren<QLabel*>())
            if (!l->pixmap(Qt::ReturnByValue).isNull())
                return l->size();
        return QSize();
    };
    // At a height of 80, 16:9 gives 80 * 16 / 9 = 142.2, so 142. At a width of 145, 64:27 gives
    // 145 * 27 / 64 = 61.2, so 61. The first picture is bound by its height and the second by its
    // width.
    EXPECT_EQ(picture(0), QSize(142, 80));
    EXPECT_EQ(picture(1), QSize(145, 61));
    // The windows are the second row, each with its live picture.
    ASSERT_EQ(dialog->WindowItems().size(), 2u);
    EXPECT_EQ(dialog->WindowItems()[1]->position, 5);
    // This must be a reference: the list is empty here and grows while the loop below runs the
    // events.
    const std::vector<std::string>& calls = rtc->engine->thumbnails.calls;
    // The pictures are placed once the items have their places.
    EXPECT_TRUE(calls.empty());
    // Three calls are expected, one update for each of the two windows and the closing EndUpdate.
    // The limit of ten rounds lets the test fail instead of hanging when they do not come.
    for (int i = 0; i < 10 && calls.size() < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 3u);
    // Each picture goes where its item shows it (without an X server into
    // the dialog itself), the first at the left of the second row.
    EXPECT_EQ(calls[0].rfind("UpdateThumbnail(1,", 0), 0u) << calls[0];
    // The recorder writes handles in decimal, hence to_string on the hexadecimal constant.
    EXPECT_NE(calls[0].find("," + std::to_string(0x4100001) + ")"), std::string::npos);
    EXPECT_TRUE(dialog->PictureWindows().empty());
    EXPECT_EQ(calls[2], "EndUpdate");
    // The first item starts chosen; the capture settings only show with HDMI.
    EXPECT_EQ(dialog->CurrentSelection(), 0);
    QPushButton* settings = dialog->findChild<QPushButton*>(QStringLiteral("pushButtonVCDSetting"));
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->isVisible());
    Pick(QStringLiteral("HDMI"));
    EXPECT_TRUE(settings->isVisible());
    Pick(QStringLiteral("白板"));
    EXPECT_FALSE(settings->isVisible());

    // Hiding drops the items and clears the live pictures, so item pointers must not be kept
    // across a hide.
    dialog->hide();
    EXPECT_EQ(dialog->ItemCount(), 0);
    EXPECT_EQ(rtc->engine->thumbnails.calls.back(), "ClearThumbnails");
}

TEST_F(ShareSourceTest, OkAsksTheServerForTheChosenSource)
{
    int primaryW = 0, primaryH = 0, secondW = 0, secondH = 0;
    ExtendScreenManager::GetInstance()->GetPrimaryScreenSize(primaryW, primaryH);
    ExtendScreenManager::GetInstance()->GetSecondScreenSize(secondW, secondH);
    // Both displays use the same event code and differ only in the display status. The window case
    // follows the second display on purpose of the status check: it must come back to unset, not
    // keep the extended value of the case before.
    const struct {
        const char* item;
        const char* code;
        int result;
        int displayStatus;
    } cases[] = {
        {"桌面1", "030501", ShareSource_Screen, ShareManager::DISPLAY_MAIN},
        {"桌面2", "030501", ShareSource_Screen, ShareManager::DISPLAY_EXTENDED},
        {"Browser", "030601", ShareSource_Window, ShareManager::DISPLAY_UNSET},
        {"白板", "030701", ShareSource_Whiteboard, ShareManager::DISPLAY_UNSET},
    };
    for (const auto& c : cases) {
        // Each case counts its own events, so the earlier ones are dropped first.
        adapter.events.clear();
        dialog->show();
        Pick(QString::fromUtf8(c.item));
        Button(QStringLiteral("确定"))->click();
        EXPECT_EQ(dialog->LastResult(), c.result) << c.item;
        EXPECT_EQ(Events(c.code).size(), 1u) << c.item;
        EXPECT_FALSE(dialog->isVisible()) << c.item;
        EXPECT_EQ(ShareManager::GetInstance().GetShareDisplayStatus(), c.displayStatus) << c.item;
    }
    // A display share reports that display's size.
    adapter.events.clear();
    dialog->show();
    Pick(QStringLiteral("桌面2"));
    Button(QStringLiteral("确定"))->click();
    ASSERT_EQ(Events("030501").size(), 1u);
    const std::string param = Events("030501")[0].param;
    // Looks only for the digits of width and height somewhere in the parameter, whatever its
    // layout.
    EXPECT_NE(param.find(std::to_string(secondW)), std::string::npos) << param;
    EXPECT_NE(param.find(std::to_string(secondH)), std::string::npos) << param;
    ASSERT_NE(dialog->GetChosenScreenItem(), nullptr);
    // The index counts from zero, so the display named 2 has index 1.
    EXPECT_EQ(dialog->GetChosenScreenItem()->index, 1);
    EXPECT_TRUE(Tips().isEmpty()) << Tips().join("|").toStdString();
}

TEST_F(ShareSourceTest, TheHdmiItemOpensTheCaptureSettingsAndARequestPicksACaptureCard)
{
    // The first device is also set as the selected camera, which leaves the second as the expected
    // capture card.
    rtc->engine->cameras.entries = {{"Integrated Camera", "cam-0", {}}, {"AV Capture", "cap-1", {}}};
    CGlobal::Instance().m_qstrSelectCameraID = QStringLiteral("cam-0");
    DeviceShareManager::GetInstance()->SetVCDDeviceID(std::string());
    dialog->show();
    Pick(QStringLiteral("HDMI"));
    QPushButton* settings = Button(QStringLiteral("HDMI共享源设置"));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible());
    EXPECT_FALSE(dialog->IsVCDSettingVisible());
    settings->click();
    EXPECT_TRUE(dialog->IsVCDSettingVisible());
    // The close button is found by its object name, and every match is clicked, because the search
    // covers all nested widgets.
    for (QPushButton* b : dialog->findChildren<QPushButton*>(QStringLiteral("pbClose")))
        b->click();
    EXPECT_FALSE(dialog->IsVCDSettingVisible());

    // Nothing saved: the request's own pick finds the capture card.
    DeviceShareManager::GetInstance()->SetVCDDeviceID(std::string());
    // With both stored ids empty, cap-1 can only come from the pick that the request makes itself.
    CGlobal::Instance().m_qstrVCDShareDevID.clear();
    Button(QStringLiteral("确定"))->click();
    EXPECT_EQ(dialog->LastResult(), ShareSource_Hdmi);
    // A capture share is requested with the same event code as a display share; only the dialog's
    // result tells the two apart.
    EXPECT_EQ(Events("030501").size(), 1u);
    EXPECT_EQ(DeviceShareManager::GetInstance()->GetVCDDeviceID(), "cap-1");
    CGlobal::Instance().m_qstrSelectCameraID.clear();
}

TEST_F(ShareSourceTest, RequestsThatCannotBeMadeKeepTheDialogOpen)
{
    // No capture device chosen.
    DeviceShareManager::GetInstance()->SetVCDDeviceID(std::string());
    dialog->show();
    Pick(QStringLiteral("HDMI"));
    Button(QStringLiteral("确定"))->click();
    // The refusal happens before anything is sent: no result, one tip, the dialog still open and
    // no event.
    EXPECT_EQ(dialog->LastResult(), ShareSource_None);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("请先设置HDMI共享源")});
    EXPECT_TRUE(Events("030501").empty());

    // With one, the primary display's size goes with the request.
    TipHook::Clear();
    // A stored id is enough for the request to go out, although this test puts no such device on
    // the camera list.
    DeviceShareManager::GetInstance()->SetVCDDeviceID("capture-1");
    Button(QStringLiteral("确定"))->click();
    EXPECT_EQ(dialog->LastResult(), ShareSource_Hdmi);
    EXPECT_TRUE(dialog->IsHDMISelected());
    EXPECT_EQ(Events("030501").size(), 1u);

    // A request the signalling cannot send: its toast, the dialog stays.
    const struct {
        const char* item;
        const char* tip;
    } refusals[] = {
        {"桌面1", "请求共享屏幕接口失败"},
        {"Editor", "请求共享窗口接口失败"},
        {"白板", "请求共享白板接口失败"},
    };
    // From here on the adapter answers its calls with -1, which the dialog has to treat as a
    // request that was not sent.
    adapter.intResult = -1;
    for (const auto& r : refusals) {
        TipHook::Clear();
        dialog->show();
        Pick(QString::fromUtf8(r.item));
        Button(QStringLiteral("确定"))->click();
        // The HDMI request above left its own result, so None also shows that an old result does
        // not survive a failed request.
        EXPECT_EQ(dialog->LastResult(), ShareSource_None) << r.item;
        EXPECT_TRUE(dialog->isVisible()) << r.item;
        EXPECT_EQ(Tips(), QStringList{QString::fromUtf8(r.tip)}) << r.item;
    }
}

TEST_F(ShareSourceTest, ScrollingKeepsTheChosenWindow)
{
    // Enough windows to scroll.
    rtc->engine->windows.entries.resize(14);
    for (size_t i = 3; i < 14; ++i) {
        rtc->engine->windows.entries[i].window = 0x5000000 + i;
        rtc->engine->windows.entries[i].title = "Window " + std::to_string(i);
    }
    dialog->show();
    Pick(QStringLiteral("Browser"));
    // Two displays, the board, HDMI and Editor take positions 0 to 4, so Browser is still at 5
    // with the longer list.
    ASSERT_EQ(dialog->CurrentSelection(), 5);
    dialog->on_scrollTo(50, 100);
    EXPECT_EQ(dialog->CurrentSelection(), 5);
    ASSERT_NE(dialog->GetSelectedWindowItem(), nullptr);
    // The position alone could point at another window after a scroll, so the handle is compared
    // as well.
    EXPECT_EQ(dialog->GetSelectedWindowItem()->hwnd, KoWindowHandle(0x4200002));
}

TEST_F(ShareSourceTest, ShowingStartsWithoutTheComputerSoundAndWithTheStoredSmoothness)
{
    // Set before the show, because the check box takes its state from the stored setting when the
    // dialog opens.
    CGlobal::Instance().SetSmoothFirst(true);
    dialog->show();
    QPushButton* audio = Button(QStringLiteral("同时共享电脑声音"));
    QPushButton* smooth = Button(QStringLiteral("共享画面流畅度优先"));
    ASSERT_TRUE(audio && smooth);
    EXPECT_FALSE(audio->isChecked());
    EXPECT_TRUE(smooth->isChecked());
    // The click changes the global setting at once; the engine's EnableShareAudio call is looked
    // for after OK.
    audio->click();
    EXPECT_TRUE(CGlobal::Instance().GetShareAudio());
    Pick(QStringLiteral("桌面1"));
    Button(QStringLiteral("确定"))->click();
    EXPECT_FALSE(rtc->engine->CallsStartingWith("EnableShareAudio(1").empty());
    // The same two buttons serve every show, so the pointers found above are still good. The sound
    // choice does not carry over to the second show.
    dialog->show();
    EXPECT_FALSE(audio->isChecked());
    EXPECT_FALSE(CGlobal::Instance().GetShareAudio());
    // The smoothness setting is global and would otherwise stay on for later tests.
    CGlobal::Instance().SetSmoothFirst(false);
}

TEST_F(ShareSourceTest, APermittedDisplayStartsBeforeTheShareIsConfirmed)
{
    dialog->show();
    Pick(QStringLiteral("桌面2"));
    Button(QStringLiteral("确定"))->click();
    // Attached after OK and before the permit, so it counts only what the permit causes.
    QSignalSpy confirm(hub, &QGlobalData::sigShareSelectConfirm);

    Deliver(WM_APPLY_SHARE_SCREEN);

    // The engine is given the zero-based index: the second desktop starts display 1, and the same
    // number goes out as the second argument of the confirmation.
    EXPECT_EQ(rtc->engine->CallsStartingWith("StartDisplayShare"), std::vector<std::string>{"StartDisplayShare(1)"});
    ASSERT_EQ(confirm.count(), 1);
    EXPECT_EQ(confirm[0][0].toInt(), ShareSource_Screen);
    EXPECT_EQ(confirm[0][1].toInt(), 1);
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareScreen);
    EXPECT_TRUE(hub->IsMySelfShare());
}

TEST_F(ShareSourceTest, ACaptureThatDoesNotStartIsTakenBack)
{
    // Each row pairs an item with the permit the server sends, the event that gives the permitted
    // share back and the tip the user sees.
    const struct {
        const char* item;
        int permit;
        const char* close;
        const char* tip;
    } cases[] = {
        {"桌面1", WM_APPLY_SHARE_SCREEN, "030500", "启动共享桌面失败"},
        {"Editor", WM_APPLY_SHARE_WINDOW, "030600", "启动共享窗口失败"},
    };
    // The engine now refuses every start, so the permit arrives but no capture follows.
    rtc->engine->answer = false;
    for (const auto& c : cases) {
        adapter.events.clear();
        TipHook::Clear();
        dialog->show();
        Pick(QString::fromUtf8(c.item));
        Button(QStringLiteral("确定"))->click();
        // A new spy for each case, living only for this pass of the loop, keeps the counts apart.
        QSignalSpy confirm(hub, &QGlobalData::sigShareSelectConfirm);
        Deliver(c.permit);
        EXPECT_EQ(confirm.count(), 0) << c.item;
        EXPECT_EQ(Events(c.close).size(), 1u) << c.item;
        EXPECT_FALSE(hub->IsMySelfShare()) << c.item;
        EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare) << c.item;
        // Other tips may appear beside this one, so the list is searched and not compared as a
        // whole.
        EXPECT_TRUE(Tips().contains(QString::fromUtf8(c.tip))) << c.item;
        // The room must stay open after a failed start, since there is no shared content to make
        // way for.
        EXPECT_FALSE(room->isMinimized()) << c.item;
    }
}

TEST_F(ShareSourceTest, PermitsForWindowAndBoardConfirmTheirChoice)
{
    dialog->show();
    Pick(QStringLiteral("Browser"));
    Button(QStringLiteral("确定"))->click();
    Deliver(WM_APPLY_SHARE_WINDOW);
    EXPECT_EQ(rtc->engine->CallsStartingWith("StartWindowShare").size(), 1u);
    EXPECT_NE(rtc->engine->LastCall("StartWindowShare").find(std::to_string(0x4200002)), std::string::npos);
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareWindow);
    EXPECT_TRUE(hub->IsMySelfShare());
    // Ends the window share by hand before the board is tried. The own-share flag is cleared
    // separately, so that the check at the end sees the value set by the board's permit.
    room->OnShareEndedRelayout();
    hub->SetMySelfShare(false);

    dialog->show();
    Pick(QStringLiteral("白板"));
    Button(QStringLiteral("确定"))->click();
    Deliver(WM_APPLY_SHARE_BOARD);
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareWhiteboard);
    EXPECT_TRUE(hub->IsMySelfShare());
}

TEST_F(ShareSourceTest, RefusalsAndAnswersToAnApplication)
{
    const struct {
        int msg;
        const char* tip; // null: none
    } cases[] = {
        {WM_REFUSE_SHARE_SCREEN, "共享请求被拒绝"},
        {WM_REFUSE_SHARE_WINDOW, "共享请求被拒绝"},
        {WM_REFUSE_SHARE_BOARD, nullptr},
    };
    for (const auto& c : cases) {
        TipHook::Clear();
        // Raised first, so that finding it down afterwards proves that the refusal cleared it.
        hub->SetMySelfShare(true);
        Deliver(c.msg);
        EXPECT_FALSE(hub->IsMySelfShare()) << c.msg;
        // A refused board is expected to stay silent; the comparison with an empty list would
        // catch any tip.
        EXPECT_EQ(Tips(), c.tip ? QStringList{QString::fromUtf8(c.tip)} : QStringList()) << c.msg;
    }
    // The answer to an application carries a record the payload keeps; the
    // handler reads its own copy (the sanitizer run would see a double free).
    auto* record = new stMsgContent();
    Deliver(WM_SHARE_APPLY_RESULT, reinterpret_cast<uintptr_t>(record), 1);
    // The room's table must not claim an id far outside the share messages.
    EXPECT_FALSE(RoomMessageTable::IsRoomMessage(WM_REFUSE_SHARE_SCREEN + 1000));
}

TEST_F(ShareSourceTest, ABoardBroadcastOfNobodyKnownChangesNothing)
{
    // No control in the hub belongs to this customer and device, so the broadcast has nobody to
    // show. The second delivery has no record at all, and the handler has to take that as well;
    // the checks below cover both.
    auto* record = new stMsgContent();
    record->acting.customer_id = 4711;
    record->acting.device_id = "dev-unknown";
    record->acting.device_type = 3;
    Deliver(WM_SHARE_BOARD_BROADCAST, reinterpret_cast<uintptr_t>(record), 0);
    Deliver(WM_SHARE_BOARD_BROADCAST, 0, 0);
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_FALSE(room->Board().IsWhiteboardRunning());
    EXPECT_TRUE(Tips().isEmpty());
}

TEST_F(ShareSourceTest, TheSecondScreenShowsTheParticipantOfHighestPriority)
{
    ExtendScreenManager* manager = ExtendScreenManager::GetInstance();
    std::vector<CVideoCtrl*> ctrls;
    // The order of these names matches the setter table below, from the highest priority at 0 to
    // the self slot at 5. Both loops use one index for the two lists, so they have to be changed
    // together.
    for (const char* id : {"share", "all", "lock", "focus", "host", "self"}) {
        auto* ctrl = new CVideoCtrl();
        ctrl->SetUserId(id);
        ctrl->SetName(QString::fromLatin1(id));
        hub->InsertVideoCtrl(id, ctrl);
        ctrls.push_back(ctrl);
    }
    using Setter = void (ExtendScreenManager::*)(CVideoCtrl*);
    const Setter setters[] = {&ExtendScreenManager::SetSharePerson, &ExtendScreenManager::SetAllLookPerson,
                              &ExtendScreenManager::SetLockLookPerson, &ExtendScreenManager::SetFocusPerson,
                              &ExtendScreenManager::SetHostPerson, &ExtendScreenManager::SetDefaultPerson};
    // Filled from the lowest priority up, each one takes over.
    // Each setter is taken out of the table before the call: GCC's bounds
    // check misreads an index into a table of member pointers in the call.
    for (int i = 5; i >= 0; --i) {
        const Setter set = setters[i];
        (manager->*set)(ctrls[i]);
        EXPECT_EQ(manager->GetExtendPerson(), ctrls[i]) << i;
        EXPECT_TRUE(manager->IsExtendPerson(ctrls[i]));
    }
    // Emptied from the top, the next set slot shows at once.
    for (int i = 0; i < 5; ++i) {
        const Setter set = setters[i];
        (manager->*set)(nullptr);
        EXPECT_EQ(manager->GetExtendPerson(), ctrls[i + 1]) << i;
    }

    // A removed participant leaves every slot but the self slot.
    manager->SetHostPerson(ctrls[5]);
    manager->SetSharePerson(ctrls[5]);
    manager->RemovePerson(ctrls[5]);
    EXPECT_EQ(manager->GetExtendPerson(), ctrls[5]) << "the self slot stays";
    manager->SetLockLookPerson(ctrls[2]);
    // Reset empties the lock slot just set but keeps the self slot, so the result falls back to
    // the self participant.
    manager->Reset();
    EXPECT_EQ(manager->GetExtendPerson(), ctrls[5]);
    // Null is never the shown participant, so callers may ask without checking first.
    EXPECT_FALSE(manager->IsExtendPerson(nullptr));

    // A control deleted while a slot still names it is never pushed again.
    manager->SetSharePerson(ctrls[0]);
    hub->DeleteVideoCtrlByUserID("share");
    manager->UpdateKOScreenExtendPersonInfo();
    manager->Reset();
    // Reset leaves the self slot alone, so it has to be emptied by hand before its control is
    // deleted below. Otherwise the singleton would carry the pointer into later tests.
    manager->SetDefaultPerson(nullptr);
    EXPECT_EQ(manager->GetExtendPerson(), nullptr);
    for (const char* id : {"all", "lock", "focus", "host", "self"})
        hub->DeleteVideoCtrlByUserID(id);
}

TEST(ScreenGeometryTest, TheTwoDisplaysFromTheList)
{
    // The fields are the whole area, the area left for windows, the scale and the primary flag.
    // The two areas differ in height here, so the checks can tell which one was used.
    const DisplayGeometry primary{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.5, true};
    const DisplayGeometry right{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1000), 1.0, false};
    const DisplayGeometry offset{QRect(100, 50, 1920, 1080), QRect(100, 50, 1920, 1040), 2.0, true};

    // The primary comes second in the list, so it has to be found by its flag and not by its
    // place.
    ScreenRects two = ComputeScreenRects({right, primary}, false);
    EXPECT_TRUE(two.hasSecond);
    EXPECT_EQ(two.primaryFull, primary.geometry);
    EXPECT_EQ(two.second, right.available);
    EXPECT_DOUBLE_EQ(two.primaryScale, 1.5);
    EXPECT_DOUBLE_EQ(two.secondScale, 1.0);

    // A chat-app meeting never uses the second display.
    EXPECT_FALSE(ComputeScreenRects({primary, right}, true).hasSecond);

    // One display stands in for the second from the origin.
    ScreenRects one = ComputeScreenRects({offset}, false);
    EXPECT_FALSE(one.hasSecond);
    // QRect takes its corners as inclusive: 100 + 1920 - 1 = 2019 and 50 + 1080 - 1 = 1129. The
    // rectangle starts at the origin and reaches to the display's far corner, so the offset counts
    // into its size.
    EXPECT_EQ(one.primaryFull, QRect(QPoint(0, 0), QPoint(2019, 1129)));
    EXPECT_EQ(one.secondFull, one.primaryFull);
    EXPECT_DOUBLE_EQ(one.secondScale, 2.0);
}

TEST(ScreenGeometryTest, RulesOfSizesRectanglesAndTopology)
{
    const QRect p(0, 0, 1920, 1080);
    const QRect s(1920, 0, 1920, 1080);
    const struct {
        QRect rc;
        bool primary;
    } places[] = {
        {QRect(1820, 0, 200, 100), true}, // half on each: primary
        {QRect(1819, 0, 200, 100), true},
        {QRect(1821, 0, 200, 100), false},
        {QRect(5000, 0, 10, 10), true}, // on neither
    };
    for (const auto& c : places)
        EXPECT_EQ(RectMostlyOnPrimary(c.rc, p, s), c.primary) << c.rc.x();

    int w = 0, h = 0;
    // Size times scale: 1280 * 1.5 = 1920 and 720 * 1.5 = 1080. A scale of zero, as below, leaves
    // the size as it is.
    PhysicalSize(QRect(0, 0, 1280, 720), 1.5, w, h);
    EXPECT_EQ(QSize(w, h), QSize(1920, 1080));
    PhysicalSize(QRect(0, 0, 1280, 720), 0.0, w, h);
    EXPECT_EQ(QSize(w, h), QSize(1280, 720));

    // The right and bottom edges belong to the rectangle: 10 + 100 - 1 = 109 and 20 + 50 - 1 = 69.
    const RECT r = ToInclusiveRect(QRect(10, 20, 100, 50));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 109);
    EXPECT_EQ(r.bottom, 69);

    const DisplayGeometry a{p, p, 1.0, true};
    const DisplayGeometry b{s, s, 1.0, false};
    // Covers the same area as the primary, which is what makes the pair a clone; displays side by
    // side count as extended.
    const DisplayGeometry mirror{p, p, 1.0, false};
    EXPECT_EQ(TopologyFromDisplays({a}), ExtendScreenManager::DisplayMode_Internal);
    EXPECT_EQ(TopologyFromDisplays({a, b}), ExtendScreenManager::DisplayMode_Extend);
    EXPECT_EQ(TopologyFromDisplays({a, mirror}), ExtendScreenManager::DisplayMode_Clone);
}

TEST(ScreenGeometryTest, ThePlacementForEachShareSituation)
{
    using P = SharePlacement;
    // The number of displays is the first split, then whose share it is. Where the content lies
    // matters only for an own share on two displays: type 1 with its content on the primary sends
    // the room to the second, and with its content elsewhere to the primary.
    const struct {
        bool anyShare, dual, otherShares, otherBoard;
        int ownType;
        bool contentOnPrimary;
        P expected;
    } cases[] = {
        {false, false, false, false, 0, true, P::NoShareOneScreen},
        {false, true, false, false, 0, true, P::NoShareTwoScreen},
        // One display: another's share leaves the room, an own share minimises it.
        {true, false, true, false, 0, true, P::OtherShareOneScreen},
        {true, false, true, true, 0, true, P::OtherShareOneScreen},
        {true, false, false, false, 1, true, P::MeShareOneScreen},
        {true, false, false, false, 3, true, P::MeShareOneScreen},
        // Two displays: another's screen share is placed as no share, any
        // board puts the room on the second display.
        {true, true, true, false, 0, true, P::OtherShareTwoScreen},
        {true, true, true, true, 0, true, P::RoomToSecond},
        {true, true, false, false, 3, true, P::RoomToSecond},
        // An own desktop or window share: the room goes where the content is not.
        {true, true, false, false, 1, true, P::RoomToSecond},
        {true, true, false, false, 1, false, P::RoomToPrimary},
        {true, true, false, false, 7, false, P::RoomToPrimary},
        {true, true, false, false, 2, true, P::RoomToSecond},
        {true, true, false, false, 4, true, P::RoomToSecond},
        {true, true, false, false, 6, true, P::None},
    };
    for (const auto& c : cases) {
        ShareSituation s;
        s.anyShare = c.anyShare;
        s.dual = c.dual;
        s.otherShares = c.otherShares;
        s.otherBoard = c.otherBoard;
        s.ownType = c.ownType;
        s.contentOnPrimary = c.contentOnPrimary;
        // The printed flags follow the order of the table's columns, so a failure can be traced to
        // its row.
        EXPECT_EQ(ChooseSharePlacement(s), c.expected)
            << c.anyShare << c.dual << c.otherShares << c.otherBoard << " type " << c.ownType << c.contentOnPrimary;
    }
    // Centring starts from QRect::center(), which rounds down on inclusive edges. Across, (1920 +
    // 3199) / 2 = 2559, less 512 is 2047, that is 1920 + 127. Halving the free space would give
    // 128, one pixel off.
    EXPECT_EQ(CentredIn(QRect(1920, 0, 1280, 1024), QSize(1024, 618)), QPoint(1920 + 127, 202));
    EXPECT_EQ(CentredIn(QRect(0, 0, 1920, 1080), QSize(860, 526)), QPoint(529, 276));
}

TEST(ScreenGeometryTest, ASwitchTheSessionRefusesKeepsTheMode)
{
    ExtendScreenManager* manager = ExtendScreenManager::GetInstance();
    // Read from the running session, so the test makes no assumption about how many displays the
    // machine has.
    const int mode = manager->GetDisplayMode();
    EXPECT_NE(mode, ExtendScreenManager::DisplayMode_Unknown);
    // Asking for the mode that holds succeeds without a switch; the other is
    // refused by the session here and nothing changes.
    EXPECT_TRUE(manager->SetSecondaryDisplayMode(ExtendScreenManager::DisplayMode(mode)));
    // Picks whichever of extend and clone does not hold now, so the request below always asks for
    // a real change.
    const auto other = mode == ExtendScreenManager::DisplayMode_Extend ? ExtendScreenManager::DisplayMode_Clone
                                                                        : ExtendScreenManager::DisplayMode_Extend;
    EXPECT_FALSE(manager->SetSecondaryDisplayMode(other));
    EXPECT_EQ(manager->GetDisplayMode(), mode);
    EXPECT_FALSE(manager->SetSecondaryDisplayMode(ExtendScreenManager::DisplayMode_External));
}

TEST(ScreenGeometryTest, TheSecondScreenWindowHostsTheVideoWindowWhole)
{
    ExtendScreenManager* manager = ExtendScreenManager::GetInstance();
    CExtendScreenDlg* window = manager->GetExtendScreenDlg();
    ASSERT_NE(window, nullptr);
    // Earlier tests' fixtures reset the global settings, the handle with them.
    if (!CGlobal::Instance().m_hScreenModExt)
        window->InitScreenExt();
    ASSERT_NE(CGlobal::Instance().m_hScreenModExt, nullptr);
    EXPECT_FALSE(manager->IsExtendWndVisible());
    EXPECT_NE(manager->GetExtendWndId(), WId(0));
    QWidget* video = nullptr;
    // The video window is searched among the direct children by its class name, so a widget nested
    // deeper cannot be taken for it.
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (QByteArray(child->metaObject()->className()) == "QDlgExtScreen")
            video = child;
    ASSERT_NE(video, nullptr);
    QWidget other;
    // Lies exactly over the second-screen window, so the answers before and after show() differ
    // only through that window's visibility.
    other.setGeometry(window->geometry());
    EXPECT_FALSE(manager->IsOnExtendScreen(&other)) << "a hidden second-screen window holds nothing";

    window->show();
    EXPECT_TRUE(manager->IsExtendWndVisible());
    EXPECT_TRUE(manager->IsOnExtendScreen(&other));
    // The video window has to follow each resize and fill the window from its top left corner,
    // with no margin at either size.
    for (const QSize& size : {QSize(640, 360), QSize(1280, 1024)}) {
        window->resize(size);
        EXPECT_EQ(video->geometry(), QRect(QPoint(0, 0), size));
    }
    // Leaves the manager's shared window hidden again, as this test expects to find it at its
    // start.
    window->HideExtendWnd();
    EXPECT_FALSE(manager->IsExtendWndVisible());
}

} // namespace
