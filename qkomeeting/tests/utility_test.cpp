// Theme keys, text helpers, saved accounts and the consent record.

#include "common/utility.h"
#include "qglobalfunc.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>

#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class SkinGuard {
public:
    explicit SkinGuard(bool light) { SetIsNewSkin(light); }
    ~SkinGuard() { SetIsNewSkin(false); }
};

// The client keeps its data and logs beside its program: a test program's
// own folder stands for it, before, between and after the tests' fixtures,
// never the build's bin folder that every test program shares.
TEST(ProgramFolder, TestsWithoutAFixtureUseTheTestProgramsOwnFolder)
{
    const QString own = ProcessProgramDir();
    ASSERT_FALSE(own.isEmpty());
    EXPECT_NE(own, QCoreApplication::applicationDirPath());
    EXPECT_EQ(CGlobal::GetProgramPath(), own);
    {
        ClientFixture fixture;
        EXPECT_EQ(CGlobal::GetProgramPath(), fixture.ProgramDir());
    }
    EXPECT_EQ(CGlobal::GetProgramPath(), own);
}

TEST(Theme, KeysReplacedBySkin)
{
    km::test::TempDir dir;
    const std::string sheet = dir.file("w.qss");
    km::test::writeFile(sheet,
                        "a{color:#fontcolor;} b{color:#FONTCOLOR;} c{background:#hoverbtnokcolor;} "
                        "d{background:#btnokcolor;} e{image:url(#ImgPath/x.png);} f{font-family:微软雅黑;} "
                        "g{color:#SPAFB1B3;} h{color:#disalbebtncancelcolor;}");
    const QString path = QString::fromStdString(sheet);
    const struct {
        bool light;
        const char* expected;
    } cases[] = {
        {false, "a{color:#E6E9ED;} b{color:#E6E9ED;} c{background:#69A2FF;} d{background:#5998FF;} "
                "e{image:url(:/Image/x.png);} f{font-family:Microsoft YaHei;} g{color:#AFB1B3;} h{color:#66565E6C;}"},
        {true, "a{color:#262626;} b{color:#262626;} c{background:#14B0AC;} d{background:#00AAA6;} "
               "e{image:url(:/Image/skin2/x.png);} f{font-family:Microsoft YaHei;} g{color:#595959;} "
               "h{color:#66E0E0E0;}"},
    };
    for (const auto& c : cases) {
        SkinGuard skin(c.light);
        EXPECT_EQ(ReplaceThemeKeys(path), QString::fromUtf8(c.expected)) << c.light;
    }
    EXPECT_EQ(GetFontColor(true), QStringLiteral("#262626"));

    QWidget widget;
    widget.setStyleSheet(QStringLiteral("QWidget{color:red;}"));
    SetThemeStyleSheet(&widget, QString::fromStdString(dir.file("missing.qss")));
    EXPECT_TRUE(widget.styleSheet().isEmpty());
    SetThemeStyleSheet(nullptr, path); // nothing happens
}

