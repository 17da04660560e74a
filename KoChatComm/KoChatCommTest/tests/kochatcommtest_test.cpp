// The test program offscreen: its records, its answer rule, its dialog, and
// the whole road through the real bridge to the MeetingManager stand-in.
#include "kochatcommtestdlg.h"
#include "kochatcommtestrecords.h"

#include "meetingmanagerfixture.h"
#include "meetingprogram.h"

#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <mutex>
#include <vector>

using kochat::test::MeetingManagerSession;

namespace {

const char kStartRecord[] =
    R"({"type":"11000","value":{"persons":[)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"0"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"1"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"2"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"3"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"4"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"5"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"6"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"7"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"8"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"9"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"10"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"11"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"12"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"13"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"14"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"15"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"16"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"17"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"18"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/avatar.png","name":"测试用户","openId":"19"},)"
    R"({"avatarUrl":"http://127.0.0.1/kochat/helper.png","name":"会议助手","openId":"o9d41c7e"})"
    R"(]}})";

const char kJoinRecord[] =
    R"({"appId":"100235","msg":{"type":"11002","value":{"meetingId":"8826","globalMeetingId":"1-8826-7031458927364510283","pwd":"5937"}}})";

const char kAnswerRecord[] =
    R"({"appId":"100235","msg":{"type":"11001","value":{"persons":[)"
    R"({"name":"张伟","avatarUrl":"http://127.0.0.1/kochat/avatar.png","openId":"a01"},)"
    R"({"name":"王芳","avatarUrl":"http://127.0.0.1/kochat/avatar.png","openId":"a02"},)"
    R"({"name":"李娜","avatarUrl":"http://127.0.0.1/kochat/avatar.png","openId":"a03"},)"
    R"({"name":"刘洋","avatarUrl":"http://127.0.0.1/kochat/avatar.png","openId":"a04"},)"
    R"({"name":"陈静","avatarUrl":"http://127.0.0.1/kochat/avatar.png","openId":"a05"},)"
    R"({"name":"杨磊","avatarUrl":"http://127.0.0.1/kochat/avatar.png","openId":"a06"},)"
    R"({"name":"赵敏","avatarUrl":"http://127.0.0.1/kochat/avatar.png","openId":"a07"},)"
    R"({"name":"黄勇","avatarUrl":"http://127.0.0.1/kochat/avatar.png","openId":"a08"})"
    R"(]}}})";

QApplication& app()
{
    static int argc = 1;
    static char name[] = "KoChatCommTest_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// A bridge that records what the dialog asks of it (the real declaration).
class FakeKoChatComm final : public IKoChatComm {
public:
    int Init(std::string strFirst, std::string strSecond, std::string strThird) override
    {
        std::lock_guard<std::mutex> lk(lock);
        inits.push_back({strFirst, strSecond, strThird});
        return 0;
    }
    void SetMessageCallback(IKoMeetingCallback* pCallback) override
    {
        std::lock_guard<std::mutex> lk(lock);
        callback = pCallback;
    }
    void SetMessageFromKoChat(std::string strAJsonMsg) override
    {
        std::lock_guard<std::mutex> lk(lock);
        sent.push_back(strAJsonMsg);
    }
    void WriteLog(std::string) override {}

    std::mutex lock;
    std::vector<std::vector<std::string>> inits;
    IKoMeetingCallback* callback = nullptr;
    std::vector<std::string> sent;
};

FakeKoChatComm* g_fake = nullptr;
int g_destroyCalls = 0;
IKoChatComm* fakeGet() { return g_fake; }
void fakeDestroy(IKoChatComm** pp)
{
    ++g_destroyCalls;
    if (pp && *pp)
        (*pp)->SetMessageCallback(nullptr);
}

class FakeBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        g_fake = &fake;
        g_destroyCalls = 0;
    }
    void TearDown() override { g_fake = nullptr; }
    KoChatCommEntry entry() const { return {&fakeGet, &fakeDestroy}; }

    FakeKoChatComm fake;
};

QPushButton* button(const QWidget& dialog, int id)
{
    return dialog.findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

} // namespace

TEST(KoChatCommTestRecords, ByteForByte)
{
    EXPECT_EQ(kochattest::BuildStartRecord(), kStartRecord);
    EXPECT_EQ(kochattest::JoinRecord(), kJoinRecord);
    EXPECT_EQ(kochattest::AnswerRecord(), kAnswerRecord);
}

