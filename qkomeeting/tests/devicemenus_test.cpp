/*
 * Checks the popup menus for microphones, speakers and cameras, and the video settings window,
 * against device lists that the tests control. Microphones and speakers are written straight into
 * the CKoRTCHelper singleton, while cameras come from a JSON table that the engine reads on its
 * own thread. A menu combines the device list with the choice stored in CGlobal when
 * RefreshDeviceList runs, so both have to be set before that call. A click stores the new choice
 * in CGlobal and announces it through a signal of QGlobalData.
 */
#include "devicemenus/popmenudevicelist.h"
#include "meetingroomcombox.h"
#include "videosettingpopwindow.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

RTCDeviceRecord Device(const char* name, const char* id)
{
    RTCDeviceRecord r;
    r.strName = name;
    r.strId = id;
    return r;
}

// The default entry and "Mic 1" share an id on purpose, so an id alone cannot tell which of them
// was chosen.
std::vector<RTCDeviceRecord> Microphones()
{
    return {Device("系统默认", "mic-1"), Device("Mic 0", "mic-0"), Device("Mic 1", "mic-1")};
}

// Returns every marked index rather than the first, so a second mark left behind by mistake makes
// the comparison fail.
QList<int> Marked(const PopMenuDeviceList& menu)
{
    QList<int> marked;
    for (const DeviceMenuItem& item : menu.Items())
        if (item.marked)
            marked << item.index;
    return marked;
}

// Sends only a press, on which the menu already acts. The index must lie within Items(), whose
// rectangles are filled by RefreshDeviceList and need no paint first.
void ClickItem(PopMenuDeviceList& menu, int index)
{
    QTest::mousePress(&menu, Qt::LeftButton, Qt::NoModifier, menu.Items()[index].rect.center());
}

// The engine's device table, named before the client starts: set once the
// client's threads ran, the variable raced its crash service's start, which
// reads the environment (freed under it by the set).
struct DeviceTableVariable {
    // An empty path leaves the environment as it is; that is what the plain DeviceMenuTest uses.
    explicit DeviceTableVariable(const std::string& path)
    {
        if (!path.empty())
            setenv("KORTC_DEVICE_TABLE", path.c_str(), 1);
    }
};

class DeviceMenuTest : public ::testing::Test {
protected:
    DeviceMenuTest() = default;
    // Uses home while initialising table, which works only because home is declared first.
    explicit DeviceMenuTest(const char* tableName) : table(home.file(tableName)) {}
    void SetUp() override
    {
        // The lists belong to a singleton that outlives the test, so they are kept here and put
        // back in TearDown. Choices stored in CGlobal are not restored by this class; a test sets
        // those it depends on.
        m_savedMics = CKoRTCHelper::GetInstance().m_vecMicDevices;
        m_savedSpeakers = CKoRTCHelper::GetInstance().m_vecSpeakerDevices;
    }
    void TearDown() override
    {
        CKoRTCHelper::GetInstance().m_vecMicDevices = m_savedMics;
        CKoRTCHelper::GetInstance().m_vecSpeakerDevices = m_savedSpeakers;
    }
    // The order of these three members matters: the directory must exist before the variable names
    // a file in it, and the variable must be set before the client starts. They are destroyed in
    // reverse, so the client is gone before its directory.
    km::test::TempHome home;
    DeviceTableVariable table{std::string()};
    ClientFixture client;
    std::vector<RTCDeviceRecord> m_savedMics, m_savedSpeakers;
};

} // namespace

