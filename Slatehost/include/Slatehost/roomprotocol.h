#pragma once

// What the meeting room and the whiteboard host (with its window library) say
// to each other over the window-message bus: the two message numbers with
// their codes and the WM_COPYDATA records of each direction. Header only, so
// that the room, the host and the library share one definition.
//
// Every integer of a record is little-endian (the only byte order built
// here). Type numbers of records are per direction: type 1 room -> host is
// not type 1 host -> room.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace slatehost::room {

// ---- messages ----

// Room -> host; wParam a WP_REQ_ code, lParam its argument. Posted, except
// WP_REQ_FG_WB, which the room sends and waits for.
constexpr unsigned kMsgMt2Wb = 6025;
// Host or library -> room; wParam a WB2MT_ code, lParam its argument. Posted,
// except WB2MT_CAPTURE_CURSOR, which is sent.
constexpr unsigned kMsgWb2Mt = 6024;

enum RoomRequest : int {
    WP_REQ_STOP_WB = 1,
    WP_REQ_UPDATE_WB_COMMENT = 2,
    WP_REQ_FG_WB = 3,
    WP_REQ_SHOW_WB = 4,
    WP_REQ_SHOW_NICK = 5,
    WP_REQ_MOVE_TOOLBAR = 6,
    WP_REQ_FOLD_TOOLBAR = 7,
    WP_REQ_SNAPSHOT_RESULT = 8,
};

enum BoardReport : int {
    WB2MT_COMM_WND = 1,
    WB2MT_BOARD_CLOSED = 2,
    WB2MT_SHOW_FLOAT = 3,
    WB2MT_MOVE_FLOAT = 4,
    WB2MT_UNSHARE_WND = 5,
    WB2MT_CANVAS_WND = 6,
    WB2MT_MENUBAR_WND = 7,
    WB2MT_TRAYBTN_WND = 8,
    WB2MT_CAPTURE_CURSOR = 9,
};

// ---- record types ----

// Room -> host.
enum RoomRecordType : uint64_t {
    CPDATA_CONTINUE_SIGNAL = 1,
    CPDATA_MOVE_WB = 2,
    CPDATA_UPDATE_NICKNAME = 3,
};

// Host or library -> room.
enum BoardRecordType : uint64_t {
    CPDATA_TOAST_TEXT = 1,
    CPDATA_SNAPSHOT_REQUEST = 2,
};

// ---- rectangles ----

struct ShareRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
static_assert(sizeof(ShareRect) == 16, "rectangle layout");

// Both the continue signal and the move record accept a rectangle whose every
// coordinate lies within -9999..9999 and whose width and height (right - left,
// bottom - top) are at most 9999. A negative width passes: the room sends what
// its share window reports and the host only guards against wild values.
inline bool IsShareRectValid(const ShareRect& r)
{
    const int32_t coords[4] = {r.left, r.top, r.right, r.bottom};
    for (int32_t c : coords)
        if (c < -9999 || c > 9999)
            return false;
    // Computed in 64 bits: the coordinates are bounded, but keep it obvious.
    const int64_t width = int64_t(r.right) - r.left;
    const int64_t height = int64_t(r.bottom) - r.top;
    return width <= 9999 && height <= 9999;
}

// ---- CPDATA_CONTINUE_SIGNAL (room -> host), exactly 144 bytes ----

constexpr size_t kRoomCodeField = 128;

struct ContinueSignalRecord {
    char roomCode[kRoomCodeField]; // 8-bit text, NUL-terminated, at most 127 bytes
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(ContinueSignalRecord) == 144, "continue signal layout");
static_assert(offsetof(ContinueSignalRecord, left) == 128, "continue signal layout");
static_assert(offsetof(ContinueSignalRecord, top) == 132, "continue signal layout");
static_assert(offsetof(ContinueSignalRecord, right) == 136, "continue signal layout");
static_assert(offsetof(ContinueSignalRecord, bottom) == 140, "continue signal layout");

