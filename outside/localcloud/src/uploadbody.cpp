/*
 * Decodes the one long Base64 member of a JSON upload into a temporary file while gathering the
 * other members as a small JSON text. ReadUpload runs a state machine over the characters of a
 * chunk, its drain step passes the streamed part through OpenSSL into the Incoming, and the
 * caller's hold is asked before the next chunk is read. After the last chunk it flushes the
 * decoder, calls finish() and parses the small text. placeAt and appendTo refuse a file that is
 * still open, so they come after finish(). Unless placeAt succeeded, the Incoming's destructor
 * unlinks the temporary file.
 */
#include "uploadbody.h"

#include "cloudserver.h"

#include "wire/jsonread.h"

#include <openssl/evp.h>

#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace localcloud::files {

namespace {

// The size of one read, which also bounds the Base64 text decoded at once. Buffers of this size
// lie on the stack in appendTo and ReadUpload, so raising it costs stack in both.
constexpr size_t kChunk = 64u << 10;
// Counted in raw bytes with escapes as written: a key of 256 bytes passes, the 257th byte refuses
// the body.
constexpr size_t kMaxKey = 256;
// Brackets open at once within one member: the eighth passes, the ninth is refused as it arrives,
// before the parser sees the text.
constexpr int kMaxFieldDepth = 8;

// write() may take only part of the data, so this goes on from where it stopped and retries after
// a signal. A return of 0 counts as failure, which keeps the loop from spinning; a size of 0
// succeeds without a call.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Frees the decoder on each of ReadUpload's many returns. The allocation can fail, so ctx is
// checked before use.
struct DecodeContext {
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    ~DecodeContext() { EVP_ENCODE_CTX_free(ctx); }
};

} // namespace

Incoming::Incoming(const std::string& storeFolder)
{
    // The result of mkdir is not looked at, since the folder usually exists already; a real
    // failure shows when open fails and ok() turns false.
    const std::string folder = storeFolder + "/incoming";
    ::mkdir(folder.c_str(), 0700);
    m_path = folder + "/" + CloudServer::randomHex(16) + ".part";
    // O_EXCL makes the name new to this object, so the destructor never unlinks a file that
    // another upload created under it.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

Incoming::~Incoming()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_placed && !m_path.empty())
        ::unlink(m_path.c_str());
}

bool Incoming::append(const char* data, size_t size)
{
    if (m_fd < 0 || !writeAll(m_fd, data, size))
        return false;
    // Counted only after the whole piece is written, so size() does not include a piece that
    // failed halfway.
    m_size += static_cast<long long>(size);
    return true;
}

bool Incoming::finish()
{
    // A full disk may show only when the data reaches it.
    if (m_fd < 0 || ::fdatasync(m_fd) != 0)
        return false;
    const bool closed = ::close(m_fd) == 0;
    // Cleared even when close fails, so the destructor cannot close the number again after it was
    // given to another file. It also makes ok() false from here on, after a success too.
    m_fd = -1;
    return closed;
}

bool Incoming::placeAt(const std::string& target)
{
    // rename replaces an existing target in one step, so a reader sees the old file or the new one
    // and never a part.
    if (m_fd >= 0 || m_placed || ::rename(m_path.c_str(), target.c_str()) != 0)
        return false;
    // From now on the destructor must leave the path alone. appendTo does not set this, because
    // its source is only copied and should still be removed.
    m_placed = true;
    return true;
}

bool Incoming::appendTo(const std::string& target)
{
    if (m_fd >= 0 || m_placed)
        return false;
    const int in = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st {};
    // The old size is kept in st for the cut back below, and writing starts there. With a target
    // of 100 bytes and a failure after 30 more, the file is cut to 100 again.
    if (out < 0 || ::fstat(out, &st) != 0 || ::lseek(out, st.st_size, SEEK_SET) < 0) {
        ::close(in);
        if (out >= 0)
            ::close(out);
        return false;
    }
    bool ok = true;
    char buffer[kChunk];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!writeAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    // Synced before success is reported, because a full disk may show only here; a failure at this
    // point still leads to the cut back.
    ok = ok && ::fdatasync(out) == 0;
    if (!ok && ::ftruncate(out, st.st_size) != 0)
        std::fprintf(stderr, "localcloud: could not cut %s back after a failed write\n", target.c_str());
    ::close(in);
    ok = ::close(out) == 0 && ok;
    return ok;
}

void ClearIncoming(const std::string& storeFolder)
{
    const std::string folder = storeFolder + "/incoming";
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return;
    // Entries are unlinked whatever their name, so this must not run while an upload is being
    // received. A missing folder means there is nothing to clear.
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(d);
}

