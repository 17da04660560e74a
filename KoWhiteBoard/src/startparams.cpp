/*
 * Turns the host's start record into decoded text, defaults, settings and a log line.
 * ApplyVersionDefaults edits the record in place while the others leave it alone, so DescribeStart
 * logs the default versions only when they were applied first. The build reported by
 * ThisBoardBuild decides the channel and the form of the log line.
 */
#include "startparams.h"

#include "boardbuild.h"

#include <platform/text.h>

#include <QRandomGenerator>

#include <cstdlib>

namespace kowb {

std::string DecodeNicknameHex(const std::string& hex)
{
    std::string out;
    // The text "4a6" gives the bytes 0x4A and 0x06, because substr returns just the one character
    // left at the end.
    for (size_t i = 0; i < hex.size(); i += 2) {
        const std::string pair = hex.substr(i, 2);
        // strtol stops at the first character that is no hex digit.
        out.push_back(static_cast<char>(std::strtol(pair.c_str(), nullptr, 16)));
    }
    return out;
}

bool UsesImChannel(const KoBoardStartParm& parm)
{
    // An annotation passes whatever its service; a whiteboard passes only when OlderBoardService
    // says no.
    return ThisBoardBuild().hasImChannel && (parm.isAnnotate != 0 || !OlderBoardService(parm));
}

void ApplyVersionDefaults(KoBoardStartParm& parm)
{
    // Each text is tested on its own, so a host that gives just one keeps it and gets the default
    // for the other.
    if (parm.version.empty())
        parm.version = "2.8.0.1";
    if (parm.versionName.empty())
        parm.versionName = "2080001";
}

WbSettings SettingsFromStart(const KoBoardStartParm& parm)
{
    WbSettings s{};
    s.bIsLayer = parm.isAnnotate != 0;
    s.bStartOption = parm.reservedFlag != 0;
    SetTvAndChatFlags(s, parm);
    s.bIsInitiator = parm.isInitiator != 0;
    s.hWndMeeting = RoomWindow(parm);
    s.bThemeTint = false;
    s.hWndUnderlay = UnderlayWindow(parm);
    s.shareRect = ShareRect(parm);
    return s;
}

bool IsMovableRect(const RECT& rect)
{
    // Widening comes before the subtraction: edges at -2000000000 and 2000000000 give 4000000000
    // and are refused instead of overflowing an int. Swapped edges give a negative size and are
    // refused too.
    const long long w = static_cast<long long>(rect.right) - rect.left;
    const long long h = static_cast<long long>(rect.bottom) - rect.top;
    return w > 0 && w < 10000 && h > 0 && h < 10000;
}

std::wstring RandomRoomCode()
{
    // bounded leaves out its upper end, and the lower end keeps the code from having fewer than
    // nine digits.
    const quint32 code = QRandomGenerator::system()->bounded(100000000u, 999999999u);
    return std::to_wstring(code);
}

std::wstring DescribeStart(const KoBoardStartParm& p)
{
    const auto w = [](const std::string& s) { return platform::Utf8ToWide(s); };
    // The key's presence is worth knowing; its value never reaches the log.
    // The older line names no key at all.
    if (!ThisBoardBuild().startLineNamesService)
        return platform::FormatW(
            L"KoWhiteBoard Startup, isInitiator: %d, isCommentable: %d, isExitable: %d, isSharable: %d, "
            L"strRoomCode: %s, strServiceId: %s, screenNo: %d, version: %s, versionName: %s, nickname: %s",
            p.isInitiator, p.isCommentable, p.isExitable, p.isSharable, w(p.strRoomCode).c_str(),
            w(p.strServiceId).c_str(), p.screenNo, w(p.version).c_str(), w(p.versionName).c_str(),
            w(p.nickname).c_str());
    // The mask has a fixed length, so the log does not show how long the key is.
    const std::wstring key = p.strPadding.empty() ? L"" : L"*************";
    return platform::FormatW(
        L"KoWhiteBoard Startup, isInitiator: %d, isCommentable: %d, isExitable: %d,         isSharable: %d, "
        L"strRoomCode: %s, strServiceId: %s, strPadding: %s, screenNo: %d, version: %s, versionName: %s, "
        L"nickname: %s, customerId:%s, deviceId:%s, deviceType:%d, isPrivate:%d, isV1:%d, appenv:%d",
        p.isInitiator, p.isCommentable, p.isExitable, p.isSharable, w(p.strRoomCode).c_str(),
        w(p.strServiceId).c_str(), key.c_str(), p.screenNo, w(p.version).c_str(), w(p.versionName).c_str(),
        w(p.nickname).c_str(), w(CustomerId(p)).c_str(), w(DeviceId(p)).c_str(), DeviceType(p), PrivateDeployment(p),
        BoardVersionValue(p), AppEnvironment(p));
}

QRect OlderEngineRect(bool annotate, const QRect& display, const QRect& widget)
{
    QRect r = annotate ? display : widget;
    // isEmpty also holds for a negative width or height. A 0 x 0 rectangle at (100, 50) becomes
    // 960 x 540 at (100, 50).
    if (r.isEmpty())
        r = QRect(r.topLeft(), QSize(960, 540));
    return r;
}

QString BoardTypeName(const KoBoardStartParm& parm)
{
    return parm.isAnnotate != 0 ? QStringLiteral("批注") : QStringLiteral("白板");
}

} // namespace kowb
