#pragma once

// The profile store of the whiteboard stack: one login item (an IXData
// object) per user id, kept encrypted (AES-256-GCM) in a file of this user
// whose random key lies beside it, readable only by the user.

#include <Common/xdata/ixdata.h>
#include <platform/cstring.h>

#define STORE_API __attribute__((visibility("default")))

namespace Aux::Profile::Global {

// Hands out the login item of `uid` with one reference (created empty when
// the user has none): non-zero on success, 0 with *out untouched when the
// store cannot be opened or `uid` is empty. The last argument is not read.
// Changes made to an item are stored at the next call of the store, at
// Flush and at process exit.
STORE_API int GetLoginItem(CString uid, IXData** out, int reserved);

// Stores every item handed out whose content changed; 1 when all were stored.
STORE_API int Flush();

} // namespace Aux::Profile::Global

namespace Aux::Profile {
// Stores the changed items and lets go of every item and the key; the next
// call of the store opens it again.
STORE_API void DoExit();
} // namespace Aux::Profile

namespace Aux::Init {
// Opens this user's store (folder, key, items) before a login: 1 on success.
STORE_API int Reg2FS_PreLogin();
// Records the logged-in user (its id text and the caller's 32-bit value for
// it); 1 on success, 0 for an empty id or a store that cannot be opened.
STORE_API int Reg2FS_PostLogin(CString userId, unsigned value);
} // namespace Aux::Init
