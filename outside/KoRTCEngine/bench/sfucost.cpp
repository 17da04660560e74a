// The SFU's cost of a meeting of three over loopback: three kortc_peer
// members, each sending its camera (640x360, 15 a second) and microphone
// and watching the next one, through a cloud of this run's own; the SFU's
// CPU over the measured seconds, in % of one core. Given another build's
// kortc_peer, its members run the same meeting first and the ratio is printed.

#include "sfucost.h"
#include "netparts.h"

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include <wire/cloudlocator.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kortc::bench {

namespace {

// The cloud's own pid, from its health answer.
pid_t CloudPid(int port)
{
    try {
        Poco::Net::HTTPClientSession session("127.0.0.1", Poco::UInt16(port));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/_health");
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& body = session.receiveResponse(response);
        const std::string text((std::istreambuf_iterator<char>(body)), std::istreambuf_iterator<char>());
        const auto at = text.find("\"pid\"");
        if (at == std::string::npos)
            return -1;
        const auto colon = text.find(':', at);
        return colon == std::string::npos ? -1 : pid_t(std::atoi(text.c_str() + colon + 1));
    } catch (...) {
        return -1;
    }
}

// One meeting of three with the members at `peer`: the SFU's % of a core, -1 when it could not run.
double Meeting(const std::string& peer, int seconds, const std::string& tag, const std::string& mode)
{
    std::string error;
    const int port = localcloud::EnsureRunning(&error);
    if (port <= 0) {
        std::printf("  the cloud did not start: %s\n", error.c_str());
        return -1;
    }
    km::test::TempDir dir;
    const std::string table = dir.file("devices.json");
    km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"cam","picture":"clip"}],"mics":[{"name":"Mic","id":"m"}]})");
    const std::string room = "sfucost-" + std::to_string(::getpid()) + "-" + tag;
    std::vector<std::unique_ptr<km::test::ChildProcess>> members;
    for (int i = 1; i <= 3; ++i) {
        km::test::ChildProcess::Options o;
        o.environment = {{"KORTC_DEVICE_TABLE", table}, {"KORTC_PEER_WATCH", "u" + std::to_string(i % 3 + 1)},
                         {"KORTC_PEER_LEAVE_ON_INPUT", "1"}};
        o.pipeInput = true;
        o.errorFile = dir.file("member" + std::to_string(i) + ".log");
        members.push_back(std::make_unique<km::test::ChildProcess>(
            peer, std::vector<std::string>{room, "u" + std::to_string(i), "0", mode, "108", "15"}, o));
        std::string line;
        if (!members.back()->readLine(line, 30000) || line != "ready") {
            std::printf("  member %d did not start (%s)\n", i, line.c_str());
            return -1;
        }
    }
    const pid_t cloud = CloudPid(port);
    const pid_t janus = cloud > 0 ? net::ChildNamed(cloud, "janus") : -1;
    if (janus <= 0) {
        std::printf("  the SFU's process was not found (cloud %d)\n", int(cloud));
        return -1;
    }
    // The subscriptions are made and the rates have settled.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    const double before = net::ProcessCpuSeconds(janus);
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double after = net::ProcessCpuSeconds(janus);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    for (auto& m : members)
        m->closeInput();
    for (auto& m : members)
        m->wait(20000);
    return 100.0 * (after - before) / wall;
}

} // namespace

int RunSfuCost(const std::vector<std::string>& arguments, const std::string& ownPeer)
{
    std::string other;
    int seconds = 30, rounds = 1;
    std::string mode = "av"; // the members' kortc_peer mode
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--compare" && i + 1 < arguments.size())
            other = arguments[++i];
        else if (arguments[i] == "--seconds" && i + 1 < arguments.size())
            seconds = std::max(5, std::atoi(arguments[++i].c_str()));
        else if (arguments[i] == "--mode" && i + 1 < arguments.size())
            mode = arguments[++i];
        else if (arguments[i] == "--rounds" && i + 1 < arguments.size())
            rounds = std::max(1, std::atoi(arguments[++i].c_str()));
    }
    if (!other.empty() && ::access(other.c_str(), X_OK) != 0) {
        std::printf("SFU cost: %s is no program to compare with\n", other.c_str());
        return 1;
    }
    km::test::TempHome home; // a cloud and SFU of this run's own
    std::printf("SFU cost: a meeting of three over loopback (each member 640x360 at 15 a second and sound, watching "
                "one other), the SFU's CPU over %d s in %% of one core\n", seconds);
    for (int r = 0; r < rounds; ++r) {
        double was = -1;
        if (!other.empty()) {
            was = Meeting(other, seconds, "other" + std::to_string(r), mode);
            std::printf("  %s: %.2f %%\n", other.c_str(), was);
        }
        const double now = Meeting(ownPeer, seconds, "own" + std::to_string(r), mode);
        std::printf("  this build: %.2f %%", now);
        if (was > 0 && now >= 0)
            std::printf(" (%.2f of the other's)", now / was);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}

} // namespace kortc::bench
