/*
 * Installs a version by unpacking the payload into a temporary folder beside the target and
 * renaming it into place. RunInstall drives this in a fixed order: extract, add the icon and the
 * carried settings, swap the folders, then write the desktop entry, the marker and the link
 * scheme. A failure before the swap removes the temporary folder, while a later one leaves the new
 * version folder in place and reports an error. InspectFolder, NeededMb and InstalledVersion work
 * on their own and keep no state between calls.
 */
#include "installjob.h"

#include "platform/ini.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace setup {

namespace {

constexpr const char* kIconName = "komeeting.svg";
constexpr const char* kIconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
    "<rect x=\"2\" y=\"2\" width=\"60\" height=\"60\" rx=\"14\" fill=\"#5998FF\"/>"
    "<rect x=\"13\" y=\"20\" width=\"28\" height=\"24\" rx=\"4\" fill=\"#FFFFFF\"/>"
    "<path d=\"M43 28 L52 22 L52 42 L43 36 Z\" fill=\"#FFFFFF\"/></svg>\n";

bool writeText(const fs::path& path, const std::string& text)
{
    // Closing before the test brings out errors of the final flush; a file that could not be
    // opened also ends as false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// A fresh, unique folder beside the target; empty on failure.
std::string siblingTemp(const std::string& folder, const std::string& tag)
{
    // mkdtemp overwrites the six X in place, so the pattern becomes the result. Staying in the
    // target's parent folder lets RunInstall swap by rename instead of copying.
    std::string pattern = folder + "/." + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// Climbs until a folder exists: /home/u/apps/KoMeeting gives /home/u if apps is missing. A
// relative path that runs out of parents gives "/".
std::string nearestExisting(fs::path p)
{
    std::error_code ec;
    while (!p.empty() && !fs::exists(p, ec))
        p = p.parent_path();
    return p.empty() ? std::string("/") : p.string();
}

std::string readProfile(const std::string& file, const wchar_t* section, const std::wstring& key)
{
    // The default is empty, so callers see a missing key and an empty value as the same thing.
    WCHAR value[4096] = {};
    GetPrivateProfileStringW(section, key.c_str(), L"", value, 4096, platform::Utf8ToWide(file).c_str());
    return platform::WideToUtf8(value);
}

void writeProfile(const std::string& file, const wchar_t* section, const std::wstring& key, const std::string& value)
{
    WritePrivateProfileStringW(section, key.c_str(), platform::Utf8ToWide(value).c_str(),
                               platform::Utf8ToWide(file).c_str());
}

// The server rows the user pointed the replaced version at (use-server.sh
// wrote them into its folder): the new version reaches the same servers.
// `to` is the folder being filled, `final` the name it will have.
void carryServerRows(const fs::path& from, const fs::path& to, const fs::path& final)
{
    const std::string old = (from / "user_data" / "sys_cfg.ini").string();
    std::error_code ec;
    if (!fs::is_regular_file(old, ec))
        return;
    const fs::path folder = to / "user_data";
    fs::create_directories(folder, ec);
    const std::string fresh = (folder / "sys_cfg.ini").string();
    bool any = false;
    for (int env = 0; env <= 3; ++env) {
        // For env 2 the keys are env2_url, env2_fingerprint and env2_ca_file. A row without a URL
        // is skipped whole, including its fingerprint and CA.
        const std::wstring row = L"env" + std::to_wstring(env) + L"_";
        const std::string url = readProfile(old, L"cloud", row + L"url");
        if (url.empty())
            continue;
        any = true;
        writeProfile(fresh, L"cloud", row + L"url", url);
        writeProfile(fresh, L"cloud", row + L"fingerprint", readProfile(old, L"cloud", row + L"fingerprint"));
        std::string ca = readProfile(old, L"cloud", row + L"ca_file");
        // A CA kept in the old folder goes with it.
        const std::string oldFolder = (from / "user_data").string() + "/";
        // With an old value of <from>/user_data/ca.pem the name is ca.pem: the file is copied into
        // the folder being filled, but recorded under `final`, since the temporary name is gone
        // after the rename. A failed copy records an empty value; a CA kept elsewhere keeps its
        // path.
        if (ca.rfind(oldFolder, 0) == 0 && fs::is_regular_file(ca, ec)) {
            const std::string name = ca.substr(oldFolder.size());
            fs::copy_file(ca, folder / name, fs::copy_options::overwrite_existing, ec);
            ca = ec ? std::string() : (final / "user_data" / name).string();
        }
        writeProfile(fresh, L"cloud", row + L"ca_file", ca);
    }
    // The chosen environment is carried only if at least one server row was, so it is not written
    // into settings without any rows.
    const std::string env = readProfile(old, L"system", L"AppEnv");
    if (any && !env.empty())
        writeProfile(fresh, L"system", L"AppEnv", env);
    ::chmod(fresh.c_str(), 0600);
}

// Sets the link scheme's default application in the desktop's mimeapps.list,
// keeping every other line.
bool registerScheme(const std::string& mimeAppsList)
{
    const std::string key = std::string("x-scheme-handler/") + kLinkScheme;
    const std::string line = key + "=komeeting.desktop;";
    // A file that does not exist yet gives no lines, and the result is then just the section
    // header and the new line.
    std::ifstream in(mimeAppsList);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l))
        lines.push_back(l);
    in.close();
    bool inDefaults = false, done = false;
    std::vector<std::string> out;
    for (const std::string& current : lines) {
        const bool header = !current.empty() && current.front() == '[';
        // The section ends here without the key, so the line goes in before the next header to
        // stay inside its group. An existing key is instead replaced at its own position, old
        // value and all.
        if (header && inDefaults && !done) {
            out.push_back(line);
            done = true;
        }
        if (header)
            inDefaults = current == "[Default Applications]";
        else if (inDefaults && !done && current.rfind(key + "=", 0) == 0) {
            out.push_back(line);
            done = true;
            continue;
        }
        out.push_back(current);
    }
    // The file ended inside the section, so the line can simply follow. Without such a section,
    // one is added at the end.
    if (!done && inDefaults)
        out.push_back(line);
    else if (!done) {
        out.push_back("[Default Applications]");
        out.push_back(line);
    }
    std::error_code ec;
    fs::create_directories(fs::path(mimeAppsList).parent_path(), ec);
    std::string text;
    for (const std::string& o : out)
        text += o + "\n";
    // The rename swaps the finished list in as one step; if the write fails, the user's old list
    // is untouched.
    const std::string tmp = mimeAppsList + ".komeeting";
    return writeText(tmp, text) && ::rename(tmp.c_str(), mimeAppsList.c_str()) == 0;
}

} // namespace

