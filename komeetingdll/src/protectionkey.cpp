/*
 * Finds the key in a fixed order: the cached copy, the deployment's ini value, the installation's
 * key file, and last a freshly drawn random key that is written to that file. The outcome is
 * cached under g_keyLock until ResetProtectionKeyCache clears it.
 */
#include "protectionkey.h"

#include <komeetingdll/userfiles.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSettings>

#include "komeetingdll/cglobal.h"

namespace {

constexpr int kKeyLength = 16; // bytes of an AES-128 key

QMutex g_keyLock;
QByteArray g_key;

// Space and control characters are refused, so trimming the key file can drop a stray newline but
// never a byte of a usable key.
bool IsUsableKey(const QByteArray& key)
{
    if (key.size() != kKeyLength)
        return false;
    for (char c : key) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

QByteArray DeploymentKey()
{
    QSettings ver(CGlobal::GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
    return ver.value(QStringLiteral("security/protection_key")).toString().toUtf8();
}

QByteArray InstallationKey()
{
    const QString folder = CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data");
    const QString path = folder + QStringLiteral("/protection.key");
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray key = file.readAll().trimmed();
        if (IsUsableKey(key))
            return key;
        file.close();
    }
    QByteArray key(kKeyLength, '\0');
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-=?@^_~";
    // The -1 keeps the literal's terminating zero out of the draw.
    for (int i = 0; i < kKeyLength; ++i)
        key[i] = alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))];
    userfiles::MakePrivateFolder(folder);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Permissions are narrowed while the file is still empty, before any key byte is in it.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(key);
        out.close();
    } else {
        qWarning("[MID]protection key file cannot be written; stored values will not survive a restart");
    }
    return key;
}

} // namespace

QByteArray ProtectionKey()
{
    // Held through the file work too, so two first callers cannot each draw a different key.
    QMutexLocker g(&g_keyLock);
    if (g_key.isEmpty()) {
        QByteArray key = DeploymentKey();
        g_key = IsUsableKey(key) ? key : InstallationKey();
    }
    return g_key;
}

void ResetProtectionKeyCache()
{
    QMutexLocker g(&g_keyLock);
    g_key.clear();
}
