// Stored-value protection and the login data.
#include <QDebug>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/qaesencryption.h"
#include "protectionkey.h"

namespace {

constexpr int kBlock = 16; // bytes of an AES block

QByteArray DecodeStored(const QString& text)
{
    // Characters outside the Base64 alphabet are skipped.
    return QByteArray::fromBase64(text.toUtf8());
}

} // namespace

QString CGlobal::AesEncryption(QString value)
{
    if (value.isEmpty())
        return QString();
    QAESEncryption aes(QAESEncryption::AES_128, QAESEncryption::ECB, QAESEncryption::PKCS7);
    return QString::fromLatin1(aes.encrypt(value.toUtf8(), ProtectionKey()).toBase64());
}

QString CGlobal::AesDecryption(QString text)
{
    if (text.isEmpty())
        return QString();
    QAESEncryption aes(QAESEncryption::AES_128, QAESEncryption::ECB, QAESEncryption::PKCS7);
    // Only whole blocks are decrypted; a trailing partial block is dropped.
    const QByteArray plain = aes.stripPadding(aes.decrypt(DecodeStored(text), ProtectionKey()));
    const int zero = plain.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? plain.left(zero) : plain);
}

bool CGlobal::IsProtectedText(const QString& text)
{
    const QByteArray data = DecodeStored(text);
    if (data.isEmpty() || data.size() % kBlock != 0)
        return false;
    QAESEncryption aes(QAESEncryption::AES_128, QAESEncryption::ECB, QAESEncryption::PKCS7);
    const QByteArray plain = aes.decrypt(data, ProtectionKey());
    if (plain.isEmpty())
        return false;
    const int n = uint8_t(plain.at(plain.size() - 1));
    if (n < 1 || n > kBlock)
        return false;
    for (int i = plain.size() - n; i < plain.size(); ++i) {
        if (uint8_t(plain.at(i)) != n)
            return false;
    }
    return true;
}

void CGlobal::SaveToken(QString loginData)
{
    QString file = AccCfgFile();
    SaveSetting(file, QStringLiteral("AutoLogin/acinfo_tick"), AesEncryption(loginData));
}

void CGlobal::RestoreLoginData()
{
    QString file = AccCfgFile();
    const QString stored = GetSettingStr(file, QStringLiteral("AutoLogin/acinfo_tick"), QString());
    if (stored.isEmpty()) {
        const QString older = GetSettingStr(file, QStringLiteral("KoasAppConfigure/valueTokenV2"), QString());
        if (!older.isEmpty()) {
            m_strLoginDatas = CKoAccountHelper::base64_decode(older.toStdString());
            SaveSetting(file, QStringLiteral("KoasAppConfigure/valueTokenV2"), QString());
        }
        return;
    }
    const QString plain = AesDecryption(stored);
    m_strLoginDatas = plain.toStdString();
    // The account library's reply names its tokens "accessToken" and
    // "refreshToken": the word is looked for in any letter case.
    if (!plain.contains(QLatin1String("token"), Qt::CaseInsensitive)) {
        m_strLoginDatas.clear();
        SaveSetting(file, QStringLiteral("AutoLogin/acinfo_tick"), QString());
    }
}