TEST(KoChatCommTestRecords, StartRecordShape)
{
    const std::string record = kochattest::BuildStartRecord();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(record), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(doc.object().value("type").toString(), QStringLiteral("11000"));
    EXPECT_FALSE(doc.object().contains("appId"));
    const QJsonArray persons = doc.object().value("value").toObject().value("persons").toArray();
    ASSERT_EQ(persons.size(), 21);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(persons[i].toObject().value("openId").toString(), QString::number(i));
    EXPECT_EQ(persons[20].toObject().value("openId").toString(), QStringLiteral("o9d41c7e"));
    EXPECT_EQ(record.find(",]"), std::string::npos);
    EXPECT_EQ(std::string(kochattest::kTestUserId).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(std::string(kochattest::kTestUserId).size(), 24u);
}

TEST_F(FakeBridge, OnlyAThirdFieldHolding10000IsAnswered)
{
    CKoChatCommTestDlg dialog(entry());
    ASSERT_NE(fake.callback, nullptr);
    struct Case {
        const char* first;
        const char* second;
        const char* third;
        size_t answers;
    };
    const Case cases[] = {
        {"a", "b", "10000", 1},   {"a", "b", "x10000y", 1}, {"a", "b", "100000", 1},
        {"a", "b", "1000", 0},    {"a", "b", "", 0},        {"10000", "10000", "1 0000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.third);
        fake.sent.clear();
        fake.callback->OnMeetingMessage(c.first, c.second, c.third);
        ASSERT_EQ(fake.sent.size(), c.answers);
        if (c.answers) {
            EXPECT_EQ(fake.sent[0], kAnswerRecord);
        }
    }
}

TEST_F(FakeBridge, TheDialogStartsTheBridgeAndSendsTheRecords)
{
    CKoChatCommTestDlg dialog(entry());
    ASSERT_EQ(fake.inits.size(), 1u);
    EXPECT_EQ(fake.inits[0], (std::vector<std::string>{"", "", kochattest::kTestUserId}));
    EXPECT_NE(fake.callback, nullptr);
    dialog.show();
    QTest::mouseClick(button(dialog, CKoChatCommTestDlg::IdStartMeeting), Qt::LeftButton);
    QTest::mouseClick(button(dialog, CKoChatCommTestDlg::IdJoinMeeting), Qt::LeftButton);
    EXPECT_EQ(fake.sent, (std::vector<std::string>{kStartRecord, kJoinRecord}));
    dialog.accept();
}

TEST_F(FakeBridge, ControlsOfTheDialog)
{
    CKoChatCommTestDlg dialog(entry());
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    EXPECT_FALSE(dialog.windowIcon().isNull());
    struct Case {
        int id;
        QString text;
    };
    const Case cases[] = {
        {1, QStringLiteral("确定")},         {2, QStringLiteral("取消")},
        {1000, QStringLiteral("发起会议")},  {1001, QStringLiteral("点击公众号加入会议")},
        {1002, QStringLiteral("调起MeetingMGR")}, {0x10, QStringLiteral("关于 KoChatCommTest(&A)...")},
    };
    std::vector<QRect> rects;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QPushButton* b = button(dialog, c.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), c.text);
        EXPECT_TRUE(dialog.rect().contains(b->geometry()));
        // Chinese texts fit their buttons in the dialog font.
        EXPECT_LE(b->fontMetrics().horizontalAdvance(QString(c.text).remove('&')), b->width());
        for (const QRect& other : rects)
            EXPECT_FALSE(other.intersects(b->geometry()));
        rects.push_back(b->geometry());
    }
    EXPECT_TRUE(button(dialog, 1)->isDefault());
    // The layout follows dialog units: 确定 and 取消 share a row, 4 units apart.
    const DialogUnits units(dialog.font());
    EXPECT_EQ(button(dialog, 1)->geometry(), units.rect(209, 179, 50, 14));
    EXPECT_EQ(button(dialog, 1002)->geometry(), units.rect(97, 114, 77, 30));
    EXPECT_EQ(dialog.size(), units.rect(0, 0, 320, 200).size());
    EXPECT_GT(dialog.width(), dialog.height());
}

TEST_F(FakeBridge, TheAboutBoxOpensFromItsButton)
{
    CKoChatCommTestDlg dialog(entry());
    dialog.show();
    QString text;
    QString ok;
    bool hasIcon = false;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (!about)
            return;
        text = about->findChild<QLabel*>(QStringLiteral("aboutText"))->text();
        hasIcon = !about->findChild<QLabel*>(QStringLiteral("aboutIcon"))->pixmap(Qt::ReturnByValue).isNull();
        QPushButton* okButton = about->findChild<QPushButton*>(QStringLiteral("button1"));
        ok = okButton->text();
        okButton->click();
    });
    QTest::mouseClick(button(dialog, 0x10), Qt::LeftButton);
    EXPECT_EQ(text, QStringLiteral("KoChatCommTest，版本 1.0"));
    EXPECT_EQ(ok, QStringLiteral("确定"));
    EXPECT_TRUE(hasIcon);
    dialog.accept();
}

