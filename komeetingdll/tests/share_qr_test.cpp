// Share and meeting-entry state, QR images, picture resolution, contacts.
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <qrencode.h>

#include <memory>
#include <thread>

#include <testsupport/temphome.h>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/contactinfo.h"
#include "komeetingdll/entermeetingmanager.h"
#include "komeetingdll/picreshelper.h"
#include "komeetingdll/qrcodehelper.h"
#include "komeetingdll/sharemanager.h"
#include "testenv.h"

namespace {

// Checks sharing and meeting-entry state, QR image output, pixel-to-point conversion and contact
// records. ShareManager and EnterMeetingManager are reached through GetInstance(), so their state
// outlives a single test: ShareTest resets the share state before and after each of its tests, and
// the meeting-entry test puts the entry type back itself. ShareManager's answers combine its own
// status with the other-participant flags held in CGlobal, which is why the fixture calls Start()
// first. The QR tests read the written file back and compare it with a second encoding made
// directly with libqrencode.
class ShareTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    void SetUp() override
    {
        Start();
        ShareManager::GetInstance().Reset();
    }
    void TearDown() override { ShareManager::GetInstance().Reset(); }
};

TEST_F(ShareTest, FreshState)
{
    ShareManager& s = ShareManager::GetInstance();
    EXPECT_EQ(s.GetShareDisplayStatus(), ShareManager::DISPLAY_UNSET);
    EXPECT_FALSE(s.IsMeOrOtherShare());
    EXPECT_TRUE(s.ShouldShowExtendWindow());
    // Starting from -1 shows that the zeros below were written by the call.
    int type = -1;
    int index = -1;
    s.GetShareTypeAndIndex(type, index);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(index, 0);
}

TEST_F(ShareTest, QuestionsByShareStatus)
{
    struct Case {
        ShareManager::ShareStatus status;
        bool sameToDesktop;
        bool whiteboard;
        bool needMainUi;
        bool extendWindow;
    };
    // The table holds while no other participant shares. HDMI input and capture devices count as
    // desktop-like and also need the main window, while a shared window or whiteboard does
    // neither. The extend window shows for NoShare alone.
    const Case cases[] = {
        {ShareManager::NoShare, false, false, false, true},
        {ShareManager::ShareScreen, true, false, false, false},
        {ShareManager::ShareWindow, false, false, false, false},
        {ShareManager::ShareWhiteboard, false, true, false, false},
        {ShareManager::ShareScreenByCode, true, false, false, false},
        {ShareManager::ShareHdmiInput, true, false, true, false},
        {ShareManager::ShareCaptureDevice, true, false, true, false},
    };
    ShareManager& s = ShareManager::GetInstance();
    for (const Case& c : cases) {
        s.SetShareStatus(c.status);
        EXPECT_TRUE(s.IsShareStatus(c.status));
        EXPECT_EQ(s.IsShareSameToDesktop(), c.sameToDesktop) << c.status;
        EXPECT_EQ(s.IsShareWhiteboard(), c.whiteboard) << c.status;
        EXPECT_EQ(s.IsStatusNeedShowMainUI(), c.needMainUi) << c.status;
        EXPECT_EQ(s.ShouldShowExtendWindow(), c.extendWindow) << c.status;
        EXPECT_EQ(s.IsMeOrOtherShare(), c.status != ShareManager::NoShare) << c.status;
    }
}

// Flags for other participants can override the answers that follow from one's own status. Each
// flag is cleared before the next step, so every answer has one cause.
TEST_F(ShareTest, OtherParticipantsShares)
{
    ShareManager& s = ShareManager::GetInstance();
    CGlobal& g = CGlobal::Instance();
    s.SetShareStatus(ShareManager::ShareScreen);
    g.SetOtherShareBoard(true);
    // Another participant's whiteboard keeps the extend window hidden and makes IsShareWhiteboard
    // true, although the own status is still ShareScreen.
    EXPECT_FALSE(s.ShouldShowExtendWindow());
    EXPECT_TRUE(s.IsShareWhiteboard());
    g.SetOtherShareBoard(false);
    g.SetOtherShareScreen(true);
    // ShareScreen alone would hide the extend window; another participant's screen share brings it
    // back.
    EXPECT_TRUE(s.ShouldShowExtendWindow());
    EXPECT_TRUE(s.IsOtherShareScreen());
    g.SetOtherShareScreen(false);

    s.SetShareStatus(ShareManager::NoShare);
    // Status is NoShare and both flags are off by now, so the chosen type and index alone make
    // IsMeOrOtherShare true.
    s.SetShareTypeAndIndex(2, 1);
    EXPECT_TRUE(s.IsMeOrOtherShare()) << "a chosen source counts as sharing";
    s.SetPrepareShareStatus(ShareManager::ShareHdmiInput);
    EXPECT_EQ(s.GetPrepareShareStatus(), ShareManager::ShareHdmiInput);
}

