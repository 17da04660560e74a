#pragma once
// Small readings of the SFU's address and of an SDP that the links and the
// road make alike.

#include <sstream>
#include <string>
#include <vector>

namespace kortc::janus {

// The host of a "ws://host:port/" address, without an IPv6 literal's brackets.
inline std::string HostOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    std::string rest = url.substr(scheme == std::string::npos ? 0 : scheme + 3);
    rest = rest.substr(0, rest.find('/'));
    if (!rest.empty() && rest.front() == '[')
        return rest.substr(1, rest.find(']') - 1);
    return rest.substr(0, rest.find(':'));
}

// The mids of an SDP's media lines, in order.
inline std::vector<std::string> Mids(const std::string& sdp)
{
    std::vector<std::string> mids;
    std::istringstream in(sdp);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("a=mid:", 0) == 0)
            mids.push_back(line.substr(6));
    }
    return mids;
}

} // namespace kortc::janus
