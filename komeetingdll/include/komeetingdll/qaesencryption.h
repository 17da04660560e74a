#pragma once

#include <QByteArray>
#include <QObject>

#include "komeetingdll/komeetingdll_global.h"

// AES (FIPS-197) with the modes of NIST SP 800-38A. One object holds one
// configuration and keeps no key between calls.
class KOMEETINGDLL_EXPORT QAESEncryption : public QObject {
    Q_OBJECT

public:
    enum Aes { AES_128 = 0, AES_192 = 1, AES_256 = 2 };
    enum Mode { ECB = 0, CBC = 1, CFB = 2, OFB = 3 };
    enum Padding { ZERO = 0, PKCS7 = 1, ISO = 2 };

    QAESEncryption(int keySize, int mode, int padding = ISO);

    static QByteArray Crypt(int keySize, int mode, const QByteArray& data, const QByteArray& key,
                            const QByteArray& iv = QByteArray(), int padding = ISO);
    static QByteArray Decrypt(int keySize, int mode, const QByteArray& data, const QByteArray& key,
                              const QByteArray& iv = QByteArray(), int padding = ISO);
    static QByteArray ExpandKey(int keySize, int mode, const QByteArray& key);
    static QByteArray RemovePadding(const QByteArray& data, int padding = ISO);
    // The client's name of the same rule.
    static QByteArray removePadding(const QByteArray& text, int padding) { return RemovePadding(text, padding); }

    QByteArray encrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv = QByteArray());
    QByteArray decrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv = QByteArray());
    QByteArray keyExpansion(const QByteArray& key);
    QByteArray stripPadding(const QByteArray& data);

private:
    static constexpr int kBlockWords = 4;
    static constexpr int kBlockLength = 16; // bytes

    QByteArray cipherBlock(const QByteArray& expandedKey, const QByteArray& in) const;
    QByteArray invCipherBlock(const QByteArray& expandedKey, const QByteArray& in) const;
    QByteArray padded(const QByteArray& data) const;

    int m_mode;
    int m_padding;
    int m_keyWords;  // 4, 6 or 8
    int m_keyLength; // 16, 24 or 32 bytes
    int m_rounds;    // 10, 12 or 14
};
