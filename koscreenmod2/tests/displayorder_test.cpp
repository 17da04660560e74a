/*
 * Pins down the order in which persons are displayed and the test that decides whether a reorder
 * is needed. Each test builds a Cast, passes its raw pointers to computeDisplayOrder() or
 * needOrder(), and compares the resulting ids as one string. Ordering may also write to the
 * persons, moving join times and clearing the camera change flag, so a second call on the same
 * cast starts from what the first one left.
 */
#include "displayorder.h"
#include "personinfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace koscreen;

namespace {

// A small cast of persons built from one line each.
struct Cast {
    // Held through unique_ptr so that the pointers handed out by add() stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<tagPersonInfo>> owned;

    // Role 1 makes a host. Without video the stream status is 1 instead of 2, so both fields
    // agree.
    tagPersonInfo* add(const char* id, int64_t join, bool video = true, int role = 0, bool self = false)
    {
        auto p = std::make_unique<tagPersonInfo>();
        p->userID = QString::fromLatin1(id);
        p->userName = p->userID;
        p->joinTime = join;
        p->bPreview = video;
        p->eStreamStatus = video ? 2 : 1;
        p->iRoleType = role;
        p->bSelf = self;
        owned.push_back(std::move(p));
        return owned.back().get();
    }
    std::vector<tagPersonInfo*> all() const
    {
        std::vector<tagPersonInfo*> v;
        for (const auto& p : owned)
            v.push_back(p.get());
        return v;
    }
};

std::string ids(const std::vector<tagPersonInfo*>& v)
{
    std::string s;
    for (const tagPersonInfo* p : v)
        s += (s.empty() ? "" : " ") + p->userID.toStdString();
    return s;
}

DisplayOrderContext context(bool focusMode, const tagPersonInfo* sharer = nullptr)
{
    DisplayOrderContext ctx;
    ctx.focusMode = focusMode;
    // With no sharer given, the comparison is against null and matches nobody in a cast.
    ctx.isShareScreenUser = [sharer](const tagPersonInfo* p) { return p == sharer; };
    ctx.isUnjoined = [](const tagPersonInfo* p) { return isUnjoinedUserID(p->userID); };
    return ctx;
}

} // namespace

TEST(DisplayOrder, ClassesInTheirOrder)
{
    Cast c;
    c.add("unjoined_a", 1);
    c.add("novid1", 5, false);
    c.add("vid2", 40);
    c.add("self", 30, true, 0, true);
    c.add("host", 50, true, 1);
    c.add("sharer", 60);
    c.add("vid1", 20);
    c.add("sharescreen_sharer", 70);
    c.add("novid0", 3, false);
    // Index 5 is the sixth person added, so a new add() above "sharer" would shift it. The context
    // names only this person; "sharescreen_sharer" reaches the front without that predicate.
    const tagPersonInfo* sharer = c.owned[5].get();

    EXPECT_EQ(ids(computeDisplayOrder(c.all(), context(false, sharer))),
              "sharescreen_sharer sharer host self vid1 vid2 novid0 novid1 unjoined_a");
    // In a focus mode self goes before the host.
    EXPECT_EQ(ids(computeDisplayOrder(c.all(), context(true, sharer))),
              "sharescreen_sharer sharer self host vid1 vid2 novid0 novid1 unjoined_a");
}

// When the host is also self, the first place goes to another person: "a" leads, then "me". Alone,
// the local host is simply first. Of two remote hosts, the one who joined later (20 against 10)
// comes first, and both precede "x" despite its join time of 1.
TEST(DisplayOrder, LocalHostStandsSecondAndSecondHostFirst)
{
    Cast c;
    c.add("b", 20);
    c.add("me", 10, true, 1, true);
    c.add("a", 5);
    EXPECT_EQ(ids(computeDisplayOrder(c.all(), context(false))), "a me b");

    Cast alone;
    alone.add("me", 10, true, 1, true);
    EXPECT_EQ(ids(computeDisplayOrder(alone.all(), context(false))), "me");

    Cast two;
    two.add("h1", 10, true, 1);
    two.add("x", 1);
    two.add("h2", 20, true, 1);
    EXPECT_EQ(ids(computeDisplayOrder(two.all(), context(false))), "h2 h1 x");
}

TEST(DisplayOrder, CameraChangesMoveJoinTimes)
{
    Cast c;
    c.add("v1", 10);
    c.add("v2", 20);
    c.add("n1", 30, false);
    c.add("n2", 40, false);
    // Join time 5 would put this person ahead of v1. The change flag sends them behind v2 instead,
    // since 20 + 1 = 21.
    tagPersonInfo* on = c.add("turnedOn", 5);
    tagPersonInfo* off = c.add("turnedOff", 1, false);
    on->bVideoStatusChange = true;
    off->bVideoStatusChange = true;

    EXPECT_EQ(ids(computeDisplayOrder(c.all(), context(false))), "v1 v2 turnedOn turnedOff n1 n2");
    EXPECT_EQ(on->joinTime, 21);    // last video person + 1
    EXPECT_EQ(off->joinTime, 29);   // first no-video person - 1
    // The flag must be cleared, or the next ordering would treat the camera as just switched
    // again.
    EXPECT_FALSE(on->bVideoStatusChange);
    // The moved join times keep the places in the next ordering.
    EXPECT_EQ(ids(computeDisplayOrder(c.all(), context(false))), "v1 v2 turnedOn turnedOff n1 n2");
}

// The third argument is the position from which later persons are searched for video. "quiet" at 0
// has "video" behind it at 3, so a reorder is needed; from 3 on nobody follows. An empty predicate
// is accepted and means no sharer.
TEST(DisplayOrder, ReorderTestSkipsSelfHostAndSharer)
{
    Cast c;
    tagPersonInfo* quiet = c.add("quiet", 1, false);
    tagPersonInfo* self = c.add("self", 2, false, 0, true);
    tagPersonInfo* host = c.add("host", 3, false, 1);
    c.add("video", 4);
    const auto all = c.all();
    EXPECT_TRUE(needOrder(all, quiet, 0, {}));
    EXPECT_FALSE(needOrder(all, self, 1, {}));
    EXPECT_FALSE(needOrder(all, host, 2, {}));
    EXPECT_FALSE(needOrder(all, quiet, 0, [quiet](const tagPersonInfo* p) { return p == quiet; }));
    // Nobody with video after it: nothing to reorder.
    EXPECT_FALSE(needOrder(all, quiet, 3, {}));
}
