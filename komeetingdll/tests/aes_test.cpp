// The AES class against published vectors, its paddings, and the protected
// values and login data built on it.
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/qaesencryption.h"
#include "testenv.h"
#include "testhooks.h"

namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// FIPS-197 Appendix C: the example vectors of the three key sizes.
TEST(AesVectors, Fips197AppendixC)
{
    struct Case {
        int size;
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {QAESEncryption::AES_128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {QAESEncryption::AES_192, "000102030405060708090a0b0c0d0e0f1011121314151617",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {QAESEncryption::AES_256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    const QByteArray plain = Hex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        QAESEncryption aes(c.size, QAESEncryption::ECB, QAESEncryption::ZERO);
        const QByteArray cipher = aes.encrypt(plain, Hex(c.key));
        EXPECT_EQ(cipher.toHex(), QByteArray(c.cipher)) << c.size;
        EXPECT_EQ(aes.decrypt(cipher, Hex(c.key)), plain) << c.size;
    }
}

// NIST SP 800-38A F.1 to F.4, AES-128, the first two blocks.
TEST(AesVectors, Sp800_38aModes)
{
    const QByteArray key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = Hex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    struct Case {
        int mode;
        const char* cipher;
    };
    const Case cases[] = {
        {QAESEncryption::ECB, "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"},
        {QAESEncryption::CBC, "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {QAESEncryption::CFB, "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"},
        {QAESEncryption::OFB, "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"},
    };
    for (const Case& c : cases) {
        const QByteArray cipher = QAESEncryption::Crypt(QAESEncryption::AES_128, c.mode, plain, key, iv,
                                                        QAESEncryption::ZERO);
        EXPECT_EQ(cipher.toHex(), QByteArray(c.cipher)) << "mode " << c.mode;
        EXPECT_EQ(QAESEncryption::Decrypt(QAESEncryption::AES_128, c.mode, cipher, key, iv, QAESEncryption::ZERO),
                  plain)
            << "mode " << c.mode;
    }
}

TEST(AesVectors, KeyExpansionEndsWithTheFipsWord)
{
    // FIPS-197 A.1: the last word of the expanded key is b6630ca6.
    const QByteArray w = QAESEncryption::ExpandKey(QAESEncryption::AES_128, QAESEncryption::ECB,
                                                   Hex("2b7e151628aed2a6abf7158809cf4f3c"));
    ASSERT_EQ(w.size(), 176);
    EXPECT_EQ(w.right(4).toHex(), QByteArray("b6630ca6"));
    EXPECT_EQ(QAESEncryption::ExpandKey(QAESEncryption::AES_192, 0, QByteArray(24, 'k')).size(), 208);
    EXPECT_EQ(QAESEncryption::ExpandKey(QAESEncryption::AES_256, 0, QByteArray(32, 'k')).size(), 240);
    EXPECT_TRUE(QAESEncryption::ExpandKey(QAESEncryption::AES_128, 0, QByteArray(15, 'k')).isEmpty());
}

TEST(AesVectors, Pkcs7AddsAWholeBlockToAWholeBlock)
{
    const QByteArray key = Hex("000102030405060708090a0b0c0d0e0f");
    QAESEncryption pkcs(QAESEncryption::AES_128, QAESEncryption::ECB, QAESEncryption::PKCS7);
    const QByteArray cipher = pkcs.encrypt(Hex("00112233445566778899aabbccddeeff"), key);
    ASSERT_EQ(cipher.size(), 32);
    EXPECT_EQ(cipher.left(16).toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));
    QAESEncryption zero(QAESEncryption::AES_128, QAESEncryption::ECB, QAESEncryption::ZERO);
    EXPECT_EQ(cipher.mid(16), zero.encrypt(QByteArray(16, char(16)), key));
}

TEST(AesVectors, PaddingLengths)
{
    const QByteArray key(16, 'k');
    struct Case {
        int padding;
        int length;
        int cipherLength;
    };
    const Case cases[] = {
        {QAESEncryption::ZERO, 15, 16}, {QAESEncryption::ZERO, 16, 16},  {QAESEncryption::ZERO, 0, 0},
        {QAESEncryption::PKCS7, 15, 16}, {QAESEncryption::PKCS7, 16, 32}, {QAESEncryption::PKCS7, 0, 16},
        {QAESEncryption::ISO, 15, 16},  {QAESEncryption::ISO, 16, 16},   {QAESEncryption::ISO, 17, 32},
        {7, 15, 16},
    };
    for (const Case& c : cases) {
        QAESEncryption aes(QAESEncryption::AES_128, QAESEncryption::ECB, c.padding);
        const QByteArray data(c.length, 'a');
        const QByteArray cipher = aes.encrypt(data, key);
        EXPECT_EQ(cipher.size(), c.cipherLength) << c.padding << "/" << c.length;
        EXPECT_EQ(aes.stripPadding(aes.decrypt(cipher, key)), c.padding == 7 ? data + QByteArray(1, '\0') : data)
            << c.padding << "/" << c.length;
    }
    QAESEncryption iso(QAESEncryption::AES_128, QAESEncryption::ECB, QAESEncryption::ISO);
    const QByteArray plain = iso.decrypt(iso.encrypt(QByteArray(15, 'a'), key), key);
    EXPECT_EQ(uint8_t(plain.at(15)), 0x80);
}

TEST(AesVectors, StripPaddingEdgeCases)
{
    struct Case {
        int padding;
        QByteArray in;
        QByteArray out;
    };
    const Case cases[] = {
        {QAESEncryption::PKCS7, QByteArray("abc\x00", 4), QByteArray("abc\x00", 4)},
        {QAESEncryption::PKCS7, QByteArray("abc\x09", 4), QByteArray("abc\x09", 4)},
        {QAESEncryption::PKCS7, QByteArray("abc\x04", 4), QByteArray()},
        {QAESEncryption::PKCS7, QByteArray("abc\x02", 4), QByteArray("ab")},
        {QAESEncryption::PKCS7, QByteArray("abc\x80", 4), QByteArray("abc\x80", 4)},
        {QAESEncryption::PKCS7, QByteArray(), QByteArray()},
        {QAESEncryption::ZERO, QByteArray("ab\0\0", 4), QByteArray("ab")},
        {QAESEncryption::ZERO, QByteArray("\0\0", 2), QByteArray()},
        {QAESEncryption::ISO, QByteArray("ab\x80\0\0", 5), QByteArray("ab")},
        {QAESEncryption::ISO, QByteArray("ab\x05\0", 4), QByteArray("ab\x05\0", 4)},
        {QAESEncryption::ISO, QByteArray("\0\0", 2), QByteArray("\0\0", 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QAESEncryption::RemovePadding(c.in, c.padding), c.out) << c.padding << " " << c.in.toHex().data();
}

TEST(AesVectors, BadIvOrModeGivesEmpty)
{
    const QByteArray key(16, 'k');
    EXPECT_TRUE(QAESEncryption::Crypt(0, QAESEncryption::CBC, "data", key, QByteArray(15, 'i')).isEmpty());
    EXPECT_TRUE(QAESEncryption::Decrypt(0, QAESEncryption::OFB, QByteArray(16, 'd'), key).isEmpty());
    EXPECT_TRUE(QAESEncryption::Crypt(0, 9, "data", key).isEmpty());
    EXPECT_FALSE(QAESEncryption::Crypt(0, QAESEncryption::ECB, "data", key, QByteArray(3, 'i')).isEmpty())
        << "ECB ignores the iv";
}

TEST(AesVectors, AllModesAndSizesRoundTrip)
{
    const QByteArray iv(16, '\x5a');
    const QByteArray data = QByteArray("round trip of forty-one bytes of text....");
    for (int size = 0; size < 3; ++size) {
        const QByteArray key(16 + size * 8, char('A' + size));
        for (int mode = 0; mode < 4; ++mode) {
            QAESEncryption aes(size, mode, QAESEncryption::PKCS7);
            const QByteArray cipher = aes.encrypt(data, key, iv);
            EXPECT_NE(cipher.left(data.size()), data);
            EXPECT_EQ(aes.stripPadding(aes.decrypt(cipher, key, iv)), data) << size << "/" << mode;
        }
    }
}

// ---- protected values and the login data -----------------------------------------

class ProtectedValueTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    QString AccFile() const { return ProgramUserData(QStringLiteral("sys_accfg.ini")); }
};

TEST_F(ProtectedValueTest, LengthsAndRoundTrip)
{
    Start();
    EXPECT_TRUE(CGlobal::AesEncryption(QString()).isEmpty());
    EXPECT_TRUE(CGlobal::AesDecryption(QString()).isEmpty());
    EXPECT_EQ(CGlobal::AesEncryption(QString(15, QLatin1Char('x'))).size(), 24);
    EXPECT_EQ(CGlobal::AesEncryption(QString(16, QLatin1Char('x'))).size(), 44);
    const QString values[] = {QStringLiteral("a"), QStringLiteral("token=abc;exp=1"), QStringLiteral("会议密码 123"),
                              QString(100, QLatin1Char('z'))};
    for (const QString& v : values) {
        const QString p = CGlobal::AesEncryption(v);
        EXPECT_NE(p, v);
        EXPECT_TRUE(CGlobal::IsProtectedText(p));
        EXPECT_EQ(CGlobal::AesDecryption(p), v);
    }
    EXPECT_FALSE(CGlobal::IsProtectedText(QStringLiteral("plain-value")));
    EXPECT_FALSE(CGlobal::IsProtectedText(QStringLiteral("QUJD"))) << "3 bytes is not a whole block";
    // Damaged text: no crash, and a partial block is never read past its end.
    const QString damaged = CGlobal::AesEncryption(QStringLiteral("token-x")).left(20);
    EXPECT_NE(CGlobal::AesDecryption(damaged), QStringLiteral("token-x"));
}

TEST_F(ProtectedValueTest, TheKeyIsADeploymentSetting)
{
    WriteProgramIni(QStringLiteral("sys_ver.ini"), QStringLiteral("security/protection_key"),
                    QStringLiteral("Deploy-Key-0016!"));
    Start();
    const QString p = CGlobal::AesEncryption(QStringLiteral("shared value"));
    // The same text under the deployment key, computed directly.
    const QByteArray expected = QAESEncryption::Crypt(QAESEncryption::AES_128, QAESEncryption::ECB,
                                                      "shared value", "Deploy-Key-0016!", QByteArray(),
                                                      QAESEncryption::PKCS7);
    EXPECT_EQ(p, QString::fromLatin1(expected.toBase64()));
    EXPECT_FALSE(QFileInfo::exists(ProgramUserData(QStringLiteral("protection.key"))));
}

TEST_F(ProtectedValueTest, WithoutTheSettingAnInstallationKeyIsMadeOnceAndKeptPrivate)
{
    Start();
    const QString p = CGlobal::AesEncryption(QStringLiteral("value"));
    const QString keyFile = ProgramUserData(QStringLiteral("protection.key"));
    ASSERT_TRUE(QFileInfo::exists(keyFile));
    EXPECT_EQ(QFile(keyFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    komeeting_test::ResetGlobal();
    komeeting_test::SetProgramPath(ProgramDir());
    Start();
    EXPECT_EQ(CGlobal::AesDecryption(p), QStringLiteral("value")) << "the key survives a restart";
}

TEST_F(ProtectedValueTest, LoginDataIsStoredProtectedAndRestored)
{
    CGlobal& g = Start();
    g.saveLoginDatas(R"({"token":"t-1","uid":"u"})");
    EXPECT_EQ(g.getLoginDatas(), R"({"token":"t-1","uid":"u"})");
    CGlobal::FlushSettings();
    QFile raw(AccFile());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("t-1"));
    komeeting_test::ResetGlobal();
    komeeting_test::SetProgramPath(ProgramDir());
    EXPECT_EQ(Start().getLoginDatas(), R"({"token":"t-1","uid":"u"})");
}

TEST_F(ProtectedValueTest, LoginDataWithoutTokenIsDiscardedAndBlanked)
{
    Start();
    const QString stored = CGlobal::AesEncryption(QStringLiteral("no credentials here"));
    komeeting_test::ResetGlobal();
    komeeting_test::SetProgramPath(ProgramDir());
    WriteProgramIni(QStringLiteral("sys_accfg.ini"), QStringLiteral("AutoLogin/acinfo_tick"), stored);
    EXPECT_TRUE(Start().getLoginDatas().empty());
    EXPECT_TRUE(ReadIni(AccFile(), QStringLiteral("AutoLogin/acinfo_tick")).toString().isEmpty());
}

TEST_F(ProtectedValueTest, OlderTokenFormIsMigratedOnce)
{
    const QByteArray login = R"({"token":"old"})";
    WriteProgramIni(QStringLiteral("sys_accfg.ini"), QStringLiteral("KoasAppConfigure/valueTokenV2"),
                    QString::fromLatin1(login.toBase64()));
    CGlobal& g = Start();
    EXPECT_EQ(g.getLoginDatas(), login.toStdString());
    EXPECT_TRUE(ReadIni(AccFile(), QStringLiteral("KoasAppConfigure/valueTokenV2")).toString().isEmpty());
    g.saveLoginDatas(g.getLoginDatas());
    komeeting_test::ResetGlobal();
    komeeting_test::SetProgramPath(ProgramDir());
    EXPECT_EQ(Start().getLoginDatas(), login.toStdString());
}

TEST_F(ProtectedValueTest, LogoutStoresTheEmptyText)
{
    CGlobal& g = Start();
    g.saveLoginDatas("token=1");
    g.saveLoginDatas("");
    EXPECT_TRUE(ReadIni(AccFile(), QStringLiteral("AutoLogin/acinfo_tick")).toString().isEmpty());
}

} // namespace
