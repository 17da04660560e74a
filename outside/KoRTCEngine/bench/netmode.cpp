// The benchmark's network mode (as root): the cloud and its SFU in one
// network namespace, a sending kortc_peer in a second and this process's
// engine (the receiver) in a third, each behind a shaped wire onto one bridge
// (vde_switch + wirefilter: 5 ms +- 1 each way, so 40 ms round trip from
// sender to receiver through the cloud). nftables in the namespaces gives
// loss, stalls and the blackout; the wire filter's management socket the
// uplink cap. Each scenario runs through the SFU on a fresh wire, and
// prints its figures beside its target. The sender's camera draws the
// camera-like clip (src/cameraclip.h); PSNR is against it drawn again.

#include "netmode.h"
#include "netparts.h"

#include "engine.h"
#include "testsettings.h"
#include "soundmeasure.h"
#include "pictures.h"
#include "audiofile.h"
#include "sounddevices.h"
#include "soundmarks.h"

#include <testsupport/childprocess.h>
#include <testsupport/netlab.h>
#include <testsupport/temphome.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include "cloudlogin.h"
#include "wire/cloudlocator.h"

namespace kortc::bench {

using namespace net;

int RunNetworkMode(const std::vector<std::string>& arguments)
{
    // --compare PATH: each scenario also with the sender at PATH (another
    // build's kortc_peer), or wholly by PATH (another build's benchmark:
    // its receiver too), --rounds N times each.
    std::vector<std::string> only;
    std::string otherSender;
    int rounds = 3;
    int starts = 20;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--starts" && i + 1 < arguments.size())
            starts = std::max(1, std::atoi(arguments[++i].c_str()));
        else if (arguments[i] == "--compare" && i + 1 < arguments.size())
            otherSender = arguments[++i];
        else if (arguments[i] == "--rounds" && i + 1 < arguments.size())
            rounds = std::max(1, std::atoi(arguments[++i].c_str()));
        else
            only.push_back(arguments[i]);
    }
    // A benchmark by its name; anything else is a sender (kortc_peer).
    const bool otherIsBench = otherSender.substr(otherSender.rfind('/') + 1).find("bench") != std::string::npos;
    if (!otherSender.empty() && ::access(otherSender.c_str(), X_OK) != 0) {
        std::printf("network mode: %s is no program to compare with\n", otherSender.c_str());
        return 1;
    }
    if (::geteuid() != 0) {
        std::printf("network mode skipped: network namespaces need root\n");
        return 0;
    }
    for (const char* tool : {"vde_switch", "wirefilter", "nft", "ip"})
        if (Shell(std::string("command -v ") + tool) != 0) {
            std::printf("network mode skipped: %s is missing (scripts/install-deps.sh installs it)\n", tool);
            return 0;
        }
    km::test::TempDir speechDir;
    const std::vector<int16_t> speech = kortc::test::Speech(
        "A meeting on a real network has to hold when the link gets worse. The sender measures what gets through and "
        "sends no more than that, the receiver plays on after a pause, and lost packets are asked for again. "
        "Seven silver spoons sing softly while the quick brown fox jumps over the lazy dog once more.",
        speechDir.file("speech.wav"));
    if (speech.empty()) {
        std::printf("network mode skipped: espeak-ng is missing\n");
        return 0;
    }
    const int speechSeconds = int(speech.size() / kRate) + 4;

