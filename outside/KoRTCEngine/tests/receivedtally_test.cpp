/*
 * Feeds arrivals and drawn pictures into a tally of received media and checks the figures it hands
 * out per member and period. A member is admitted first, then counted, and TakePeriod returns the
 * counts since the last take and begins again from zero while the member stays admitted. Forget
 * and Clear end the membership itself. The last case does the same with several threads counting
 * during the takes.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "receivedtally.h"

namespace {

using kortc::ReceivedTally;
using Part = ReceivedTally::Part;

TEST(ReceivedTallyTest, EachPartLandsInItsOwnFigureAndAPeriodStartsFromNothing)
{
    ReceivedTally tally;
    tally.Admit("ann");
    tally.Admit("bob");
    tally.Arrived("ann", Part::Sound, 100, 0);
    tally.Arrived("ann", Part::Sound, 100, 2);
    tally.Arrived("ann", Part::Camera, 1000, 1);
    tally.Arrived("bob", Part::Share, 5000, 0);
    tally.Drawn("ann", Part::Camera, 640, 360);
    tally.Drawn("ann", Part::Camera, 320, 180);
    tally.Drawn("bob", Part::Share, 1920, 1080);

    // Returned by value, so the checks below work on a snapshot that later arrivals do not touch.
    std::map<std::string, ReceivedTally::Counts> p = tally.TakePeriod();
    ASSERT_EQ(p.size(), 2u);
    const ReceivedTally::Counts& ann = p["ann"];
    EXPECT_EQ(ann.soundBytes, 200u);
    EXPECT_EQ(ann.cameraBytes, 1000u);
    EXPECT_EQ(ann.shareBytes, 0u);
    EXPECT_EQ(ann.packets, 3u);
    // The fourth argument of Arrived adds up over the parts: 0 and 2 with the sound and 1 with the
    // camera make 3, beside 3 packets.
    EXPECT_EQ(ann.lost, 3u);
    EXPECT_EQ(ann.cameraDrawn, 2u);
    EXPECT_EQ(ann.shareDrawn, 0u);
    // The last picture's size, not the first's.
    EXPECT_EQ(ann.shownWidth, 320);
    EXPECT_EQ(ann.shownHeight, 180);
    const ReceivedTally::Counts& bob = p["bob"];
    EXPECT_EQ(bob.shareBytes, 5000u);
    EXPECT_EQ(bob.cameraBytes, 0u);
    EXPECT_EQ(bob.shareDrawn, 1u);
    EXPECT_EQ(bob.cameraDrawn, 0u);
    // A share's picture says nothing of the camera's size.
    EXPECT_EQ(bob.shownWidth, 0);

    tally.Arrived("ann", Part::Camera, 10, 0);
    // Replaces the map's contents, which ends the references ann and bob taken above; from here
    // members are looked up anew.
    p = tally.TakePeriod();
    EXPECT_EQ(p["ann"].cameraBytes, 10u);
    EXPECT_EQ(p["ann"].soundBytes, 0u);
    EXPECT_EQ(p["ann"].cameraDrawn, 0u);
    EXPECT_EQ(p["bob"].shareBytes, 0u);
}

TEST(ReceivedTallyTest, OnlyMembersBetweenTheirAdmissionAndLeaveAreCounted)
{
    ReceivedTally tally;
    tally.Arrived("ann", Part::Sound, 100, 0); // before the room announced her
    tally.Drawn("ann", Part::Camera, 640, 360);
    tally.Admit("ann");
    tally.Arrived("ann", Part::Sound, 7, 0);
    tally.Admit("ann"); // a second announcement keeps what was counted
    tally.Arrived("ann", Part::Sound, 5, 0);
    std::map<std::string, ReceivedTally::Counts> p = tally.TakePeriod();
    ASSERT_EQ(p.count("ann"), 1u);
    // 7 before the second admission and 5 after it; the 100 from before the first is not in it.
    EXPECT_EQ(p["ann"].soundBytes, 12u);
    EXPECT_EQ(p["ann"].cameraDrawn, 0u);

    tally.Arrived("ann", Part::Sound, 50, 0);
    tally.Forget("ann");
    tally.Arrived("ann", Part::Sound, 50, 0); // after she left
    // Admitted again within the same period, she starts from nothing: neither the 50 before her
    // leave nor the 50 after it may show.
    tally.Admit("ann");
    p = tally.TakePeriod();
    EXPECT_EQ(p["ann"].soundBytes, 0u);

    tally.Admit("bob");
    tally.Arrived("bob", Part::Camera, 9, 0);
    tally.Clear();
    // Clear removes the members too. Had it reset just the figures, bob would still be listed with
    // zeros.
    EXPECT_TRUE(tally.TakePeriod().empty());
}

TEST(ReceivedTallyTest, CountsFromManyThreadsAllArrive)
{
    ReceivedTally tally;
    tally.Admit("ann");
    constexpr int kThreads = 4, kEach = 5000;
    std::vector<std::thread> threads;
    uint64_t taken = 0;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&tally, t] {
            for (int i = 0; i < kEach; ++i) {
                // Odd threads count sound and even ones the camera, so different figures of one
                // member are changed at the same time.
                tally.Arrived("ann", t % 2 ? Part::Sound : Part::Camera, 1, 0);
                tally.Drawn("ann", Part::Camera, 2, 2);
            }
        });
    // Periods taken while the threads count lose nothing between them.
    uint64_t drawn = 0;
    // Each take falls somewhere among the counting, and at() throws if a take ever dropped the
    // member. Only this thread adds to the sums, so they need no lock.
    for (int i = 0; i < 50; ++i) {
        const auto p = tally.TakePeriod();
        taken += p.at("ann").packets;
        drawn += p.at("ann").cameraDrawn;
    }
    for (std::thread& t : threads)
        t.join();
    // Taken after the joins, it collects what was counted since the last of the fifty takes.
    const auto p = tally.TakePeriod();
    taken += p.at("ann").packets;
    drawn += p.at("ann").cameraDrawn;
    // 4 threads of 5000 rounds give 20000 packets, and as many pictures: a count lost between
    // reading and resetting would leave the sum short, one handed out twice would push it over.
    EXPECT_EQ(taken, uint64_t(kThreads) * kEach);
    EXPECT_EQ(drawn, uint64_t(kThreads) * kEach);
}

} // namespace
