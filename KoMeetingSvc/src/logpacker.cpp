/*
 * Builds 7-Zip packages from the log folder and optional crash dumps, and records them for upload.
 * Pack copies the input into a temporary folder, runs 7-Zip on it, collects the volumes it wrote
 * and removes the folder again. Save7zFilesRec then stores the volume list that Pack returned, so
 * it has to run after Pack, when the file names are final. Volumes are found by name prefix in the
 * upload folder, which is why each package needs a name of its own.
 */
#include "logpacker.h"

#include "rollinglog.h"
#include "uploadlogfiledb.h"

#include <platform/win32.h>

#include <algorithm>
#include <mutex>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace komeetingsvc {

namespace {

constexpr size_t kMaxCommandLine = 2047;

// Compared as characters, so the answer is the same in every locale.
bool endsWithNoCase(const std::string& name, const std::string& suffix)
{
    const std::wstring wideName = platform::Utf8ToWide(name);
    const std::wstring wideSuffix = platform::Utf8ToWide(suffix);
    // The length test comes first: for a name shorter than the suffix the subtraction would wrap
    // around and substr would throw.
    return wideName.size() >= wideSuffix.size()
        && platform::EqualNoCase(wideName.substr(wideName.size() - wideSuffix.size()), wideSuffix);
}

bool isDumpName(const std::string& name)
{
    // A file called just ".dmp" has four characters and does not count as a dump, so it is copied
    // like an ordinary log.
    return name.size() > 4 && endsWithNoCase(name, ".dmp");
}

// Regular files and folders only: a link in the log folder is not followed
// into an uploaded package.
void copyLogFolder(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::create_directories(to, ec);
    // A folder that cannot be opened ends the loop at once. An entry whose status cannot be read
    // is skipped, and the increment sets ec anew, so the walk goes on.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const auto status = it->symlink_status(ec);
        if (ec)
            continue;
        const std::string name = it->path().filename().string();
        if (fs::is_directory(status)) {
            copyLogFolder(it->path(), to / name);
        } else if (fs::is_regular_file(status) && !isDumpName(name)) {
            // Has its own error code, because a failed copy stored in ec would end the walk and
            // lose the remaining files. Dumps are left out here and enter a package only through
            // Pack's dump list.
            std::error_code copyError;
            fs::copy_file(it->path(), to / name, fs::copy_options::overwrite_existing, copyError);
        }
    }
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The prefix is compared with case, unlike the suffix in FindFiles, so callers ask for ".7z" and
// ".7Z" separately.
std::vector<FoundFile> findVolumes(const std::string& folder, const std::string& prefix)
{
    std::vector<FoundFile> found;
    for (const auto& file : FindFiles(folder, "")) {
        if (startsWith(file.name, prefix))
            found.push_back(file);
    }
    return found;
}

} // namespace

std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& suffix)
{
    std::vector<FoundFile> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!endsWithNoCase(name, suffix))
            continue;
        // Plain files only: a link is not followed into a package.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        FoundFile f;
        f.path = it->path().string();
        f.name = name;
        f.writeTime = st.st_mtime;
        f.size = static_cast<uint64_t>(st.st_size);
        found.push_back(std::move(f));
    }
    // Directory order is unspecified; sorting by name puts volume .001 before .002, and the
    // addresses and the database record keep that order.
    std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
    return found;
}

LogPacker::LogPacker(const SvcSettings& settings, RollingLog& log, UploadLogfileDB& db)
    : m_settings(settings), m_log(log), m_db(db)
{
}

std::string LogPacker::makeTempFolder() const
{
    // Named after the time in seconds and counted up until free; mkdir
    // claims the name, so two threads packing at once never share it.
    long long number = m_settings.now();
    for (;;) {
        const std::string path = m_settings.uploadFolder() + "/" + std::to_string(number);
        if (::mkdir(path.c_str(), 0700) == 0)
            return path;
        // Only a taken name is worth another try: if 1000 exists, 1001 is next. For other errors,
        // such as a missing upload folder, counting on would not end, so an empty path reports the
        // failure.
        if (errno != EEXIST)
            return {};
        ++number;
    }
}

std::string LogPacker::DownloadAddress(const std::string& date, const std::string& volumeName) const
{
    return m_settings.exportBase + date + "/" + volumeName;
}

std::string LogPacker::freePackageName(const std::string& packageName) const
{
    // Two packages of one second share their name; 7-Zip would then add to
    // (or the rename would replace) a volume still waiting for upload.
    std::string name = packageName;
    // The prefix without a trailing dot matches both a renamed single file "x.7z" and a volume
    // "x.7z.001". If either exists, "x_1" is tried, then "x_2". The answer holds only while the
    // caller keeps the packing lock.
    for (int n = 1; !findVolumes(m_settings.uploadFolder(), name + ".7z").empty()
         || !findVolumes(m_settings.uploadFolder(), name + ".7Z").empty();
         ++n)
        name = packageName + "_" + std::to_string(n);
    return name;
}

