#include "KoRTCWebRtc/dtlsflight.h"

namespace kortc::webrtc {

namespace {
constexpr size_t kRecordHeader = 13; // type, version, epoch, sequence (48 bits), length
constexpr uint8_t kChangeCipherSpec = 20, kHandshake = 22;
} // namespace

bool SentTwice(const uint8_t* data, size_t size)
{
    if (!data || size < kRecordHeader)
        return false;
    if (data[0] != kChangeCipherSpec && data[0] != kHandshake)
        return false;
    if (data[1] != 0xfe) // DTLS 1.0 and 1.2 (TLS sets 0x03 here)
        return false;
    const size_t length = (size_t(data[11]) << 8) | data[12];
    return length > 0 && length <= size - kRecordHeader;
}

} // namespace kortc::webrtc
