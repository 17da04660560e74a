#pragma once

// File names of downloaded head pictures and logos, shared by the picture
// download and the head-picture index: the owner's id, an underscore, the
// MD5 of the whole URL and the URL's picture extension when it is a known one
// (".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"). A URL can so never
// choose the path, and two URLs never share a file.

#include <platform/cstring.h>

#include <cstdint>
#include <string>

namespace Service {

CString HeadPicFileName(uint64_t ownerId, const CString& url);
// "<id>_": the start of every file of that owner.
std::wstring HeadPicPrefix(uint64_t ownerId);
// True when `path` names a regular file whose real location lies inside `folder`.
bool IsFileInside(const std::wstring& path, const std::wstring& folder);

} // namespace Service
