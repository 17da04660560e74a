// libFuzzer entry for the cloud's HTTP front as a client reaches it: the
// first byte picks how the rest goes out on a loopback connection to a cloud
// in this process: as the raw request itself (request line, headers,
// framing), or as the body of a POST to one of the routes, sent whole with
// its length or as raw chunked framing. Each input ends with the cloud's
// answer read to its end; an answer must begin with a status line.
#include "cloudserver.h"
#include "loopback.h"

#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const char* const kRoutes[] = {
    "/translate",           "/meeting/getMeetingInfo", "/meeting/addAppointment", "/meeting/getShortUrl",
    "/account/signin",      "/account/authCode",       "/account/qrCreate",       "/v1/account/guest",
    "/v1/oss/put",          "/v1/conference/room/r1/v2/replay/upload",            "/_health",
    "/files/x",             "/_script/reset",          "/s/abc",                  "/nope",
};
constexpr size_t kRouteCount = sizeof(kRoutes) / sizeof(*kRoutes);

localcloud::CloudServer& Cloud()
{
    static localcloud::CloudServer* cloud = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "km-frontfuzz-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        auto* c = new localcloud::CloudServer(folder);
        std::string error;
        if (!c->start(&error))
            std::abort();
        return c;
    }();
    return *cloud;
}

// The answer until the cloud ends the connection (or stays silent for `ms`).
std::string Answer(int fd, int ms)
{
    std::string out;
    char buf[8192];
    for (;;) {
        const ssize_t n = fuzzloop::Receive(fd, buf, sizeof buf, ms);
        if (n <= 0)
            return out;
        if (out.size() < 4096)
            out.append(buf, size_t(n));
    }
}

// A status line's code: three digits after the first space. (The version
// before it is the request's own text, as Poco answers.)
bool HasStatus(const std::string& answer)
{
    if (answer.rfind("HTTP/1.", 0) != 0)
        return false;
    const size_t space = answer.find(' ');
    if (space == std::string::npos || space + 4 >= answer.size() || answer.find("\r\n") < space)
        return false;
    const char* code = answer.data() + space + 1;
    const bool digits = code[0] >= '1' && code[0] <= '5' && std::isdigit(static_cast<unsigned char>(code[1])) &&
                        std::isdigit(static_cast<unsigned char>(code[2]));
    return digits && (code[3] == ' ' || code[3] == '\r');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > KM_FUZZ_MAX_LEN)
        return 0;
    localcloud::CloudServer& cloud = Cloud();
    const uint8_t how = data[0] % 3;
    const std::string route = kRoutes[data[1] % kRouteCount];
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string request;
    switch (how) {
    case 0:
        request = rest;
        break;
    case 1:
        request = "POST " + route + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(rest.size()) + "\r\n\r\n" + rest;
        break;
    default:
        request = "POST " + route +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                  rest;
        break;
    }
    const int fd = fuzzloop::ConnectLoopback(cloud.port());
    if (fuzzloop::SendAll(fd, request)) {
        ::shutdown(fd, SHUT_WR);
        // The cloud answers and closes once the request has ended; one that
        // neither answers nor closes within the fuzzer's time-out is a hang.
        const std::string answer = Answer(fd, 60000);
        if (!answer.empty() && !HasStatus(answer)) {
            std::fprintf(stderr, "not an HTTP answer: %s\n", answer.substr(0, 200).c_str());
            std::abort();
        }
    }
    ::close(fd);
    return 0;
}