TEST(EnterMeeting, FreshStateAndMeetingIdAcrossThreads)
{
    EnterMeetingManager& e = EnterMeetingManager::GetInstance();
    // These first checks need an instance that no earlier test in the process has changed.
    EXPECT_TRUE(e.GetEnableShareVideo());
    EXPECT_FALSE(e.GetEnableShareAudio());
    EXPECT_TRUE(e.IsEnterMeetingType(EnterMeetingManager::ENTER_START));
    e.SetEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE);
    EXPECT_EQ(e.GetEnterMeetingType(), EnterMeetingManager::ENTER_SHARE_CODE);
    // One thread alternates between two IDs while the main thread reads. The IDs share their
    // length but differ in nearly every position, so a half-written value would match neither.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            e.SetMeetingId(i % 2 ? "123456789" : "987654321");
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string id = e.GetMeetingId();
        // Empty is allowed because the reader may run before the first write.
        EXPECT_TRUE(id.empty() || id == "123456789" || id == "987654321") << id;
    }
    // The lambda holds a reference to a local, and destroying a joinable std::thread ends the
    // process, so the join has to come before the test returns.
    writer.join();
    // The instance is shared by the whole process, so the entry type goes back to its fresh value.
    e.SetEnterMeetingType(EnterMeetingManager::ENTER_START);
}

// ---- QR images --------------------------------------------------------------------

TEST(QrCode, ImageIsTheModuleGridAtEightPixelsAModule)
{
    km::test::TempDir dir;
    // Plain ASCII, a URL with punctuation, and multi-byte text, so that the encoder's handling of
    // non-ASCII bytes is covered too.
    const char* texts[] = {"abc", "https://meet.example/j/123456789?pwd=x", "会议二维码"};
    for (const char* text : texts) {
        QString path = QString::fromStdString(dir.file("qrcode.bmp"));
        ASSERT_TRUE(CQRCodeHelper::GenerateQR(text, path)) << text;
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray("bmp"));
        // A format without alpha makes pixel() return opaque colours, which can be compared
        // directly with qRgb values.
        const QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(image.isNull());

        // The arguments decide the grid: version 0 lets the library pick the smallest size that
        // fits, with error correction level Q, 8-bit mode and case kept. GenerateQR has to encode
        // alike, or the grids differ. The unique_ptr frees the code even when an assertion leaves
        // the test early.
        std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString(text, 0, QR_ECLEVEL_Q, QR_MODE_8, 1),
                                                        QRcode_free);
        ASSERT_TRUE(code);
        const int w = code->width;
        // The image has no quiet border: "abc" gives 21 modules a side and so 168 pixels. These
        // are assertions because the loop below indexes the module data by pixel position.
        ASSERT_EQ(image.width(), 8 * w);
        ASSERT_EQ(image.height(), 8 * w);
        // Mismatches are counted, so a bad image gives one failure per text and not one per pixel.
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                // Modules lie row by row, one byte each, with the lowest bit set for dark. With w
                // = 21, pixel (17, 9) falls in column 2 of row 1, which is index 23.
                const bool dark = code->data[(y / 8) * w + (x / 8)] & 1;
                if (px != (dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255)))
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << text;
    }
}

TEST(QrCode, UnknownSuffixIsWrittenAsBmpAndUnwritablePathFails)
{
    km::test::TempDir dir;
    QString noSuffix = QString::fromStdString(dir.file("qrcode.unknown"));
    EXPECT_TRUE(CQRCodeHelper::GenerateQR("abc", noSuffix));
    // The suffix says nothing here, so the reader has to recognise the format from the file's
    // content.
    EXPECT_EQ(QImageReader(noSuffix).format(), QByteArray("bmp"));
    QString png = QString::fromStdString(dir.file("qr.png"));
    EXPECT_TRUE(CQRCodeHelper::GenerateQR("abc", png));
    EXPECT_EQ(QImageReader(png).format(), QByteArray("png"));
    // Missing parent folders are not created; the call reports failure and leaves nothing behind.
    QString missing = QString::fromStdString(dir.file("no/such/folder/qr.bmp"));
    EXPECT_FALSE(CQRCodeHelper::GenerateQR("abc", missing)) << "a file that was not written is a failure";
    EXPECT_FALSE(QFileInfo::exists(missing));
    QString path = QString::fromStdString(dir.file("null.bmp"));
    // The path is writable, so the null text is what makes this call fail.
    EXPECT_FALSE(CQRCodeHelper::GenerateQR(nullptr, path));
}