TEST(TextHelpers, Table)
{
    EXPECT_EQ(QGlobalFunc::FormatMeetingNumber("1 2 3 4 5 6 7 8 9"), "123 456 789");
    const struct {
        const char* in;
        const char* out;
    } numbers[] = {{"123456", "123 456"}, {"1234567", "123 4567"}, {"12345678", "1234 5678"},
                   {"1234567890", "123 456 7890"}, {"12345678901", "123 4567 8901"},
                   {"123456789012", "1234 5678 9012"}, {"12345", "12345"}, {"", ""}};
    for (const auto& c : numbers)
        EXPECT_EQ(QGlobalFunc::FormatMeetingNumber(c.in), c.out) << c.in;

    EXPECT_EQ(QGlobalFunc::RemoveEmoji(QString::fromUtf8("会议\xF0\x9F\x98\x80" "✓")), QString::fromUtf8("会议✓"));
    EXPECT_TRUE(IsMobilePhoneNumber(QStringLiteral("13800138000")));
    EXPECT_FALSE(IsMobilePhoneNumber(QStringLiteral("23800138000")));
    EXPECT_FALSE(IsMobilePhoneNumber(QStringLiteral("1380013800")));
    EXPECT_TRUE(IsValidNickName(QString(10, QChar(0x5F20))));
    EXPECT_FALSE(IsValidNickName(QString(11, QChar(0x5F20))));
    EXPECT_FALSE(IsValidNickName(QStringLiteral("a b")));
    EXPECT_TRUE(IsValidNickName(QStringLiteral("abc")));
    EXPECT_FALSE(IsValidNickName(QStringLiteral("a<b")));
    EXPECT_EQ(GetNameHeadText(QString::fromUtf8("\xF0\x9F\x98\x80" "Tom")), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(GetNameHeadText(QString::fromUtf8("1\xE2\x83\xA3")), QString::fromUtf8("1\xE2\x83\xA3"));
    EXPECT_EQ(GetNameHeadText(QStringLiteral("X")), QStringLiteral("X"));
    EXPECT_EQ(GetNameHeadText(QStringLiteral("Alice")), QStringLiteral("Al"));

    const QFont font = GetYaHeiFont(14);
    EXPECT_EQ(GetDisplayShortStr(QString::fromUtf8("A\xE2\x80\x8B" "B"), 500, font), QStringLiteral("AB"));
    EXPECT_TRUE(GetDisplayShortStr(QString(100, QLatin1Char('W')), 60, font).endsWith(QChar(0x2026)));

    const QString pwd = QGlobalFunc::GetRandomPassword(6);
    EXPECT_EQ(pwd.size(), 6);
    EXPECT_TRUE(std::all_of(pwd.begin(), pwd.end(), [](QChar c) { return c.isDigit(); }));
    const QString s1 = QGlobalFunc::GetRandomString(10);
    EXPECT_EQ(s1.size(), 10);
    EXPECT_NE(s1, QGlobalFunc::GetRandomString(10));
}

TEST(GlobalFunc, DpiZoomAndBase64)
{
    const struct {
        double x, y, zoom;
    } dpis[] = {{96, 96, 1.0}, {120, 120, 1.25}, {144, 144, 1.5}, {192, 192, 2.0}, {110, 110, 1.0}, {72, 72, 1.0},
                {96, 144, 1.25}};
    for (const auto& c : dpis)
        EXPECT_DOUBLE_EQ(QGlobalFunc::ZoomForDpi(c.x, c.y), c.zoom) << c.x << "x" << c.y;

    const struct {
        const char* plain;
        const char* coded;
    } texts[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
    for (const auto& c : texts) {
        const std::string plain = c.plain;
        EXPECT_EQ(QGlobalFunc::Base64Encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()), c.coded);
        EXPECT_EQ(QGlobalFunc::Base64Decode(c.coded), plain);
    }
    EXPECT_EQ(QGlobalFunc::Base64Decode("Zm9v=Zm9v"), "foo"); // nothing after the first "="
    EXPECT_EQ(QGlobalFunc::Base64Decode("Zm9v*Zm9v"), "foo");
    EXPECT_EQ(QGlobalFunc::Base64Decode("Zm9vYg"), "foob");
}

class AccountsTest : public ::testing::Test, public ClientFixture {
protected:
    QString AccFile() const { return ProgramDir() + QStringLiteral("/user_data/sys_accfg.ini"); }
    QVariant Read(const QString& key) const
    {
        QSettings ini(AccFile(), QSettings::IniFormat);
        return ini.value(key);
    }
};

TEST_F(AccountsTest, ListRulesAndEncryptedPasswords)
{
    EXPECT_TRUE(SaveAccount(QStringLiteral("first"), QStringLiteral("pw1")));
    EXPECT_TRUE(SaveAccount(QStringLiteral("second"), QStringLiteral("密码2")));
    EXPECT_FALSE(SaveAccount(QStringLiteral("second"), QStringLiteral("new")));
    EXPECT_EQ(Read(QStringLiteral("account1")).toString(), QStringLiteral("second"));
    const QString stored = Read(QStringLiteral("password1")).toString();
    EXPECT_GE(stored.size(), 24);
    EXPECT_FALSE(stored.contains(QStringLiteral("new")));
    for (int i = 2; i < 20; ++i)
        SaveAccount(QStringLiteral("user%1").arg(i), QString());
    EXPECT_EQ(Read(QStringLiteral("account14")).toString(), QStringLiteral("user14"));
    EXPECT_FALSE(Read(QStringLiteral("account15")).isValid());

    QMap<quint64, QPair<QString, QString>> map;
    const QJsonObject json = QJsonDocument::fromJson(LoadSavedAccounts(map).toUtf8()).object();
    EXPECT_EQ(json.value(QStringLiteral("account0")).toString(), QStringLiteral("first"));
    EXPECT_EQ(json.value(QStringLiteral("password0")).toString(), QStringLiteral("pw1"));
    EXPECT_EQ(json.value(QStringLiteral("password1")).toString(), QStringLiteral("new"));
    EXPECT_EQ(json.value(QStringLiteral("password2")).toString(), QString());
    EXPECT_TRUE(json.contains(QStringLiteral("account14")));
    EXPECT_FALSE(map.isEmpty()); // equal login times keep one entry each
    EXPECT_LE(map.size(), 15);

    EXPECT_TRUE(SaveLastAccount(QStringLiteral("second"), QString()));
    EXPECT_EQ(LoadAccountHistory(), QStringLiteral("second"));
    EXPECT_EQ(Read(QStringLiteral("lastpassword")).toString(), QString());
    EXPECT_TRUE(SavePrivateAccount(QStringLiteral("corp"), QStringLiteral("c")));
    SaveLastPrivateAccount(QStringLiteral("corp"), QStringLiteral("c"));
    EXPECT_EQ(LoadLastPrivateAccount(), QStringLiteral("corp"));
    EXPECT_EQ(Read(QStringLiteral("PrivateAccount/account0")).toString(), QStringLiteral("corp"));
}

TEST_F(AccountsTest, GapStopsReadingAndOlderFormIsRewritten)
{
    {
        QSettings ver(ProgramDir() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
        ver.setValue(QStringLiteral("security/scramble_key"), QStringLiteral("k3Y!x9Q"));
    }
    QByteArray scrambled("oldpw");
    XorScramble(scrambled);
    ASSERT_NE(scrambled, QByteArray("oldpw"));
    {
        QSettings ini(AccFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("account0"), QStringLiteral("legacy"));
        ini.setValue(QStringLiteral("password0"), QString::fromLatin1(scrambled));
        ini.setValue(QStringLiteral("logintime0"), QStringLiteral("100"));
        ini.setValue(QStringLiteral("account2"), QStringLiteral("unreachable"));
    }
    QMap<quint64, QPair<QString, QString>> map;
    const QJsonObject json = QJsonDocument::fromJson(LoadSavedAccounts(map).toUtf8()).object();
    EXPECT_EQ(json.size(), 3);
    EXPECT_EQ(map.value(100).second, QStringLiteral("oldpw"));
    const QString rewritten = Read(QStringLiteral("password0")).toString();
    EXPECT_GE(rewritten.size(), 24);
    EXPECT_EQ(DecryptAccountPassword(rewritten), QStringLiteral("oldpw"));
}

TEST_F(AccountsTest, LastJoinNameAndIgnoredInstallDate)
{
    EXPECT_EQ(QGlobalFunc::GetLastJoinName(), QString()); // nobody logged in, nothing stored
    QGlobalFunc::SaveLastJoinName(QStringLiteral("访客"));
    EXPECT_EQ(QGlobalFunc::GetLastJoinName(), QStringLiteral("访客"));
    QSettings sw(ProgramDir() + QStringLiteral("/user_data/sys_swtich_cfg.ini"), QSettings::IniFormat);
    EXPECT_EQ(sw.value(QStringLiteral("Name/noLoginName")).toString(), QStringLiteral("访客"));

    QGlobalFunc::SaveIgnoreInstallTime();
    CGlobal::FlushSettings();
    QSettings ver(ProgramDir() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
    EXPECT_EQ(ver.value(QStringLiteral("update/ignore_install_time")).toString(),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

TEST_F(AccountsTest, ConsentRecord)
{
    EXPECT_FALSE(IsFirstStartDone());
    SetFirstStartDone(true);
    EXPECT_TRUE(IsFirstStartDone());
    SetFirstStartDone(false);
    EXPECT_FALSE(IsFirstStartDone());
}

} // namespace