UploadRead ReadUpload(std::istream& in, long long announced, const std::string& member, const UploadLimits& limits,
                      Incoming& file, Json::Value& fields, const std::function<bool(size_t, size_t)>& hold)
{
    enum class At { Start, KeyOrEnd, Key, Colon, Value, Scalar, Nested, Streamed, StreamEscape, AfterValue, Done };
    if (!file.ok())
        return UploadRead::StoreFailed;
    DecodeContext decode;
    if (!decode.ctx)
        return UploadRead::StoreFailed;
    EVP_DecodeInit(decode.ctx);
    // Grows to something like {"a":1,"b":[2], with a comma after each finished member; the last
    // comma becomes the closing brace at the end. The streamed member adds nothing to it.
    std::string text = "{"; // the other members, as they came
    std::string key;
    // Tells the {} of an empty object, which is allowed, from a comma with no member after it, as
    // in {"a":1,}, which is refused.
    bool afterComma = false;
    bool streamSeen = false;
    bool streamEnded = false; // its padding came: nothing may follow
    bool inString = false;
    bool escaped = false;
    int depth = 0;
    At at = At::Start;
    std::string base64;
    base64.reserve(kChunk);
    // Base64 turns 4 characters into 3 bytes, so a chunk's output is smaller than the chunk; the
    // extra 64 leave room for characters the decoder kept from the call before.
    std::unique_ptr<unsigned char[]> decoded(new unsigned char[kChunk + 64]);
    size_t total = 0;
    char chunk[kChunk];

    // Decodes what the streamed text gave so far into the file.
    auto drain = [&]() -> UploadRead {
        if (base64.empty())
            return UploadRead::Whole;
        size_t spaces = 0;
        for (char c : base64)
            spaces += isSpace(c) ? 1 : 0;
        // Spaces may follow the padding, but more Base64 text may not. The decoder reports the end
        // with 0, and this check applies that to the chunks that come later.
        if (streamEnded && spaces != base64.size())
            return UploadRead::BadContent;
        int outLength = 0;
        const int r = EVP_DecodeUpdate(decode.ctx, decoded.get(), &outLength,
                                       reinterpret_cast<const unsigned char*>(base64.data()),
                                       static_cast<int>(base64.size()));
        base64.clear();
        if (r < 0)
            return UploadRead::BadContent;
        if (r == 0)
            streamEnded = true;
        if (outLength > 0 && !file.append(reinterpret_cast<const char*>(decoded.get()), static_cast<size_t>(outLength)))
            return UploadRead::StoreFailed;
        return UploadRead::Whole;
    };
    auto endMember = [&] {
        text += ',';
        at = At::AfterValue;
    };

    while (in) {
        in.read(chunk, sizeof chunk);
        // The last read is usually short and sets the stream's fail state, yet its bytes count;
        // they are handled here before the loop condition ends the reading.
        const auto n = static_cast<size_t>(in.gcount());
        if (n == 0)
            break;
        total += n;
        if (total > limits.body)
            return UploadRead::TooLarge;
        for (size_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            switch (at) {
            case At::Start:
                if (c == '{')
                    at = At::KeyOrEnd;
                else if (!isSpace(c))
                    return UploadRead::NotJson;
                break;
            case At::KeyOrEnd:
                if (c == '"') {
                    key.clear();
                    escaped = false;
                    afterComma = false;
                    at = At::Key;
                } else if (c == '}' && !afterComma) {
                    at = At::Done;
                } else if (!isSpace(c)) {
                    return UploadRead::NotJson;
                }
                break;
            case At::Key:
                if (c == '"' && !escaped) {
                    at = At::Colon;
                } else {
                    // A backslash escapes the next character only if it is not escaped itself, so
                    // in a\\" the quote ends the key. The key keeps its escapes, to go into text
                    // unchanged for the parser to resolve.
                    escaped = !escaped && c == '\\';
                    key += c;
                    if (key.size() > kMaxKey)
                        return UploadRead::NotJson;
                }
                break;
            case At::Colon:
                if (c == ':') {
                    at = At::Value;
                } else if (!isSpace(c)) {
                    return UploadRead::NotJson;
                }
                break;
            case At::Value:
                if (isSpace(c))
                    break;
                if (key == member) {
                    // A second copy of the member is refused, as its bytes would be decoded onto
                    // the end of the first.
                    if (streamSeen || c != '"')
                        return UploadRead::BadContent;
                    streamSeen = true;
                    at = At::Streamed;
                    break;
                }
                text += '"';
                text += key;
                text += "\":";
                text += c;
                inString = c == '"';
                escaped = false;
                depth = (c == '{' || c == '[') ? 1 : 0;
                // A string also goes through Nested, with depth 0, and ends at its closing quote;
                // an array or object ends when depth is back to 0.
                at = (inString || depth > 0) ? At::Nested : At::Scalar;
                break;
            case At::Scalar:
                // A number, true, false or null: it ends at what follows it.
                if (c == ',' || c == '}' || isSpace(c)) {
                    endMember();
                    if (c == ',') {
                        afterComma = true;
                        at = At::KeyOrEnd;
                    } else if (c == '}') {
                        at = At::Done;
                    }
                } else {
                    text += c;
                }
                break;
            case At::Nested:
                // Only strings and depth are tracked, to find where the member ends. Whether the
                // brackets match in kind, as in [1}, is left to the parser.
                text += c;
                if (inString) {
                    if (escaped)
                        escaped = false;
                    else if (c == '\\')
                        escaped = true;
                    else if (c == '"')
                        inString = false;
                } else if (c == '"') {
                    inString = true;
                } else if (c == '{' || c == '[') {
                    if (++depth > kMaxFieldDepth)
                        return UploadRead::NotJson;
                } else if (c == '}' || c == ']') {
                    --depth;
                }
                if (!inString && depth == 0)
                    endMember();
                break;
            case At::Streamed: {
                // The long text: its run up to the next quote or escape at once.
                size_t end = i;
                while (end < n && chunk[end] != '"' && chunk[end] != '\\' &&
                       static_cast<unsigned char>(chunk[end]) >= 0x20)
                    ++end;
                base64.append(chunk + i, end - i);
                i = end;
                if (i == n)
                    break;
                if (chunk[i] == '"')
                    at = At::AfterValue;
                else if (chunk[i] == '\\')
                    at = At::StreamEscape;
                else
                    return UploadRead::NotJson; // a raw control character
                break;
            }
            case At::StreamEscape:
                // Writers may escape '/', or break the text into lines.
                if (c == '/')
                    base64 += '/';
                else if (c != 'n' && c != 'r' && c != 't')
                    return UploadRead::BadContent;
                // An escaped line break or tab is dropped, so QUJD\nREVG is decoded as QUJDREVG.
                // The escape is a state of its own because its two characters may fall into
                // different chunks.
                at = At::Streamed;
                break;
            case At::AfterValue:
                if (c == ',') {
                    afterComma = true;
                    at = At::KeyOrEnd;
                } else if (c == '}') {
                    at = At::Done;
                } else if (!isSpace(c)) {
                    return UploadRead::NotJson;
                }
                break;
            case At::Done:
                if (!isSpace(c))
                    return UploadRead::NotJson;
                break;
            }
        }
        // Checked once for each chunk, so text may pass its limit by about a chunk before the body
        // is refused.
        if (text.size() > limits.fields)
            return UploadRead::TooLarge;
        if (const UploadRead r = drain(); r != UploadRead::Whole)
            return r;
        if (!hold(text.size(), static_cast<size_t>(file.size())))
            return UploadRead::Busy;
    }
    // Asked before the state is judged, so a cut connection is told as Short and not as NotJson:
    // 700 bytes of an announced 1000 end here. Without an announced length only a stream error
    // counts.
    if (in.bad() || (announced > 0 && total < static_cast<size_t>(announced)))
        return UploadRead::Short;
    if (at == At::Scalar) // a body that ends in a bare number is no object
        return UploadRead::NotJson;
    if (at != At::Done)
        return UploadRead::NotJson;
    int outLength = 0;
    // Fails when the characters left over form no whole group of 4.
    if (EVP_DecodeFinal(decode.ctx, decoded.get(), &outLength) < 0)
        return UploadRead::BadContent;
    if (outLength > 0 && !file.append(reinterpret_cast<const char*>(decoded.get()), static_cast<size_t>(outLength)))
        return UploadRead::StoreFailed;
    if (!file.finish())
        return UploadRead::StoreFailed;
    if (text.back() == ',')
        text.back() = '}';
    else
        text += '}';
    fields = Json::Value(Json::objectValue);
    if (!jsonread::Parse(text, fields, limits.fields + 2, kMaxFieldDepth, limits.elements) || !fields.isObject())
        return UploadRead::NotJson;
    return UploadRead::Whole;
}

} // namespace localcloud::files
