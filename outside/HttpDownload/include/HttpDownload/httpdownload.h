#pragma once

// Downloads of the whiteboard stack: one file per call, written to
// "<path>.part" and renamed when complete; one result per download.

#include <Common/xdata/ixdata.h>

#include <cstdint>

#define HTTPDOWNLOAD_API __attribute__((visibility("default")))

namespace Util::HttpDownload {

enum DownFileType : int32_t { DownFileTypeFile = 1, DownFileTypePicture = 2 };
enum EFileSaveMode : int32_t { FileSaveAppend = 0, FileSaveReplace = 1 };

// Result codes besides HTTP statuses (>= 300, the server's answer).
constexpr unsigned kDownloadTransportFailure = 1000; // also a file that could not be written
constexpr unsigned kDownloadInvalidArgument = 1003;  // null sink, empty path, refused URL
constexpr unsigned kDownloadAfterExit = 1011;

class HTTPDOWNLOAD_API CHttpDownloadEvent {
public:
    CHttpDownloadEvent();
    virtual ~CHttpDownloadEvent();
    // Progress in bytes and the current speed in bytes per second, on the
    // download's thread; the value returned is not used.
    virtual int OnHttpDownProgress(const uint64_t& id, const uint64_t& done, const uint64_t& total,
                                   const uint64_t& speed);
    // Exactly once per started download: 0 when the whole file is at its
    // path, else an error (the path then holds nothing new).
    virtual void OnHttpDownResult(const uint64_t& id, const int& code) = 0;
};

// Starts the library (the first Download starts it as well); 1.
HTTPDOWNLOAD_API int DoInit();
// Abandons every download (no result follows) and refuses new ones with 1011
// until the next DoInit.
HTTPDOWNLOAD_API void DoExit();

// 0 when started (id written); the result arrives on a thread of the
// library, possibly before this returns. The type and the two ints are
// carried, not read; mode 1 replaces an existing file.
HTTPDOWNLOAD_API unsigned Download(const DownFileType& type, const wchar_t* url, const wchar_t* path,
                                   CHttpDownloadEvent* sink, uint64_t* id, EFileSaveMode mode, int reserved1,
                                   int reserved2, IXDataArray* extra);
// Abandons a download: no result for it reaches its sink after this returns
// (a result being delivered on another thread is waited for). 0 when found.
HTTPDOWNLOAD_API unsigned Stop(const uint64_t& id);

} // namespace Util::HttpDownload