std::vector<FoundFile> LogPacker::Pack(const std::string& requestedName, const std::vector<FoundFile>* dumps)
{
    // One package at a time: the report thread and the dump watcher may both
    // pack, and each needs a package name no other volume has.
    static std::mutex packing;
    // Held until Pack returns, 7-Zip run included, so a second caller waits that long. Being
    // static, the mutex covers all LogPacker objects in the process.
    std::lock_guard<std::mutex> lock(packing);
    const std::string packageName = freePackageName(requestedName);
    std::error_code ec;
    fs::create_directories(m_settings.uploadFolder(), ec);
    const std::string temp = makeTempFolder();
    if (temp.empty()) {
        m_log.Write("Create temp folder fail: " + m_settings.uploadFolder());
        return {};
    }
    copyLogFolder(m_settings.logFolder(), temp);
    if (dumps) {
        for (const auto& dump : *dumps) {
            std::error_code copyError;
            fs::copy_file(dump.path, fs::path(temp) / dump.name, fs::copy_options::overwrite_existing, copyError);
        }
    }

    const std::string archive = m_settings.uploadFolder() + "/" + packageName + ".7z";
    const std::string pattern = temp + "/*";
    // The option -v10m splits the archive into 10 MB volumes named .7z.001, .7z.002 and so on,
    // which is what the search after the run looks for.
    const std::vector<std::string> args = {"a", "-t7z", archive, pattern, "-v10m"};
    // The command line is only logged: the packer gets the argument vector.
    const std::string command = "\"" + m_settings.sevenZipPath + "\" a -t7z \"" + archive + "\" \"" + pattern
        + "\" -v10m";
    // The limit is measured on the quoted text in bytes: 2047 still passes, 2048 is refused before
    // a process is started.
    if (command.size() > kMaxCommandLine || m_settings.sevenZipPath.empty()) {
        m_log.Write("Create 7z process fail: [" + command + "], errcode: "
                    + std::to_string(m_settings.sevenZipPath.empty() ? ERROR_FILE_NOT_FOUND : ERROR_FILENAME_EXCED_RANGE));
        fs::remove_all(temp, ec);
        return {};
    }

    std::vector<std::wstring> wideArgs;
    for (const auto& arg : args)
        wideArgs.push_back(platform::Utf8ToWide(arg));
    platform::ProcessOptions options;
    options.workingFolder = platform::Utf8ToWide(m_settings.dataFolder);
    options.captureOutput = true; // keeps 7-Zip's progress out of our output
    platform::Process process =
        platform::StartProcess(platform::Utf8ToWide(m_settings.sevenZipPath), wideArgs, options);
    if (!process.valid()) {
        m_log.Write("Create 7z process fail: [" + command + "], errcode: " + std::to_string(process.error()));
        fs::remove_all(temp, ec);
        return {};
    }
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(process.pid()), 5); // below normal
    std::string output;
    // Reads the output before waiting: if the pipe filled up unread, 7-Zip would block on writing
    // and the endless wait below would not return.
    process.readOutput(output);
    WaitForSingleObject(process.handle(), INFINITE);
    DWORD exitCode = 0;
    // An exit code that cannot be read becomes -999, which is not zero and so takes the failure
    // path below.
    long long code = GetExitCodeProcess(process.handle(), &exitCode) ? static_cast<long long>(exitCode) : -999;
    m_log.Write("Create 7z process ok: [" + command + "], exitcode: " + std::to_string(code));

    // The dot after the extension limits the search to numbered volumes of this run: "x.7z."
    // matches "x.7z.001" but not "x_1.7z.001".
    std::vector<FoundFile> volumes = findVolumes(m_settings.uploadFolder(), packageName + ".7z.");
    if (volumes.empty())
        volumes = findVolumes(m_settings.uploadFolder(), packageName + ".7Z.");
    if (code != 0) {
        // What a failed run left may be cut short: it is not uploaded, and the
        // dumps stay for the next try.
        for (const auto& volume : volumes)
            ::unlink(volume.path.c_str());
        m_log.Write("7z failed, exitcode: " + std::to_string(code) + ", " + std::to_string(volumes.size())
                    + " volume(s) discarded");
        fs::remove_all(temp, ec);
        return {};
    }
    if (volumes.empty()) {
        m_log.Write("No 7z file created!");
        fs::remove_all(temp, ec);
        return {};
    }
    // A package that fits into one volume loses its number: "x.7z.001" becomes "x.7z". Path and
    // name are both cut by four characters, since the record uses the path and the download
    // address uses the name. If the rename fails, both keep the numbered form that is still on
    // disk.
    if (volumes.size() == 1 && endsWithNoCase(volumes[0].path, ".001")) {
        const std::string single = volumes[0].path.substr(0, volumes[0].path.size() - 4);
        if (::rename(volumes[0].path.c_str(), single.c_str()) == 0) {
            volumes[0].path = single;
            volumes[0].name.resize(volumes[0].name.size() - 4);
        }
    }
    // Reached only after exit code 0 with at least one volume found; the earlier returns leave the
    // dumps where they are.
    if (dumps) {
        for (const auto& dump : *dumps)
            ::unlink(dump.path.c_str());
    }
    fs::remove_all(temp, ec);
    return volumes;
}

bool LogPacker::Save7zFilesRec(const std::vector<FoundFile>& volumes)
{
    if (volumes.empty()) {
        m_log.Write("Save7zFilesRec: file list is empty");
        return false;
    }
    UploadRecord record;
    record.begintime = static_cast<int32_t>(m_settings.now());
    // Builds two parallel lists joined by "|", where the flag at a position belongs to the path at
    // the same position. Two volumes give "path1|path2" and "0|0", so separators must be added to
    // both together.
    for (size_t i = 0; i < volumes.size(); ++i) {
        if (i) {
            record.segments += L"|";
            record.oks += L"|";
        }
        record.segments += platform::Utf8ToWide(volumes[i].path);
        record.oks += L"0";
    }
    const bool ok = m_db.Insert(record);
    m_log.Write(std::string("Add logfile to db ") + (ok ? "OK: " : "Fail: ") + platform::WideToUtf8(record.segments));
    return ok;
}

} // namespace komeetingsvc
