#pragma once

// The setup's payload: a zip of the program folder, on its own or appended
// to the setup program ("create after" mode keeps the offsets right).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace setup {

struct PayloadEntry {
    std::string name; // relative, '/'-separated; folders end in '/'
    uint64_t size = 0;
    unsigned mode = 0; // permission bits; 0 when the archive carries none
};

class Payload final {
public:
    // Reads the entry list; false when path holds no readable zip.
    bool open(const std::string& path);
    const std::string& path() const { return m_path; }
    const std::vector<PayloadEntry>& entries() const { return m_entries; }
    uint64_t totalBytes() const;
    const std::string& error() const { return m_error; }

    // Writes every entry (or only those named) under folder. progress gets the
    // bytes written so far; cancel is looked at between blocks. False with
    // error() on failure or cancel.
    bool extract(const std::string& folder, const std::function<void(uint64_t)>& progress,
                 const std::atomic<bool>* cancel, const std::vector<std::string>& only = {});

private:
    std::string m_path;
    std::vector<PayloadEntry> m_entries;
    std::string m_error;
};

// An entry name that stays inside its folder: relative, no "..", no "."
// parts, no empty parts except a folder's trailing '/'.
bool SafeEntryName(const std::string& name);

// Zips the files under folder (names relative to it, modes kept) into target;
// appendToExisting adds the archive after the bytes already in target.
bool WritePayload(const std::string& folder, const std::string& target, bool appendToExisting, std::string& error);

} // namespace setup
