#pragma once
// Upload bodies: a JSON object of a few small fields around one long Base64
// text (a packed log, an object's part). The text is decoded into a file of
// the store as its bytes arrive and is never held whole nor given to the
// JSON parser; only the small fields are parsed. The file is moved into
// place when whole; a cut, refused or failed upload leaves nothing.

#include <json/json.h>

#include <cstddef>
#include <functional>
#include <istream>
#include <string>

namespace localcloud::files {

// A file being received: "<store>/incoming/<random>", removed with this
// object unless it was moved into place.
class Incoming final {
public:
    explicit Incoming(const std::string& storeFolder);
    ~Incoming();
    Incoming(const Incoming&) = delete;
    Incoming& operator=(const Incoming&) = delete;

    bool ok() const { return m_fd >= 0; }
    // False when the bytes could not all be written (a full disk).
    bool append(const char* data, size_t size);
    long long size() const { return m_size; }
    // The file whole on disk; false when it could not be (a full disk).
    bool finish();
    // Moves the finished file to `target` (in the store's file system).
    bool placeAt(const std::string& target);
    // Appends the finished file to `target`; a failure leaves `target` as
    // it was (cut back to its old size).
    bool appendTo(const std::string& target);

private:
    std::string m_path;
    int m_fd = -1;
    long long m_size = 0;
    bool m_placed = false;
};

// Removes what uploads left unfinished in the store (at start, with the
// folder's lock held).
void ClearIncoming(const std::string& storeFolder);

enum class UploadRead {
    Whole,
    TooLarge,    // the body passed `limit`, or the fields their cap
    NotJson,     // not one JSON object, or its fields do not parse
    BadContent,  // the streamed member is no Base64 text
    Short,       // the connection ended (or its deadline cut it) first
    Busy,        // `hold` found no room for what arrived
    StoreFailed, // the decoded bytes could not be written
};

struct UploadLimits {
    size_t body = 0;            // the body's bytes, as its row admits
    size_t fields = 16u << 10;  // the text of the other members
    size_t elements = 64;       // the values those may hold once parsed
};

// Reads an upload body from `in` (at most `limits.body` bytes; `announced`
// when its length was announced, else -1): member `member` (a Base64 text)
// decoded into `file`, the other members parsed into `fields` (an object).
// `hold(text, stored)` is asked, as bytes arrive, for the memory the small
// fields take and the bytes the file holds; false refuses the body (Busy).
UploadRead ReadUpload(std::istream& in, long long announced, const std::string& member, const UploadLimits& limits,
                      Incoming& file, Json::Value& fields, const std::function<bool(size_t, size_t)>& hold);

} // namespace localcloud::files
