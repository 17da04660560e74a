/*
 * Turns an owner id and a picture URL into a file name, and checks whether a path is really a file
 * of a given folder. The name joins the owner prefix, a lower-cased digest of the URL's UTF-8
 * bytes and a recognised extension, so equal input gives the same name again. The folder check
 * asks the file system, so the file must already exist.
 */
#include "headpicname.h"

#include "core/textconv.h"

#include <Common/md5.h>
#include <platform/text.h>

#include <algorithm>
#include <filesystem>

namespace Service {

namespace {

// The extension of the URL's last path part, when it is a picture's.
std::wstring PictureExtension(const std::wstring& url)
{
    std::wstring name = url;
    // The query goes first because it may hold slashes or dots itself: "a/b.PNG?v=1.2" becomes
    // "b.PNG" and then ".png".
    const size_t query = name.find_first_of(L"?#");
    if (query != std::wstring::npos)
        name.resize(query);
    const size_t slash = name.find_last_of(L"/\\");
    if (slash != std::wstring::npos)
        name = name.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos)
        return {};
    std::wstring ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return platform::ToLowerChar(c); });
    for (const wchar_t* known : {L".png", L".jpg", L".jpeg", L".gif", L".bmp", L".webp"})
        if (ext == known)
            return ext;
    return {};
}

} // namespace

std::wstring HeadPicPrefix(uint64_t ownerId)
{
    return std::to_wstring(ownerId) + L"_";
}

CString HeadPicFileName(uint64_t ownerId, const CString& url)
{
    const std::string bytes = WStringToUtf8(url.GetString());
    std::wstring digest =
        Util::MD5::BufferToMD5(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    std::transform(digest.begin(), digest.end(), digest.begin(), [](wchar_t c) { return platform::ToLowerChar(c); });
    return CString((HeadPicPrefix(ownerId) + digest + PictureExtension(url.GetString())).c_str());
}

bool IsFileInside(const std::wstring& path, const std::wstring& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Resolves links and ".." before the comparison; a missing path sets the error and gives
    // false.
    const fs::path file = fs::canonical(fs::path(platform::WideToUtf8(path)), ec);
    if (ec || !fs::is_regular_file(file, ec))
        return false;
    const fs::path base = fs::canonical(fs::path(platform::WideToUtf8(folder)), ec);
    if (ec)
        return false;
    // Only a direct child passes; a file in a subfolder has another parent.
    return file.parent_path() == base;
}

} // namespace Service