TEST_F(DeviceMenuTest, MicrophoneMatchesNameAndIdElseTheFirstEntry)
{
    CKoRTCHelper::GetInstance().m_vecMicDevices = Microphones();
    struct Case {
        const char* name;
        const char* id;
        QList<int> marked;
    };
    // Name and id must match in the same entry, and the first such entry wins. "Mic 7" with
    // "mic-1" finds the id twice but no name, so the menu falls back to entry 0.
    const Case cases[] = {
        {"Mic 1", "mic-1", {2}},
        {"系统默认", "mic-1", {0}},  // first match only: "Mic 1" shares the id
        {"Mic 1", "mic-9", {0}},   // name alone is not enough
        {"Mic 7", "mic-1", {0}},
    };
    CGlobal& g = CGlobal::Instance();
    // One menu serves all cases, so going from mark 2 to mark 0 also shows that a refresh clears
    // the old mark.
    PopMenuMicList menu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.SetAudioInput(QString::fromUtf8(c.name));
        g.SetAudioRealInputID(QString::fromLatin1(c.id));
        menu.RefreshDeviceList();
        EXPECT_EQ(Marked(menu), c.marked);
        EXPECT_EQ(menu.CurrentIndex(), c.marked.front());
        EXPECT_EQ(menu.size(), QSize(344, PopMenuDeviceList::HeightForItems(3)));
    }
    EXPECT_EQ(menu.height(), 227) << "three devices";
}

TEST_F(DeviceMenuTest, SpeakerMatchesTheNameAlone)
{
    // Two entries share the name, and the stored id matches none. Index 1 is expected because the
    // first equal name decides and the id is ignored.
    CKoRTCHelper::GetInstance().m_vecSpeakerDevices = {Device("系统默认", "spk-0"), Device("Speaker 0", "spk-0"),
                                                       Device("Speaker 0", "spk-1")};
    CGlobal& g = CGlobal::Instance();
    g.SetAudioOutput(QStringLiteral("Speaker 0"));
    g.SetAudioRealOutputID(QStringLiteral("spk-unknown"));
    PopMenuSpeakList menu;
    menu.RefreshDeviceList();
    EXPECT_EQ(Marked(menu), QList<int>{1});
    EXPECT_EQ(menu.CurrentIndex(), 1);
}

TEST_F(DeviceMenuTest, AChoiceIsStoredAndAnnouncedOnlyWhenItChanges)
{
    CKoRTCHelper::GetInstance().m_vecMicDevices = Microphones();
    CGlobal& g = CGlobal::Instance();
    g.SetAudioInput(QStringLiteral("Mic 0"));
    g.SetAudioRealInputID(QStringLiteral("mic-0"));
    PopMenuMicList menu;
    menu.RefreshDeviceList();
    ASSERT_EQ(menu.CurrentIndex(), 1);
    // Created after the first refresh, so it counts only announcements caused by the clicks.
    QSignalSpy refresh(QGlobalData::Instance(), &QGlobalData::sigHadRefreshMicDevices);

    // Index and id of the current item: its id was never remembered, so the
    // first click on it stores it again; the second does not.
    ClickItem(menu, 1);
    EXPECT_EQ(refresh.count(), 1);
    ClickItem(menu, 1);
    EXPECT_EQ(refresh.count(), 1);

    ClickItem(menu, 2);
    EXPECT_EQ(refresh.count(), 2);
    EXPECT_EQ(g.GetAudioInput(), QStringLiteral("Mic 1"));
    EXPECT_EQ(g.GetAudioRealInputID(), QStringLiteral("mic-1"));
    // "mic-1" is also the id of entry 0; the mark lands on 2 because the stored name is compared
    // as well.
    EXPECT_EQ(Marked(menu), QList<int>{2}) << "rebuilt from the stored choice";

    // Beside the items' hit area (names reach further right) nothing changes.
    const QRect item = menu.Items()[0].rect;
    // The same row, but 20 px to the right of the item's rectangle.
    QTest::mousePress(&menu, Qt::LeftButton, Qt::NoModifier, QPoint(item.right() + 20, item.center().y()));
    EXPECT_EQ(refresh.count(), 2);
    EXPECT_EQ(menu.CurrentIndex(), 2);
}

