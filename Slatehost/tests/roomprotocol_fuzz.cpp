// libFuzzer entry for the WM_COPYDATA records between the meeting room and
// the whiteboard host: the first byte is the record type (and direction), the
// rest its bytes. What a decoder accepts encodes back to the same bytes
// (a continue signal: up to its code's terminator), and decoding stays
// inside the record.
#include "Slatehost/roomprotocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace slatehost::room;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t which = data[0];
    // A copy of exactly the record's size, so a read past it is caught.
    const std::vector<uint8_t> record(data + 1, data + size);
    const void* p = record.empty() ? nullptr : record.data();
    const size_t n = record.size();
    switch (which % 7) {
    case 0:
        if (const auto sig = DecodeContinueSignal(p, n)) {
            if (sig->roomCode.size() >= kRoomCodeField || sig->roomCode.find('\0') != std::string::npos)
                std::abort();
            const std::vector<uint8_t> again = EncodeContinueSignal(sig->roomCode, sig->rect);
            if (again.size() != n || std::memcmp(again.data(), p, sig->roomCode.size()) != 0 ||
                std::memcmp(again.data() + kRoomCodeField, record.data() + kRoomCodeField, n - kRoomCodeField) != 0)
                std::abort();
            (void)IsShareRectValid(sig->rect);
        }
        break;
    case 1:
        if (const auto rect = DecodeMoveRecord(p, n)) {
            if (EncodeMoveRecord(*rect) != record)
                std::abort();
            (void)IsShareRectValid(*rect);
        }
        break;
    case 2: {
        const std::string nick = DecodeNickname(p, n);
        if (nick.size() > n || nick.find('\0') != std::string::npos)
            std::abort();
        break;
    }
    case 3: {
        const std::u16string text = DecodeToastText(p, n);
        if (text.size() != n / 2)
            std::abort();
        const std::vector<uint8_t> again = EncodeToastText(text);
        if (again.size() != n / 2 * 2 ||
            (!again.empty() && std::memcmp(again.data(), record.data(), again.size()) != 0))
            std::abort();
        break;
    }
    case 4:
        if (const auto req = DecodeSnapshotRequest(p, n)) {
            const auto again = EncodeSnapshotRequest(*req);
            if (!again || again->size() != n)
                std::abort();
            const auto twice = DecodeSnapshotRequest(again->data(), again->size());
            if (!twice || twice->path != req->path || twice->windows != req->windows ||
                twice->option != req->option || twice->displayIndex != req->displayIndex)
                std::abort();
        }
        break;
    case 5: {
        int64_t lParam = 0;
        if (n > 0)
            std::memcpy(&lParam, record.data(), std::min(n, sizeof lParam));
        int left = 0, bottom = 0;
        UnpackMoveFloat(lParam, left, bottom);
        if (PackMoveFloat(left, bottom) != (lParam & 0xFFFFFFFF))
            std::abort();
        break;
    }
    default: {
        const std::string key(record.begin(), record.end());
        (void)IsBoardKeyAcceptable(key);
        break;
    }
    }
    return 0;
}