TEST_F(FakeBridge, ClosingLetsGoOfTheBridgeOnce)
{
    struct Case {
        const char* how;
        void (*close)(CKoChatCommTestDlg&);
        int destroys;
    };
    const Case cases[] = {
        {"close box", [](CKoChatCommTestDlg& d) { d.close(); }, 1},
        {"取消", [](CKoChatCommTestDlg& d) { QTest::mouseClick(button(d, 2), Qt::LeftButton); }, 1},
        {"Escape", [](CKoChatCommTestDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 1},
        {"取消, then the close box", [](CKoChatCommTestDlg& d) {
             QTest::mouseClick(button(d, 2), Qt::LeftButton);
             d.show();
             d.close();
         }, 1},
        {"确定", [](CKoChatCommTestDlg& d) { QTest::mouseClick(button(d, 1), Qt::LeftButton); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        g_destroyCalls = 0;
        CKoChatCommTestDlg dialog(entry());
        dialog.show();
        c.close(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(g_destroyCalls, c.destroys);
        EXPECT_EQ(fake.callback == nullptr, c.destroys == 1);
    }
}

TEST_F(FakeBridge, ScreenshotOfTheDialogIsNotBlank)
{
    CKoChatCommTestDlg dialog(entry());
    dialog.show();
    const QImage shot = dialog.grab().toImage();
    const QString folder = QString::fromStdString(km::test::binDir()) + QStringLiteral("/../test-artifacts/KoChatCommTest");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/dialog.png")));
    QSet<QRgb> colours;
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y);
            colours.insert(c);
            if (qGray(c) < 80)
                ++dark;
        }
    }
    // Button faces, frames and anti-aliased glyphs; the text strokes are dark.
    EXPECT_GT(colours.size(), 10);
    EXPECT_GT(dark, 200);
    dialog.accept();
}

// The program's road through the real bridge: Init starts the stand-in, the
// records reach it unchanged, its "10000" reply brings the answer record,
// closing sends "quit" once, and 1002 starts the program directly.
TEST(KoChatCommTestProgram, TalksToTheMeetingProgramThroughTheRealBridge)
{
    app();
    MeetingManagerSession session({QStringLiteral("\"11000\"\tx;y;1000"), QStringLiteral("\"11002\"\t会议;邀请;10000")});
    {
        CKoChatCommTestDlg dialog;
        dialog.show();
        ASSERT_TRUE(session.waitForLine(QStringLiteral("ready")));
        EXPECT_TRUE(session.transcript().contains(QStringLiteral("arg:CKoChatComm::Init@@@") +
                                                  QString::fromLatin1(kochattest::kTestUserId) +
                                                  QStringLiteral("@KoChatCommTest_tests")));
        QTest::mouseClick(button(dialog, CKoChatCommTestDlg::IdStartMeeting), Qt::LeftButton);
        ASSERT_TRUE(session.waitForLine(QStringLiteral("text:") + QString::fromUtf8(kStartRecord)));
        // The reply "x;y;1000" is read and not answered.
        ASSERT_TRUE(kochat::test::waitForLog(QStringLiteral(R"(lsStrArgs:("x", "y", "1000"))")));
        QTest::mouseClick(button(dialog, CKoChatCommTestDlg::IdJoinMeeting), Qt::LeftButton);
        ASSERT_TRUE(session.waitForLine(QStringLiteral("text:") + QString::fromUtf8(kJoinRecord)));
        ASSERT_TRUE(session.waitForLine(QStringLiteral("text:") + QString::fromUtf8(kAnswerRecord)));
        dialog.close();
        ASSERT_TRUE(session.waitForLine(QStringLiteral("text:quit")));
    }
    EXPECT_EQ(session.texts(), (QStringList{QString::fromUtf8(kStartRecord), QString::fromUtf8(kJoinRecord),
                                            QString::fromUtf8(kAnswerRecord), QStringLiteral("quit")}));
    const pid_t first = session.pids().at(0);
    EXPECT_TRUE(km::test::waitUntil([&] { return !kochat::test::processAlive(first); }));

    // 1002: the program straight from the dialog, with the test user's parameter.
    IKoChatComm* chat = GetIKoChatCommInstance();
    CKoChatCommTestDlg dialog({&GetIKoChatCommInstance, &DestroyIKoChatCommInstance});
    // The copy Init started has made its event before the direct start.
    ASSERT_TRUE(km::test::waitUntil([&] { return session.transcript().count(QStringLiteral("ready")) == 2; }));
    QTest::mouseClick(button(dialog, CKoChatCommTestDlg::IdStartProgram), Qt::LeftButton);
    ASSERT_TRUE(km::test::waitUntil([&] { return session.pids().size() == 3; }));
    EXPECT_TRUE(session.waitForLine(QStringLiteral("arg:CKoChatComm::Init@@@") + QString::fromLatin1(kochattest::kTestUserId)));
    EXPECT_EQ(GetIKoChatCommInstance(), chat);
    dialog.accept();
}

// Fontconfig keeps a cache for the life of the process that Qt never frees;
// not ours to fix, so the sanitizer's leak check leaves it out.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