// ---- picture resolution --------------------------------------------------------------

TEST(PicRes, PixelToPointTable)
{
    // Sizes are looked up, not interpolated: 22 gives 16 and 24 gives 18, but 23 is not in the
    // table and falls back to 12, as do 0 and 100.
    const std::pair<int, double> table[] = {{16, 12}, {18, 14}, {20, 15}, {21, 16}, {22, 16}, {24, 18}, {26, 20},
                                            {28, 22}, {29, 22}, {32, 24}, {23, 12}, {0, 12},  {100, 12}};
    for (const auto& c : table)
        EXPECT_DOUBLE_EQ(CPicResHelper::GetPointByPixel(c.first), c.second) << c.first;
    // The result is the point size times 20 or times 10, depending on the flag: 24 pixels are 18
    // points, so 360 or 180. The unlisted 23 falls back to 12 points and gives 120.
    EXPECT_EQ(CPicResHelper::GetFontSizeByPixel(24, true), 360);
    EXPECT_EQ(CPicResHelper::GetFontSizeByPixel(24, false), 180);
    EXPECT_EQ(CPicResHelper::GetFontSizeByPixel(23, false), 120);
    EXPECT_FALSE(CPicResHelper::Is4KScreen());
    EXPECT_EQ(CPicResHelper::PicResPath(QStringLiteral("logo.svg")), QStringLiteral("pic/logo.svg"));
    // The factor 1.5 has no effect on the result; the size comes back as given.
    EXPECT_EQ(CPicResHelper::GetRealSize(40, 1.5f), 40);
    EXPECT_EQ(CPicResHelper::GetFontSize(14), 14);
}

// ---- contact record ----------------------------------------------------------------------

TEST(Contact, DefaultsSettersAndCopies)
{
    ContactInfo c;
    EXPECT_EQ(c.GetCustomerID(), 0);
    EXPECT_TRUE(c.GetCustomerNickname().empty());
    EXPECT_TRUE(c.GetMobile().empty());
    EXPECT_EQ(c.GetType(), 0);
    EXPECT_EQ(c.GetIdentity(), 0);
    c.SetCustomerID(42);
    c.SetCustomerNickname("张三");
    c.SetMobile("13800000000");
    c.SetType(2);
    c.SetIdentity(1);
    const ContactInfo copy = c;
    // Changing the source after the copy shows that the copy holds its own nickname.
    c.SetCustomerNickname("changed");
    EXPECT_EQ(copy.GetCustomerID(), 42);
    EXPECT_EQ(copy.GetCustomerNickname(), "张三");
    EXPECT_EQ(copy.GetMobile(), "13800000000");
    EXPECT_EQ(copy.GetType(), 2);
    EXPECT_EQ(copy.GetIdentity(), 1);
}

} // namespace

namespace {

// Absent keys take the defaults of a fresh record and carry nothing over from the element before:
// the third record has ID 0, not 11.
TEST(Contact, AttendeeListFillsRecordsInArrayOrder)
{
    const std::string json = R"([
        {"customerID":11,"customerNickname":"甲","mobile":"139","type":0,"identity":1},
        {},
        {"customerNickname":"乙","type":2}
    ])";
    const std::vector<ContactInfo> list = ContactsFromAttendeeList(json);
    // An assertion, because the lines below index the list.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].GetCustomerID(), 11);
    EXPECT_EQ(list[0].GetCustomerNickname(), "甲");
    EXPECT_EQ(list[0].GetMobile(), "139");
    EXPECT_EQ(list[0].GetIdentity(), 1);
    EXPECT_EQ(list[1].GetCustomerID(), 0) << "an element with none of the keys still gives a record";
    EXPECT_TRUE(list[1].GetCustomerNickname().empty());
    EXPECT_EQ(list[2].GetCustomerNickname(), "乙");
    EXPECT_EQ(list[2].GetType(), 2);
    EXPECT_EQ(list[2].GetCustomerID(), 0);
    // Text that does not parse, or whose top level is an object, gives an empty list and no error.
    EXPECT_TRUE(ContactsFromAttendeeList("not json").empty());
    EXPECT_TRUE(ContactsFromAttendeeList(R"({"a":1})").empty());
}

} // namespace