struct ContinueSignal {
    std::string roomCode;
    ShareRect rect;
};

// The room's side: the code is cut to 127 bytes and the rest of the field zeroed.
inline std::vector<uint8_t> EncodeContinueSignal(const std::string& roomCode, const ShareRect& rect)
{
    ContinueSignalRecord rec;
    std::memset(&rec, 0, sizeof rec);
    std::memcpy(rec.roomCode, roomCode.data(), std::min(roomCode.size(), kRoomCodeField - 1));
    rec.left = rect.left;
    rec.top = rect.top;
    rec.right = rect.right;
    rec.bottom = rect.bottom;
    std::vector<uint8_t> out(sizeof rec);
    std::memcpy(out.data(), &rec, sizeof rec);
    return out;
}

// The host's side: any length but 144 is refused; byte 127 counts as the end
// of the code whatever it holds, so nothing beyond the field is ever read.
inline std::optional<ContinueSignal> DecodeContinueSignal(const void* data, size_t size)
{
    if (data == nullptr || size != sizeof(ContinueSignalRecord))
        return std::nullopt;
    ContinueSignalRecord rec;
    std::memcpy(&rec, data, sizeof rec);
    rec.roomCode[kRoomCodeField - 1] = '\0';
    ContinueSignal out;
    out.roomCode.assign(rec.roomCode, ::strnlen(rec.roomCode, kRoomCodeField));
    out.rect = ShareRect{rec.left, rec.top, rec.right, rec.bottom};
    return out;
}

// ---- CPDATA_MOVE_WB (room -> host), exactly 16 bytes ----

inline std::vector<uint8_t> EncodeMoveRecord(const ShareRect& rect)
{
    std::vector<uint8_t> out(sizeof rect);
    std::memcpy(out.data(), &rect, sizeof rect);
    return out;
}

inline std::optional<ShareRect> DecodeMoveRecord(const void* data, size_t size)
{
    if (data == nullptr || size != sizeof(ShareRect))
        return std::nullopt;
    ShareRect rect;
    std::memcpy(&rect, data, sizeof rect);
    return rect;
}

// ---- CPDATA_UPDATE_NICKNAME (room -> host): the UTF-8 bytes, no terminator ----

inline std::string DecodeNickname(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return std::string();
    const char* p = static_cast<const char*>(data);
    // A terminator the sender added anyway ends the name.
    return std::string(p, ::strnlen(p, size));
}

// ---- CPDATA_TOAST_TEXT (host -> room): UTF-16 units, no terminator ----