    std::vector<Scenario> scenarios;
    scenarios.push_back({"clean", "40 ms RTT, no loss, 720p30 + sound: p95 <= 150 ms, speech >= 0.85", speechSeconds, nullptr});
    scenarios.push_back({"cap", "uplink capped at 1 Mbit/s after 3 s: sender < 0.9 Mbit/s within 5 s, p95 <= 400 ms, speech >= 0.8, "
                                "no freeze > 1 s",
                         speechSeconds, [](km::test::NetLab& net, std::vector<Clock::time_point>&, std::vector<double>&) {
                             std::this_thread::sleep_for(std::chrono::seconds(3));
                             // The wire filter keeps one order for both ways:
                             // what comes back (the SFU's feedback) waited
                             // behind the uplink's queue, as no access link
                             // does. Its ±1 ms cannot reorder the capped way.
                             net.shape('a', "fifo 0");
                             net.shape('a', "chanbufsize LR62500");
                             net.shape('a', "bandwidth LR125000");
                         }});
    // The same caps with a 200 ms queue (bytes of queue = rate × 0.2 s).
    for (const auto& [name, what, queue, rate] :
         {std::make_tuple("cap1m", "uplink capped at 1 Mbit/s (200 ms queue) after 3 s: no freeze > 0.5 s, p95 <= 250 ms, "
                                   "speech >= 0.8",
                          "chanbufsize LR25000", "bandwidth LR125000"),
          std::make_tuple("cap300k", "uplink capped at 300 kbit/s (200 ms queue) after 3 s: >= 10 pictures/s, no freeze > "
                                     "0.5 s, speech >= 0.8",
                          "chanbufsize LR7500", "bandwidth LR37500")}) {
        const std::string queueRule = queue, rateRule = rate;
        scenarios.push_back({name, what, speechSeconds,
                             [queueRule, rateRule](km::test::NetLab& net, std::vector<Clock::time_point>&,
                                                   std::vector<double>&) {
                                 std::this_thread::sleep_for(std::chrono::seconds(3));
                                 net.shape('a', "fifo 0");
                                 net.shape('a', queueRule);
                                 net.shape('a', rateRule);
                             },
                             5});
    }
    // A home router's cap: a token bucket on the sender's own interface (a
    // burst of the bucket's size passes at once, then the rate), behind
    // which the wire itself is open.
    for (const auto& [name, rate, burst] :
         {std::make_tuple("tbf300k15k", "300kbit", "15000"), std::make_tuple("tbf300k64k", "300kbit", "64000"),
          std::make_tuple("tbf1m15k", "1mbit", "15000"), std::make_tuple("tbf1m64k", "1mbit", "64000")}) {
        const std::string rateRule = rate, burstRule = burst;
        scenarios.push_back({name,
                             std::string("uplink behind a token bucket of ") + rate + ", " + burst +
                                 " bytes, 200 ms queue, after 3 s: no freeze > 0.5 s after the first 2 s, sound "
                                 "within 150 ms of its delay before",
                             speechSeconds,
                             [rateRule, burstRule](km::test::NetLab& net, std::vector<Clock::time_point>&,
                                                   std::vector<double>&) {
                                 std::this_thread::sleep_for(std::chrono::seconds(3));
                                 Shell("ip netns exec " + net.ns('a') +
                                       " sh -c 'for d in $(ls /sys/class/net); do [ \"$d\" = lo ] || tc qdisc replace "
                                       "dev \"$d\" root tbf rate " + rateRule + " burst " + burstRule +
                                       " latency 200ms; done'");
                             },
                             5});
    }
    // On one link of the path alone: on both, the media would lose nearly 10 %.
    scenarios.push_back({"loss", "5 % random loss both ways on the receiver's link: >= 24 of 25 pictures/s (here of 30), "
                                 "PSNR >= 30 dB, speech >= 0.8",
                         speechSeconds, [](km::test::NetLab& net, std::vector<Clock::time_point>&, std::vector<double>&) {
                             Drop(net.ns('b'), 5);
                         }});
    // Random loss where the sender is (a radio link): no queue, only loss.
    scenarios.push_back({"sendloss10", "10 % random loss both ways on the sender's link: >= 25 pictures/s at no less "
                                       "than 640x360",
                         speechSeconds, [](km::test::NetLab& net, std::vector<Clock::time_point>&, std::vector<double>&) {
                             Drop(net.ns('a'), 10);
                         }});
    // Both links of the path would lose nearly this much under the 5 % above;
    // here the receiver's alone, and from before the subscription, so that
    // the first picture too comes through the loss.
    {
        Scenario lossy{"loss10", "10 % random loss both ways on the receiver's link from the start: >= 25 of 30 "
                                 "pictures/s, PSNR >= 30 dB, first picture within 2 s",
                       speechSeconds, nullptr};
        lossy.lossFromStart = 10;
        scenarios.push_back(lossy);
    }
    scenarios.push_back({"stalls", "300 ms stall of the receiver's link every 2 s (4), then one of 3 s: sound back within 1 s",
                         std::max(20, speechSeconds), [](km::test::NetLab& net, std::vector<Clock::time_point>& ended, std::vector<double>& lengths) {
                             for (int i = 0; i < 4; ++i) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(1700));
                                 Stall(net, 'b', 0.3, ended, lengths);
                             }
                             std::this_thread::sleep_for(std::chrono::seconds(2));
                             Stall(net, 'b', 3.0, ended, lengths);
                         }});
    scenarios.push_back({"blackout", "3 s blackout of the media path (both ends, UDP): back within 5 s, events raised", std::max(16, speechSeconds),
                         [](km::test::NetLab& net, std::vector<Clock::time_point>& ended, std::vector<double>& lengths) {
                             std::this_thread::sleep_for(std::chrono::seconds(3));
                             Drop(net.ns('a'), 100);
                             Drop(net.ns('b'), 100);
                             std::this_thread::sleep_for(std::chrono::seconds(3));
                             Drop(net.ns('a'), 0);
                             Drop(net.ns('b'), 0);
                             ended.push_back(Clock::now());
                             lengths.push_back(3);
                         }});

    scenarios.push_back({"climb", "uplink at 300 kbit/s (200 ms queue) for 20 s after 3 s, then 3 Mbit/s: 720p at 30 a "
                                  "second within 8 s of the lift",
                         48, [](km::test::NetLab& net, std::vector<Clock::time_point>& ended, std::vector<double>& lengths) {
                             std::this_thread::sleep_for(std::chrono::seconds(3));
                             net.shape('a', "fifo 0");
                             net.shape('a', "bandwidth LR37500");
                             net.shape('a', "chanbufsize LR7500");
                             std::this_thread::sleep_for(std::chrono::seconds(20));
                             net.shape('a', "chanbufsize LR75000");
                             net.shape('a', "bandwidth LR375000");
                             ended.push_back(Clock::now());
                             lengths.push_back(20);
                         }});
    scenarios.push_back({"blackouts", "blackouts of 3, 10 and 30 s of the media path (both ends, UDP), 8 s apart: pictures "
                                      "back within 2 s of each end, the sender's busiest second after it <= 1.3x its rate",
                         74, [](km::test::NetLab& net, std::vector<Clock::time_point>& ended, std::vector<double>& lengths) {
                             std::this_thread::sleep_for(std::chrono::seconds(3));
                             for (int seconds : {3, 10, 30}) {
                                 Drop(net.ns('a'), 100);
                                 Drop(net.ns('b'), 100);
                                 std::this_thread::sleep_for(std::chrono::seconds(seconds));
                                 Drop(net.ns('a'), 0);
                                 Drop(net.ns('b'), 0);
                                 ended.push_back(Clock::now());
                                 lengths.push_back(seconds);
                                 std::this_thread::sleep_for(std::chrono::seconds(8));
                             }
                         }});

    scenarios.push_back({"six", "6 participants at 640x360 (this one and five kortc_peer, each watching one other, all "
                                "hearing all): CPU per client and of the SFU",
                         12, nullptr});

    // Not run unless named: twenty meetings take some minutes.
    scenarios.push_back({"starts", "clean 40 ms link, a meeting started afresh each time (--starts N, 20 unless given): "
                                   "pictures within 80 ms of their sound in every start",
                         12, nullptr});

    std::printf("network mode: sender and receiver in namespaces of their own, the cloud and its SFU in a third; each wire "
                "5 +- 1 ms each way (40 ms round trip end to end); 1280x720 at 30 pictures a second and sound; CPU in %% of one core\n"
                "the sender's camera draws the camera-like clip (a panned, detailed scene, things moving, sensor noise); PSNR "
                "is against it drawn again, every fifth picture, its number's and capture time's stamps left out; "
                "capture->render is read from the capture time stamped into each picture at the sender\n"
                "every scenario through the SFU (the media's one road: no relay column)\n");
    for (const Scenario& sc : scenarios) {
        if (!only.empty() && std::find(only.begin(), only.end(), sc.name) == only.end())
            continue;
        std::printf("%s — %s\n", sc.name.c_str(), sc.target.c_str());
        std::fflush(stdout);
        if (sc.name == "starts") {
            if (std::find(only.begin(), only.end(), sc.name) == only.end())
                continue;
            Starts(sc, starts, speech);
            continue;
        }
        const bool six = sc.name == "six";
        if (!otherSender.empty() && !six) {
            Compare(sc, otherSender, otherIsBench, rounds, speech);
            continue;
        }
        const Result r = six ? RunOne(sc, 108, 640, 360, speech, 4) : RunOne(sc, 112, 1280, 720, speech);
        Print(r, "SFU");
        std::fflush(stdout);
    }
    return 0;
}

} // namespace kortc::bench