// Inside double quotes these four characters need a backslash, and blanks need nothing. For
// example /opt/50% $x becomes "/opt/50%% \$x".
std::string QuoteExecArgument(const std::string& path)
{
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        else if (c == '%')
            out += '%'; // a literal percent is doubled: one alone starts a field code
        out += c;
    }
    return out + "\"";
}

// Must run after QuoteExecArgument, not before: a reader undoes the string escapes first and the
// quoting second.
std::string EscapeDesktopString(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case ' ': out += i == 0 ? "\\s" : " "; break; // a leading blank would be trimmed
        default: out += c; break;
        }
    }
    return out;
}

std::string DesktopEntry(const std::string& programFolder)
{
    // Every value is escaped: a folder name holding a line break must not
    // add keys of its own.
    std::ostringstream s;
    // For the folder /a$b quoting gives "/a\$b/KoMeeting", and the string escapes then write
    // "/a\\$b/KoMeeting". The %u is added outside both calls, otherwise its percent would be
    // doubled and no link passed.
    s << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=Kolo会议\n"
      // %u: an invitation link opened on the desktop is the client's first argument.
      << "Exec=" << EscapeDesktopString(QuoteExecArgument(programFolder + "/" + kProgramName)) << " %u\n"
      << "Path=" << EscapeDesktopString(programFolder) << "\n"
      << "Icon=" << EscapeDesktopString(programFolder + "/" + kIconName) << "\n"
      << "Terminal=false\n"
      << "Categories=Network;VideoConference;\n"
      << "MimeType=x-scheme-handler/" << kLinkScheme << ";\n";
    return s.str();
}

// Reads back what RunInstall writes: "version=3.0" gives 3.0, 8 being the length of the key with
// its equals sign. The first such line wins, and a missing marker reads as empty.
std::string InstalledVersion(const std::string& installFolder)
{
    std::ifstream in(fs::path(installFolder) / kMarkerName);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("version=", 0) == 0)
            return line.substr(8);
    return {};
}

FolderInfo InspectFolder(const std::string& installFolder, bool picked)
{
    FolderInfo info;
    const fs::path folder(installFolder);
    std::error_code ec;
    // Returns the defaults, not writable and -1 MB, without looking at the disk any further.
    if (picked && !fs::is_directory(folder.parent_path(), ec))
        return info;
    // The install folder may not exist yet, so space and write access are measured at the closest
    // ancestor that does.
    const std::string existing = nearestExisting(folder);
    struct statvfs st{};
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The division rounds
    // down: 1,000,000 blocks of 4096 bytes give 3906 MB. A failing statvfs also gives -1.
    info.freeMb = statvfs(existing.c_str(), &st) == 0
                      ? static_cast<int64_t>(static_cast<uint64_t>(st.f_bavail) * st.f_frsize / (1024 * 1024))
                      : -1;
    // A probe file, since permission bits alone miss read-only mounts.
    std::string probe = existing + "/.komeeting-probe-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
        info.writable = true;
    }
    return info;
}