inline std::vector<uint8_t> EncodeToastText(const std::u16string& text)
{
    std::vector<uint8_t> out(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = uint8_t(text[i] & 0xFF);
        out[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    return out;
}

inline std::u16string DecodeToastText(const void* data, size_t size)
{
    std::u16string text;
    if (data == nullptr)
        return text;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    text.reserve(size / 2);
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(char16_t(p[i] | (p[i + 1] << 8)));
    return text;
}

// ---- CPDATA_SNAPSHOT_REQUEST (host -> room), 528 + 8 * n bytes ----

constexpr size_t kSnapshotPathUnits = 256; // 255 units and the terminator

struct SnapshotRequestHeader {
    int32_t option;       // passed on unchanged
    int32_t displayIndex; // filled by the room
    char16_t path[kSnapshotPathUnits];
    int32_t windowCount;
    uint32_t reserved;
    // followed by windowCount 64-bit window handles
};
static_assert(sizeof(SnapshotRequestHeader) == 528, "snapshot request layout");
static_assert(offsetof(SnapshotRequestHeader, displayIndex) == 4, "snapshot request layout");
static_assert(offsetof(SnapshotRequestHeader, path) == 8, "snapshot request layout");
static_assert(offsetof(SnapshotRequestHeader, windowCount) == 520, "snapshot request layout");
static_assert(offsetof(SnapshotRequestHeader, reserved) == 524, "snapshot request layout");

struct SnapshotRequest {
    int32_t option = 0;
    int32_t displayIndex = 0;
    std::u16string path;
    std::vector<uint64_t> windows;
};

// Empty when the path does not fit (more than 255 units) or holds a NUL:
// the request would name another file than the caller meant.
inline std::optional<std::vector<uint8_t>> EncodeSnapshotRequest(const SnapshotRequest& req)
{
    if (req.path.size() >= kSnapshotPathUnits || req.path.find(u'\0') != std::u16string::npos)
        return std::nullopt;
    SnapshotRequestHeader head;
    std::memset(&head, 0, sizeof head);
    head.option = req.option;
    head.displayIndex = req.displayIndex;
    std::memcpy(head.path, req.path.data(), req.path.size() * sizeof(char16_t));
    head.windowCount = int32_t(req.windows.size());
    std::vector<uint8_t> out(sizeof head + 8 * req.windows.size());
    std::memcpy(out.data(), &head, sizeof head);
    for (size_t i = 0; i < req.windows.size(); ++i)
        std::memcpy(out.data() + sizeof head + 8 * i, &req.windows[i], 8);
    return out;
}

// Refuses a record shorter than its header, one whose length does not match
// its window count, and a path without a terminator in its 256 units.
inline std::optional<SnapshotRequest> DecodeSnapshotRequest(const void* data, size_t size)
{
    if (data == nullptr || size < sizeof(SnapshotRequestHeader))
        return std::nullopt;
    SnapshotRequestHeader head;
    std::memcpy(&head, data, sizeof head);
    if (head.windowCount < 0 || size != sizeof head + 8 * size_t(head.windowCount))
        return std::nullopt;
    size_t units = 0;
    while (units < kSnapshotPathUnits && head.path[units] != u'\0')
        ++units;
    if (units == kSnapshotPathUnits)
        return std::nullopt;
    SnapshotRequest req;
    req.option = head.option;
    req.displayIndex = head.displayIndex;
    req.path.assign(head.path, units);
    const uint8_t* p = static_cast<const uint8_t*>(data) + sizeof head;
    req.windows.resize(size_t(head.windowCount));
    for (size_t i = 0; i < req.windows.size(); ++i)
        std::memcpy(&req.windows[i], p + 8 * i, 8);
    return req;
}

// ---- WB2MT_MOVE_FLOAT's argument: left in bits 0-15, bottom in bits 16-31 ----

inline int64_t PackMoveFloat(int left, int bottom)
{
    return int64_t((uint32_t(left) & 0xFFFFu) | ((uint32_t(bottom) & 0xFFFFu) << 16));
}

// The halves read back as signed 16-bit values, so a window left of the
// primary screen keeps its negative position.
inline void UnpackMoveFloat(int64_t lParam, int& left, int& bottom)
{
    left = int16_t(uint16_t(lParam & 0xFFFF));
    bottom = int16_t(uint16_t((lParam >> 16) & 0xFFFF));
}

// ---- the board service key's hand-over ----

// The key never travels on the command line (value 6 is "-") nor in the
// environment: the room starts the host with a standard-input pipe
// (platform::ProcessOptions::standardInput) holding the key's bytes and one
// "\n", and the host reads that one line before the board starts. Both
// sides take a key of 1 to 1024 bytes, none below 0x20; the room refuses any
// other key before it starts a host.
constexpr char kKeyOnStandardInput[] = "-";
constexpr size_t kMaxBoardKeyBytes = 1024;

inline bool IsBoardKeyAcceptable(const std::string& key)
{
    if (key.empty() || key.size() > kMaxBoardKeyBytes)
        return false;
    for (unsigned char c : key)
        if (c < 0x20)
            return false;
    return true;
}

} // namespace slatehost::room
