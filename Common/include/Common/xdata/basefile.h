#pragma once
// A wrapper of one open file with open, size, seek, read, write and close.
//
// Linux meaning: OpenFile takes the Win32 access (GENERIC_READ 0x80000000,
// GENERIC_WRITE 0x40000000), share (ignored: POSIX files are always shared)
// and disposition (CREATE_NEW 1, CREATE_ALWAYS 2, OPEN_EXISTING 3,
// OPEN_ALWAYS 4, TRUNCATE_EXISTING 5) values and maps them onto open(2).

#include <cstdint>

class CBaseFile {
public:
    static constexpr unsigned long kGenericRead = 0x80000000ul;
    static constexpr unsigned long kGenericWrite = 0x40000000ul;
    static constexpr unsigned long kCreateNew = 1, kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4,
                                   kTruncateExisting = 5;
    static constexpr unsigned int kFileBegin = 0, kFileCurrent = 1, kFileEnd = 2;

    CBaseFile() = default;
    ~CBaseFile();
    CBaseFile(const CBaseFile&) = delete;
    CBaseFile& operator=(const CBaseFile&) = delete;

    int OpenFile(const wchar_t* path, unsigned long access, unsigned long share, unsigned long disposition);
    // The size in bytes; 0 when no file is open.
    uint64_t GetFileLen();
    // Moves by offset taken as a signed 64-bit distance.
    int SetFilePoint(uint64_t offset, unsigned int method);
    uint64_t GetFileContent(unsigned char* buffer, unsigned int size);
    int WriteFileContent(unsigned char* buffer, unsigned int size, unsigned int& written);
    void CloseFile();

private:
    int m_fd = -1;
};