uint32_t NeededMb(const Payload& payload)
{
    // One byte needs 1 MB and 1,048,577 bytes need 2, while an empty payload needs 0. The sum
    // covers unpacked sizes.
    const uint64_t mb = 1024 * 1024;
    return static_cast<uint32_t>((payload.totalBytes() + mb - 1) / mb);
}

InstallResult RunInstall(const InstallRequest& request, Payload& payload, const std::function<void(int)>& percent,
                         const std::atomic<bool>& cancel)
{
    // ok is set only at the very end, so every early return reports failure. The cancel flag is
    // read only during extraction and its failure path; once the copy is complete it has no
    // effect.
    InstallResult result;
    std::error_code ec;
    // The error is not checked here because the next step fails too if the folder is missing, and
    // reports the reason.
    fs::create_directories(request.folder, ec);
    const std::string partial = siblingTemp(request.folder, request.version + ".partial");
    if (partial.empty()) {
        result.error = "cannot create a folder in " + request.folder + ": " + std::strerror(errno);
        return result;
    }
    const uint64_t total = payload.totalBytes();
    int last = -1;
    const bool copied = payload.extract(
        partial,
        [&](uint64_t done) {
            // With 200 bytes in total and 101 done this gives 49. `last` starts at -1 so that 0 is
            // reported too, and a percentage is passed on only when it changes, not for every
            // block.
            const int p = total ? static_cast<int>(done * 99 / total) : 99;
            if (p != last)
                percent(last = p);
        },
        &cancel);
    if (!copied) {
        fs::remove_all(partial, ec);
        result.cancelled = cancel.load();
        result.error = payload.error();
        return result;
    }
    // Written before the swap, so the icon arrives with the folder; DesktopEntry points to the
    // same file name.
    writeText(fs::path(partial) / kIconName, kIconSvg);
    // This has to happen before the swap: when the same version is installed again, the replaced
    // folder is the one moved aside and deleted below, and its settings would be out of reach.
    if (!request.replacedVersion.empty()) {
        const fs::path ini = fs::path(partial) / "user_data" / "windows_only.ini";
        fs::create_directories(ini.parent_path(), ec);
        WritePrivateProfileStringW(L"install", L"last_version", platform::Utf8ToWide(request.replacedVersion).c_str(),
                                   platform::Utf8ToWide(ini.string()).c_str());
        carryServerRows(request.replacedVersion, partial, fs::path(request.folder) / request.version);
    }

    // Only now is a same-version folder replaced: moved aside, then removed.
    const fs::path target = fs::path(request.folder) / request.version;
    std::string aside;
    if (fs::exists(target, ec)) {
        aside = siblingTemp(request.folder, request.version + ".old");
        // siblingTemp leaves an empty folder that reserves a unique name, removed just before the
        // rename takes that name. The comma drops the result of remove, so only the rename
        // decides. The target has not moved if this fails, and only the partial folder needs
        // cleaning up.
        if (aside.empty() || (fs::remove(aside, ec), rename(target.c_str(), aside.c_str()) != 0)) {
            result.error = "cannot replace " + target.string() + ": " + std::strerror(errno);
            fs::remove_all(partial, ec);
            return result;
        }
    }
    if (rename(partial.c_str(), target.c_str()) != 0) {
        // The message is built first because the calls below can change errno. Then the earlier
        // folder is moved back to its name before the partial one is deleted.
        result.error = "cannot create " + target.string() + ": " + std::strerror(errno);
        if (!aside.empty())
            rename(aside.c_str(), target.c_str());
        fs::remove_all(partial, ec);
        return result;
    }
    // The old folder goes only once the new one is in place; a failure to delete it does not fail
    // the installation.
    if (!aside.empty())
        fs::remove_all(aside, ec);

    result.programFolder = target.string();
    fs::create_directories(request.applicationsDir, ec);
    // The marker comes second and is skipped if the desktop entry fails, so it does not name a
    // version whose shortcut was not written.
    if (!writeText(fs::path(request.applicationsDir) / "komeeting.desktop", DesktopEntry(result.programFolder)) ||
        !writeText(fs::path(request.folder) / kMarkerName, "version=" + request.version + "\n")) {
        result.error = "cannot write the shortcut or the marker";
        return result;
    }
    // Comes last because the line it registers names komeeting.desktop, which has to be written by
    // then.
    if (!request.mimeAppsList.empty() && !registerScheme(request.mimeAppsList)) {
        result.error = "cannot register the link scheme in " + request.mimeAppsList;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace setup
