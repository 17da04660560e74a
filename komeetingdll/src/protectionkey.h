#pragma once

#include <QByteArray>
#include <QString>

// The 16-byte key under which stored values are protected. It is a
// deployment setting shared by the client and this library: the value of
// "security/protection_key" in the program folder's user_data/sys_ver.ini.
// An installation without it gets a random key of its own, kept in
// user_data/protection.key (owner-only) under the user data folder.
QByteArray ProtectionKey();
// Forgets the cached key (tests switch folders between cases).
void ResetProtectionKeyCache();
