/*
 * Sorts the persons into groups in one pass, orders two of the groups by join time, then splices
 * the single persons in around them, the front places last. The result holds the caller's own
 * pointers, not copies. Ordering also writes to the records: it clears the camera-change mark and
 * may move join times, while the reorder test only reads them.
 */
#include "displayorder.h"

#include "personinfo.h"

#include <QtDebug>

#include <algorithm>

namespace koscreen {

namespace {

bool hasVideo(const tagPersonInfo* p) { return p->bPreview && p->eStreamStatus != 1; }

void sortByJoinTime(std::vector<tagPersonInfo*>& v)
{
    std::sort(v.begin(), v.end(),
              [](const tagPersonInfo* a, const tagPersonInfo* b) { return a->joinTime < b->joinTime; });
}

} // namespace

std::vector<tagPersonInfo*> computeDisplayOrder(const std::vector<tagPersonInfo*>& persons,
                                                const DisplayOrderContext& ctx)
{
    std::vector<tagPersonInfo*> unjoined;
    std::vector<tagPersonInfo*> video;
    std::vector<tagPersonInfo*> noVideo;
    std::vector<tagPersonInfo*> changed;
    tagPersonInfo* share = nullptr;
    tagPersonInfo* sharer = nullptr;
    tagPersonInfo* host = nullptr;
    tagPersonInfo* secondHost = nullptr;
    tagPersonInfo* self = nullptr;

    for (tagPersonInfo* p : persons) {
        // The first matching branch decides, so an unjoined host is listed with the unjoined and
        // not as the host. Both callbacks may be empty and are tested before they are called.
        if (ctx.isUnjoined && ctx.isUnjoined(p)) {
            unjoined.push_back(p);
        } else if (isShareUserID(p->userID)) {
            share = p;
        } else if (ctx.isShareScreenUser && ctx.isShareScreenUser(p)) {
            qInfo() << "[ScreenMod]onDisplayOrder has shareScreenUser";
            sharer = p;
        } else if (p->iRoleType == 1) {
            if (!host)
                host = p;
            else
                secondHost = p;
            p->bVideoStatusChange = false;
            qInfo() << "host,userName:" << p->userName;
        } else if (p->bSelf) {
            self = p;
            p->bVideoStatusChange = false;
        } else if (p->bVideoStatusChange) {
            // The mark is used up here, so one camera change moves the person in one ordering;
            // after that the join time alone keeps the place.
            p->bVideoStatusChange = false;
            changed.push_back(p);
            qInfo() << "bVideoStatusChange userName:" << p->userName;
        } else if (!p->bPreview) {
            noVideo.push_back(p);
        } else if (p->eStreamStatus != 0 && p->eStreamStatus != 1) {
            video.push_back(p);
        } else {
            noVideo.push_back(p);
        }
    }

    sortByJoinTime(video);
    sortByJoinTime(noVideo);
    qInfo() << "vecTmpPerson size:" << video.size();

    for (tagPersonInfo* p : changed) {
        if (hasVideo(p)) {
            // With video times 10 and 20, two changed persons get 21 and 22, so the next sort
            // leaves them last.
            if (!video.empty())
                p->joinTime = video.back()->joinTime + 1;
            video.push_back(p);
        } else {
            if (!noVideo.empty()) {
                if (!isShareUserID(noVideo.front()->userID))
                    p->joinTime = noVideo.front()->joinTime - 1;
                else if (noVideo.size() > 1)
                    p->joinTime = noVideo[1]->joinTime - 1;
            }
            // Goes before the front: if that has time 30, the first changed person gets 29 and the
            // next 28, so the later one stands ahead.
            noVideo.insert(noVideo.begin(), p);
        }
    }

    const bool hostIsSelf = host && host->bSelf;
    if (!hostIsSelf) {
        if (self)
            video.insert(video.begin(), self);
        if (host) {
            // Self, if present, is at the head by now: the host goes before it, or right behind it
            // in focus mode.
            const bool afterSelf = ctx.focusMode && self;
            video.insert(video.begin() + (afterSelf ? 1 : 0), host);
        }
    }
    if (sharer) {
        video.insert(video.begin(), sharer);
        qInfo() << "[ScreenMod]onDisplayOrder pShareScreenUser";
    }

    std::vector<tagPersonInfo*> out = video;
    out.insert(out.end(), noVideo.begin(), noVideo.end());

    // A host who is self takes the second place: A, B becomes A, host, B. Short lists append,
    // since begin() + 1 is past the end of an empty one.
    if (hostIsSelf) {
        if (out.size() < 2)
            out.push_back(host);
        else
            out.insert(out.begin() + 1, host);
    }
    if (secondHost) {
        if (secondHost->bSelf && out.size() >= 2)
            out.insert(out.begin() + 1, secondHost);
        else
            out.insert(out.begin(), secondHost);
    }
    if (share)
        out.insert(out.begin(), share);
    out.insert(out.end(), unjoined.begin(), unjoined.end());
    return out;
}

// The index is the person's own place in the list, as the scan starts right behind it. Host, self
// and sharer never ask for a reorder, because their places do not depend on video.
bool needOrder(const std::vector<tagPersonInfo*>& persons, const tagPersonInfo* person, int index,
               const std::function<bool(const tagPersonInfo*)>& isShareScreenUser)
{
    if (person->bSelf || person->iRoleType == 1)
        return false;
    if (isShareScreenUser && isShareScreenUser(person))
        return false;
    if (hasVideo(person))
        return false;
    for (size_t i = static_cast<size_t>(index) + 1; i < persons.size(); ++i) {
        if (hasVideo(persons[i]))
            return true;
    }
    return false;
}

} // namespace koscreen
