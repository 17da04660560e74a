#pragma once
// What the road's test programs share: the network of their own (as root),
// taken by a test environment before any thread starts, so the cloud and its
// SFU started later share it; and the parts of an SFU address a relay needs.

#include "ownnetwork.h"

#include <KoRTCWebRtc/peerlink.h>

#include <Poco/Exception.h>
#include <Poco/URI.h>
#include <gtest/gtest.h>

#include <string>

namespace kortc::road::test {

// True once the program is in a network of its own; false when not root.
inline bool g_ownNetwork = false;

class OwnNetwork final : public ::testing::Environment {
public:
    void SetUp() override { g_ownNetwork = kortc::test::TakeOwnNetwork(); }
};
inline ::testing::Environment* const g_ownNetworkEnvironment = ::testing::AddGlobalTestEnvironment(new OwnNetwork);

// Why a test of a UDP outage cannot run here ("" where it can): the links
// need their GStreamer elements, the outage's filter a network of its own.
inline std::string WhyNoOutage()
{
    const auto missing = kortc::webrtc::PeerLink::MissingElements();
    if (!missing.empty())
        return "GStreamer lacks " + std::string(missing.front());
    if (!g_ownNetwork)
        return "needs root for a network namespace of its own (the outage's filter)";
    return {};
}

// The URI of `url`; empty when it does not parse.
inline Poco::URI UriOf(const std::string& url)
{
    try {
        return Poco::URI(url);
    } catch (const Poco::Exception&) {
        return Poco::URI();
    }
}

} // namespace kortc::road::test
