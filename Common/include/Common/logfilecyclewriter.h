#pragma once

// One log stream written into a chain of files in the log folder:
// <name>.log and older <name>(1).log, <name>(2).log, ... (highest = oldest).
// Lines wait in memory and reach the disk in batches on Flush, as UTF-16LE
// without a byte-order mark. Used from the log writer thread only; no lock.

#include <cstdint>
#include <list>
#include <map>
#include <string>

struct FileTime {
    uint32_t createTime = 0; // seconds since 1970 (UTC), low 32 bits
    uint32_t modifyTime = 0;
};

// Orders paths without regard to letter case.
struct NoCaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

class CLogFileCycleWriter {
public:
    static constexpr uint64_t kDefaultMaxSize = 20971520; // bytes (20 MiB)
    static constexpr uint32_t kDefaultMaxCount = 5;
    static constexpr uint64_t kFlushIntervalMs = 60000;

    CLogFileCycleWriter() = default;
    virtual ~CLogFileCycleWriter();
    CLogFileCycleWriter(const CLogFileCycleWriter&) = delete;
    CLogFileCycleWriter& operator=(const CLogFileCycleWriter&) = delete;

    virtual void Init(const wchar_t* name, const uint64_t& maxSize, const uint32_t& maxCount);
    virtual void AddLine(const std::wstring& text);
    virtual int GetFileList(const uint32_t& beginTime, const uint32_t& endTime, std::list<std::wstring>& files);
    virtual void Flush(const int& force);
    virtual int GetFileInfo(uint64_t* size, uint32_t* createTime, uint32_t* modifyTime);
    virtual std::wstring GetFilePath();

    uint64_t MaxSize() const { return m_u64MaxSize; }
    uint32_t MaxCount() const { return m_u32MaxCount; }

private:
    bool OpenFile();
    void CloseFile();
    uint64_t OpenFileSize();
    void RollChain();
    void WriteBatch();

    uint64_t m_u64MaxSize = kDefaultMaxSize;
    uint32_t m_u32MaxCount = kDefaultMaxCount;
    std::map<std::wstring, FileTime, NoCaseLess> m_mapFileTime;
    int m_hFile = -1;
    std::wstring m_strFilePath;
    std::list<std::wstring> m_listLines;
    uint64_t m_u64LastFlushTick = 0;
};