TEST_F(DeviceMenuTest, SettingsRowAsksForSettingsAndKeepsTheDevice)
{
    CKoRTCHelper::GetInstance().m_vecSpeakerDevices = {Device("系统默认", "spk-0")};
    PopMenuSpeakList menu;
    menu.RefreshDeviceList();
    menu.grab(); // a paint places the settings row
    // Both signals write into one list because the order matters; two separate spies would only
    // give the counts.
    QStringList order;
    QObject::connect(&menu, &PopMenuDeviceList::sigBtnSettingsClicked, &menu, [&order] { order << "settings"; });
    QObject::connect(&menu, &PopMenuDeviceList::sigCloseDialog, &menu, [&order] { order << "close"; });
    QSignalSpy refresh(QGlobalData::Instance(), &QGlobalData::sigHadRefreshSpeakDevices);
    // The row starts 55 px above the bottom edge (-12 - 56 + 13) and leaves 20 px on each side of
    // the 344 px width.
    EXPECT_EQ(menu.SettingsRect(), QRect(20, menu.height() - 12 - 56 + 13, 304, 36));
    QTest::mousePress(&menu, Qt::LeftButton, Qt::NoModifier, menu.SettingsRect().center());
    EXPECT_EQ(order, (QStringList{"settings", "close"}));
    EXPECT_EQ(refresh.count(), 0);
    EXPECT_EQ(menu.CurrentIndex(), 0);

    // Sent directly to the widget, so the hover state does not depend on the real cursor or on
    // mouse tracking.
    QMouseEvent move(QEvent::MouseMove, menu.SettingsRect().center(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &move);
    EXPECT_TRUE(menu.IsSettingsHover());
}

TEST_F(DeviceMenuTest, AnEmptyListLeavesTitleAndSettingsOnly)
{
    CKoRTCHelper::GetInstance().m_vecMicDevices.clear();
    PopMenuMicList menu;
    menu.RefreshDeviceList();
    // Three devices give a height of 227, so the items account for 105 px and the title and
    // settings for the other 122.
    EXPECT_EQ(menu.size(), QSize(344, 122));
    EXPECT_EQ(menu.CurrentIndex(), -1);
    EXPECT_TRUE(menu.Items().isEmpty());
    // A save with no device does nothing.
    QSignalSpy refresh(QGlobalData::Instance(), &QGlobalData::sigHadRefreshMicDevices);
    // Called directly while the current index is -1, the case in which there is no entry to save.
    menu.SaveCurrentMic();
    EXPECT_EQ(refresh.count(), 0);
}

TEST_F(DeviceMenuTest, LosingTheFocusHidesAndCloses)
{
    PopMenuMicList menu;
    QSignalSpy close(&menu, &PopMenuDeviceList::sigCloseDialog);
    menu.show();
    // The event is delivered by hand, so the test does not depend on the window system giving or
    // taking the focus.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&menu, &out);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(close.count(), 1);
}

TEST_F(DeviceMenuTest, LongNamesAreElidedAndMarksArePainted)
{
    CKoRTCHelper::GetInstance().m_vecMicDevices = {
        Device("系统默认", "mic-1"),
        Device("An extremely long microphone name from a USB headset that never ends at all", "mic-2")};
    // Marks entry 0 and leaves entry 1 with an empty circle, so a single image shows both states.
    CGlobal::Instance().SetAudioInput(QStringLiteral("系统默认"));
    CGlobal::Instance().SetAudioRealInputID(QStringLiteral("mic-1"));
    PopMenuMicList menu;
    menu.RefreshDeviceList();
    // The pixel positions below equal widget positions only at a device pixel ratio of 1, because
    // grab() renders in device pixels.
    const QImage image = menu.grab().toImage();
    const int t0 = menu.Items()[0].rect.top();
    const int t1 = menu.Items()[1].rect.top();
    EXPECT_EQ(QColor(image.pixel(29 + 1, t0 + 13)), QColor(QStringLiteral("#1681FF"))) << "filled mark";
    EXPECT_EQ(QColor(image.pixel(36, t0 + 13)), QColor(QStringLiteral("#FFFFFF"))) << "its dot";
    // This is the background colour, which the loop below also expects at x 320 to 329 over the 25
    // pixel rows of the long name.
    EXPECT_EQ(QColor(image.pixel(36, t1 + 13)), QColor(QStringLiteral("#32363D"))) << "an empty circle";
    // Nothing of the long name is drawn right of 53 + 266.
    for (int x = 53 + 266 + 1; x < 330; ++x)
        for (int y = t1; y < t1 + 25; ++y)
            ASSERT_EQ(QColor(image.pixel(x, y)), QColor(QStringLiteral("#32363D"))) << x << "," << y;
}

namespace {

class CameraMenuTest : public DeviceMenuTest {
protected:
    // Passes the file name to the base class so that the variable is set before the client starts;
    // the file itself is written later, in SetUp.
    CameraMenuTest() : DeviceMenuTest("devices.json") {}
    void SetUp() override
    {
        // The base class saves the device lists first, before WriteCameras makes the engine read a
        // table without microphones or speakers.
        DeviceMenuTest::SetUp();
        m_table = QString::fromStdString(home.file("devices.json"));
        WriteCameras(3);
    }
    void TearDown() override
    {
        // The variable goes before the notice, so a new reading no longer finds the test's table.
        // The base class comes last, so that its saved lists are put back after the notice.
        unsetenv("KORTC_DEVICE_TABLE");
        CKoRTCHelper::GetInstance().NotifyDeviceChange(0, 0);
        DeviceMenuTest::TearDown();
    }
    // Replaces the camera table and waits until the helper lists n cameras. Only the number is
    // compared, so a table with other cameras but the same count would not be waited for.
    void WriteCameras(int n)
    {
        // Builds one entry per camera with a comma before all but the first; %2 occurs twice and
        // both take i. For n = 2 the names are "Cam 0" and "Cam 1" with the ids "cam-0" and
        // "cam-1".
        QString json = QStringLiteral("{\"mics\":[],\"speakers\":[],\"cameras\":[");
        for (int i = 0; i < n; ++i)
            json += QStringLiteral("%1{\"name\":\"Cam %2\",\"id\":\"cam-%2\",\"caps\":[[1280,720,30]]}")
                        .arg(i ? "," : "")
                        .arg(i);
        json += QStringLiteral("]}");
        QFile file(m_table);
        // Truncate removes the rest of a longer earlier table, which would spoil the JSON when the
        // count goes down. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json.toUtf8());
        // Closing writes out the buffered data, so the table is complete before the notice makes
        // the engine read it.
        file.close();
        CKoRTCHelper::GetInstance().NotifyDeviceChange(0, 0);
        // The engine reads the table on its own thread: wait until it tells.
        EXPECT_TRUE(SpinUntil([n] {
            // Refreshed in each round, because the wait is over only when a newly fetched list has
            // the expected size.
            CKoRTCHelper::GetInstance().RefreshCameraListInfo();
            return int(CKoRTCHelper::GetInstance().GetCameraList().size()) == n;
        }));
    }
    QString m_table;
};

} // namespace

TEST_F(CameraMenuTest, StoredCameraIsMarkedAndAClickMovesTheCapture)
{
    CGlobal& g = CGlobal::Instance();
    g.m_qstrSelectCameraID = QStringLiteral("cam-1");
    PopMenuCameraList menu;
    menu.RefreshDeviceList();
    // Must stop the test on failure, as the clicks below index into Items() up to 2.
    ASSERT_EQ(menu.Items().size(), 3);
    EXPECT_EQ(Marked(menu), QList<int>{1});
    EXPECT_EQ(menu.CurrentIndex(), 1);
    EXPECT_EQ(menu.height(), 227);

    QSignalSpy refresh(QGlobalData::Instance(), &QGlobalData::sigHadRefreshCameraDevices);
    ClickItem(menu, 1);
    EXPECT_EQ(refresh.count(), 0) << "the current camera is never stored again";
    ClickItem(menu, 2);
    EXPECT_EQ(refresh.count(), 1);
    EXPECT_EQ(g.m_qstrSelectCameraID, QStringLiteral("cam-2"));
    EXPECT_EQ(Marked(menu), QList<int>{2});
}

TEST_F(CameraMenuTest, WithoutAStoredCameraTheFirstIsStoredAndMarked)
{
    for (const char* stored : {"", "cam-unplugged"}) {
        SCOPED_TRACE(stored);
        CGlobal::Instance().m_qstrSelectCameraID = QString::fromLatin1(stored);
        PopMenuCameraList menu;
        menu.RefreshDeviceList();
        // No click takes part here: the refresh itself stores the first camera when the stored id
        // is not in the list.
        EXPECT_EQ(CGlobal::Instance().m_qstrSelectCameraID, QStringLiteral("cam-0"));
        EXPECT_EQ(Marked(menu), QList<int>{0});
    }
}

TEST_F(CameraMenuTest, WithNoCameraNoneIsCurrentAndTheNextOneCanBeChosen)
{
    CGlobal::Instance().m_qstrSelectCameraID = QStringLiteral("cam-0");
    PopMenuCameraList menu;
    menu.RefreshDeviceList();
    // The menu has a current camera first, so the later -1 shows that an empty list resets it.
    ASSERT_EQ(menu.CurrentIndex(), 0);
    WriteCameras(0);
    menu.RefreshDeviceList();
    EXPECT_EQ(menu.height(), 122);
    EXPECT_EQ(menu.CurrentIndex(), -1);

    // A camera comes back while the stored one stays unknown to the menu:
    // a click on the first item is a change and is stored.
    WriteCameras(2);
    CGlobal::Instance().m_qstrSelectCameraID = QStringLiteral("cam-1");
    // Makes index 1 current in the menu, so that the click on item 0 below counts as a change.
    menu.RefreshDeviceList();
    CGlobal::Instance().m_qstrSelectCameraID = QStringLiteral("cam-9"); // e.g. another window's choice
    QSignalSpy refresh(QGlobalData::Instance(), &QGlobalData::sigHadRefreshCameraDevices);
    // The menu still works from index 1, as it was not refreshed after the stored id became
    // "cam-9". The click replaces that id with "cam-0".
    ClickItem(menu, 0);
    EXPECT_EQ(refresh.count(), 1);
    EXPECT_EQ(CGlobal::Instance().m_qstrSelectCameraID, QStringLiteral("cam-0"));
}

TEST_F(CameraMenuTest, VideoSettingsListTheCamerasWithoutChangingTheStoredOne)
{
    CGlobal& g = CGlobal::Instance();
    g.m_qstrSelectCameraID = QStringLiteral("cam-1");
    QWidget room;
    VideoSettingPopWindow window(&room);
    // currentIndexChanged may be overloaded in Qt, and QOverload picks the int form. The spy
    // starts after construction, so it sees only the refill below.
    QSignalSpy changed(window.cbxInputCamera, QOverload<int>::of(&QComboBox::currentIndexChanged));
    window.RefreshCameraCombo();
    EXPECT_EQ(ItemTexts(window.cbxInputCamera), (QStringList{"Cam 0", "Cam 1", "Cam 2"}));
    EXPECT_EQ(window.cbxInputCamera->currentText(), QStringLiteral("Cam 1"));
    EXPECT_EQ(changed.count(), 0) << "signals are blocked while the list is refilled";
    EXPECT_EQ(g.m_qstrSelectCameraID, QStringLiteral("cam-1"));

    // A row of the list chooses and stores the camera.
    emit QGlobalData::Instance()->sigMeetingRoomComboxItemClick(&window, window.cbxInputCamera,
                                                                QStringLiteral("Cam 2"), 2);
    // The signal carries the window, the combo box, the text and the row; the test expects the id
    // of row 2 to be stored.
    EXPECT_EQ(g.m_qstrSelectCameraID, QStringLiteral("cam-2"));

    // Device notices: only cameras refill the list.
    WriteCameras(1);
    // The table now has one camera while the combo box still shows three, so its count tells
    // whether a notice caused a refill.
    RTCDeviceChangeRecord mic;
    mic.iDeviceType = 0;
    // The record travels as an address inside an integer, so it must stay alive during the call.
    window.on_middleLayerPostMsg(2082, reinterpret_cast<uintptr_t>(&mic), 0);
    EXPECT_EQ(window.cbxInputCamera->count(), 3);
    RTCDeviceChangeRecord camera;
    camera.iDeviceType = 2;
    window.on_middleLayerPostMsg(2181, reinterpret_cast<uintptr_t>(&camera), 0);
    EXPECT_EQ(window.cbxInputCamera->count(), 3) << "another message";
    // A refill needs both message 2082 and device type 2; the two calls before had only one of
    // them each.
    window.on_middleLayerPostMsg(2082, reinterpret_cast<uintptr_t>(&camera), 0);
    EXPECT_EQ(ItemTexts(window.cbxInputCamera), QStringList{"Cam 0"});

    WriteCameras(0);
    window.RefreshCameraCombo();
    EXPECT_EQ(window.cbxInputCamera->count(), 0);
    EXPECT_EQ(window.cbxInputCamera->PlaceholderText(), QStringLiteral("未检测到设备"));
}

TEST_F(DeviceMenuTest, VideoSettingsLayOutSwitchAndClose)
{
    CGlobal& g = CGlobal::Instance();
    // Set before the window is built, because the boxes are checked right after construction
    // without a call to UpdateCheckBoxes.
    g.SetCameraMirror(true);
    g.SetClarityFirst(false);
    VideoSettingPopWindow window;
    EXPECT_TRUE(window.ckxVideoMirroring->isChecked());
    EXPECT_FALSE(window.checkBoxVideoClarity->isChecked());
    EXPECT_EQ(window.size(), QSize(552, 513)) << "a 16 px shadow on each side";
    // Qt lays out a window at the latest when it is shown, so the positions are read only after
    // this.
    window.show();
    EXPECT_EQ(window.lblVideoImage->geometry(), QRect(20, 62, 480, 270));
    // QRect::right() is one less than the real edge, hence the + 1. All three controls end at 500,
    // the right edge of the image (20 + 480).
    EXPECT_EQ(window.checkBoxVideoClarity->geometry().right() + 1, 500);
    EXPECT_EQ(window.ckxVideoMirroring->geometry().right() + 1, 500);
    EXPECT_EQ(window.cbxInputCamera->geometry().right() + 1, 500);
    EXPECT_EQ(window.lblInputVideo->x(), 20);

    window.checkBoxVideoClarity->click();
    EXPECT_TRUE(g.GetClarityFirst());
    window.ckxVideoMirroring->click();
    EXPECT_FALSE(g.GetCameraMirror());
    // Turns both values against what the clicks left, so the boxes can only be right if
    // UpdateCheckBoxes reads CGlobal again.
    g.SetClarityFirst(false);
    g.SetCameraMirror(true);
    window.UpdateCheckBoxes();
    EXPECT_FALSE(window.checkBoxVideoClarity->isChecked());
    EXPECT_TRUE(window.ckxVideoMirroring->isChecked());

    // Button 1 leaves the window open and button 0 hides it. The window is shown again before each
    // further way of closing, since each must hide it by itself.
    window.onClickMacBtn(1, nullptr);
    EXPECT_TRUE(window.isVisible());
    window.onClickMacBtn(0, nullptr);
    EXPECT_FALSE(window.isVisible());
    window.show();
    window.pbClose->click();
    EXPECT_FALSE(window.isVisible());
    window.show();
    emit QGlobalData::Instance()->sigShowMainWidget(0, QString());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(DeviceMenuTest, VideoSettingsDragsWithTheLeftButton)
{
    VideoSettingPopWindow window;
    window.show(); // centred over the application
    // The place on screen depends on the display, so the test compares shifts from here and not
    // fixed positions.
    const QPoint start = window.pos();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(110, 110), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    window.DragMove(&press);
    // A move event names no button of its own; the held ones are in the buttons set, here the left
    // one. The global point goes from (110, 110) to (140, 130), a shift of (30, 20).
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), QPointF(140, 130), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    window.DragMove(&move);
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
    // With the right button held as well the window must stay, although the pointer is now 80 px
    // from the press in both directions.
    QMouseEvent rightMove(QEvent::MouseMove, QPointF(90, 90), QPointF(190, 190), Qt::NoButton,
                          Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    window.DragMove(&rightMove);
    EXPECT_EQ(window.pos(), start + QPoint(30, 20)) << "only the left button alone drags";
}
