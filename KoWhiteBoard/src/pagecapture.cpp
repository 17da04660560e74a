/*
 * Writes the current board page to a picture file and reports how that went. PageSaver::Save picks
 * a fresh path, then either sends the meeting room a capture request or has the canvas write the
 * file. A canvas write is reported at once; a request the room took only sets the pending flag,
 * and the report waits for OnSnapshotResult. Messages to the room go out as WM_COPYDATA records
 * with a five-second limit.
 */
#include "pagecapture.h"

#include "canvas.h"
#include "globals.h"

#include <KoWhiteBoard/kowhiteboard.h>
#include <Slatehost/roomprotocol.h>

#include <Common/log.h>
#include <Common/path.h>
#include <platform/msgbus.h>
#include <platform/text.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

ScreenCapturerMagnifier::ScreenCapturerMagnifier(const int32_t rect[4])
{
    std::memcpy(m_rect, rect, sizeof m_rect);
}

void ScreenCapturerMagnifier::SetExcludedWindow(std::vector<uint64_t> windows)
{
    // Sorting makes the comparison below independent of the order in which the caller lists the
    // windows; duplicates stay in the list.
    std::sort(windows.begin(), windows.end());
    if (windows != m_excluded)
        m_excluded = std::move(windows);
}

// True means only that the room's window handled the message in time, not that a picture exists;
// `result` is not looked at. A null path is sent as an empty one.
bool ScreenCapturerMagnifier::CaptureFrame(const wchar_t* path)
{
    slatehost::room::SnapshotRequest req;
    req.path = platform::WideToUtf16(path ? path : L"");
    req.windows = m_excluded;
    const auto bytes = slatehost::room::EncodeSnapshotRequest(req);
    if (!bytes) {
        Util::Log::Error(L"ScreenCapturerMagnifier::CaptureFrame", L"path does not fit the request");
        return false;
    }
    WbSettings settings;
    Globals::GetSettings(&settings);
    const HWND room = settings.hWndMeeting;
    // WM_COPYDATA lends the buffer only while the call lasts, so `bytes` has to stay alive until
    // the send returns.
    COPYDATASTRUCT cds;
    cds.dwData = slatehost::room::CPDATA_SNAPSHOT_REQUEST;
    cds.cbData = static_cast<DWORD>(bytes->size());
    cds.lpData = const_cast<uint8_t*>(bytes->data());
    DWORD_PTR result = 0;
    // A room that hangs must not freeze the board.
    if (!SendMessageTimeoutW(room, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result)) {
        Util::Log::Error(L"ScreenCapturerMagnifier::CaptureFrame", L"the meeting room did not take the request");
        return false;
    }
    Util::Log::Info(L"ScreenCapturerMagnifier::CaptureFrame", L"ok");
    return true;
}

namespace kowb {

std::wstring NextSavePath(const std::wstring& folder, const QString& typeName, const QDateTime& now,
                          const BoardBuild& build)
{
    const QString stamp = now.toString(QStringLiteral("yyyyMMddhhmmss"));
    // These statics carry over between calls and count the saves made in one second, whatever the
    // folder. The file check alone is not enough: a picture the room was asked for may not be on
    // disk when the next path is chosen.
    static QString lastStamp;
    static int sameSecond = 0;
    sameSecond = stamp == lastStamp ? sameSecond + 1 : 1;
    lastStamp = stamp;
    const QString ext = build.pageSaveToldToRoom ? QStringLiteral("png") : QStringLiteral("bmp");
    // With stamp 20240102030405 the first call tries the plain name and the second starts at "_2";
    // if "_2" already exists, the loop goes on to "_3".
    for (int n = sameSecond;; ++n) {
        const QString name = n == 1 ? QStringLiteral("%1文件_%2.%3").arg(typeName, stamp, ext)
                                    : QStringLiteral("%1文件_%2_%3.%4").arg(typeName, stamp).arg(n).arg(ext);
        const std::wstring path = folder + L"/" + name.toStdWString();
        if (!QFileInfo::exists(QString::fromStdWString(path))) {
            // Storing the number really used makes the next save in this second start after it
            // instead of probing the taken names again.
            sameSecond = n;
            return path;
        }
    }
}

namespace {
// A notice told to the room: a toast record to the meeting room's window.
void TellRoom(const QString& text, uint64_t asker)
{
    WbSettings settings;
    Globals::GetSettings(&settings);
    // With no meeting window set, the notice is dropped without a log entry.
    if (!settings.hWndMeeting)
        return;
    const auto bytes = slatehost::room::EncodeToastText(text.toStdU16String());
    COPYDATASTRUCT cds;
    cds.dwData = slatehost::room::CPDATA_TOAST_TEXT;
    cds.cbData = static_cast<DWORD>(bytes.size());
    cds.lpData = const_cast<uint8_t*>(bytes.data());
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(settings.hWndMeeting, WM_COPYDATA, static_cast<WPARAM>(asker),
                             reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result))
        Util::Log::Error(L"KoWhiteBoard", L"the meeting room did not take the save notice");
}
} // namespace

