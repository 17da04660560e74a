#pragma once

// Saving the current page as a picture in the session's save folder: the
// canvas renders a whiteboard page itself; for an annotation the meeting
// room captures the shared screen without the board's own windows, asked
// with a capture request over the message bus. The success notice follows
// the result: the canvas's write, or the room's snapshot result.

#include "boardbuild.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ScreenCapturerMagnifier {
public:
    ScreenCapturerMagnifier(const int32_t rect[4]);
    // Replaces the windows left out of the capture (kept sorted).
    void SetExcludedWindow(std::vector<uint64_t> windows);
    const std::vector<uint64_t>& ExcludedWindows() const { return m_excluded; }
    // Sends the capture request to the meeting room and waits at most 5 s
    // for it to be taken; false when the path does not fit the request or
    // the room did not take it.
    bool CaptureFrame(const wchar_t* path);

private:
    std::vector<uint64_t> m_excluded;
    int32_t m_rect[4];
};

namespace kowb {

// "<type>文件_<yyyyMMddhhmmss>.bmp" (".png" for a save told to the room) in the folder; a second
// save within the same second gets "_2", "_3", ... so that no earlier picture is replaced.
std::wstring NextSavePath(const std::wstring& folder, const QString& typeName, const QDateTime& now,
                          const BoardBuild& build = ThisBoardBuild());

class PageSaver {
public:
    enum Result { kFailed = 0, kWritten = 1, kRequested = 2 };
    using Notice = std::function<void(const QString& text)>;
    using CanvasCapture = std::function<int(const wchar_t* path)>;

    explicit PageSaver(const BoardBuild& build = ThisBoardBuild());
    // Notices go to the board's toast; the canvas capture is the canvas's.
    void SetNotice(Notice notice) { m_notice = std::move(notice); }
    void SetCanvasCapture(CanvasCapture capture) { m_canvas = std::move(capture); }

    // Saves the current page: through the capturer when there is one (an
    // annotation), else through the canvas.
    Result Save(ScreenCapturerMagnifier* capturer, const std::vector<uint64_t>& excluded, const QDateTime& now);
    // The room's answer to a capture request (1 written, 0 not).
    void OnSnapshotResult(int ok);
    std::wstring LastPath() const { return m_lastPath; }
    bool Pending() const { return m_pending; }
    // A save told to the meeting room names the window that asked.
    void SetAskingWindow(uint64_t window) { m_asker = window; }
    uint64_t AskingWindow() const { return m_asker; }

private:
    void Report(bool ok);

    Notice m_notice;
    CanvasCapture m_canvas;
    std::wstring m_lastPath;
    bool m_pending = false;
    uint64_t m_asker = 0;
    const BoardBuild& m_build;
};

PageSaver& Saver();

} // namespace kowb