// The room notice captures `this`, so the asker is read when the notice goes out and a later
// SetAskingWindow still counts. It also ties the lambda to this object's address. `build` is kept
// by reference and must outlive the saver.
PageSaver::PageSaver(const BoardBuild& build)
    : m_notice(build.pageSaveToldToRoom
                   ? Notice([this](const QString& text) { TellRoom(text, m_asker); })
                   : Notice([](const QString& text) { KoWhiteBoard::instance().toast(text.toStdString(), 3000); })),
      m_canvas([](const wchar_t* path) { return Slatehost::instance()->CaptureCurpageImage(path); }), m_build(build)
{
}

PageSaver& Saver()
{
    // Built on the first call and shared from then on, so the notice, the pending flag and the
    // last path belong to the whole process.
    static PageSaver saver;
    return saver;
}

PageSaver::Result PageSaver::Save(ScreenCapturerMagnifier* capturer, const std::vector<uint64_t>& excluded,
                                  const QDateTime& now)
{
    Util::Log::Info(L"KoWhiteBoard", L"Enter CMainControl::captureWb");
    const std::wstring folder = platform::Utf8ToWide(kowb::SaveFolder(Globals::GetStartParam()));
    if (!QDir().mkpath(QString::fromStdWString(folder)))
        Util::Log::Error(L"KoWhiteBoard", L"CreateDirectories [%s] fail with %d", folder.c_str(), errno);
    Util::Log::Info(L"KoWhiteBoard", L"PathFileExists(%s)=%d", folder.c_str(),
                    QFileInfo::exists(QString::fromStdWString(folder)) ? 1 : 0);
    m_lastPath = NextSavePath(folder, Globals::GetBoardTypeName(), now, m_build);
    if (m_build.pageSaveToldToRoom)
        capturer = nullptr; // the canvas's page is written whatever is shared
    if (capturer) {
        capturer->SetExcludedWindow(excluded);
        if (capturer->CaptureFrame(m_lastPath.c_str())) {
            m_pending = true;
            return kRequested;
        }
        Util::Log::Error(L"KoWhiteBoard", L"CaptureFrame error, try old method");
    }
    // Reached without a capturer or after a refused request, in which case the same path is used
    // again. An empty canvas function counts as a failed write.
    const bool ok = m_canvas && m_canvas(m_lastPath.c_str()) != 0;
    Report(ok);
    return ok ? kWritten : kFailed;
}

// Clearing the flag before reporting means one request yields one report; an answer that comes
// while nothing is pending is ignored.
void PageSaver::OnSnapshotResult(int ok)
{
    if (!m_pending)
        return; // no request of ours waits
    m_pending = false;
    Report(ok != 0);
}

void PageSaver::Report(bool ok)
{
    const QString type = Globals::GetBoardTypeName();
    // Only a written page is told to the room; a failed one must not read as saved.
    if (!ok && m_build.pageSaveToldToRoom) {
        Util::Log::Error(L"KoWhiteBoard", L"CaptureCurpageImage(%s) failed", m_lastPath.c_str());
        Util::Log::Flush();
        return;
    }
    if (m_notice)
        m_notice(ok ? QStringLiteral("保存当前%1成功，会后可在自动打开的文件夹中查看").arg(type)
                    : QStringLiteral("保存当前%1失败").arg(type));
    Util::Log::Flush();
}

} // namespace kowb
