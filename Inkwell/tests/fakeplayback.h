/*
 * Stands in for a playback element, so that a test can put it on a page as a plain rectangle and
 * read back afterwards which interface calls reached it and with which ids.
 */
#pragma once
// A playback element as the media player registers them, for the board
// tests: it records what the page asks of it.

#include "modelfixture.h"
#include "sketchpad/seams.h"

#include <vector>

class FakePlayback : public modeltest::RectElem, public IPlaybackElement {
public:
    FakePlayback(int32_t type, const IntermediateObjectID& ioi) : RectElem(type, ioi, Rect3D(0.0f, 0.0f, 0.1f, 0.1f)) {}
    int SetMediaAttr(const IntermediateObjectMoive& record, const int32_t&, const IntermediateObjectID*) override
    {
        attrs.push_back(record.ioi);
        // The answer is 1 whatever the record holds, so the code under test never meets a refused
        // attribute here.
        return 1;
    }
    // Ids are appended in call order and repeats are kept.
    void SetMediaListId(const IntermediateObjectID& list_id) override { list_ids.push_back(list_id); }
    void SyncClearList() override { ++clear_syncs; }
    void SetList(const IntermediateObjectMediaList& list, const int32_t&) override { lists.push_back(list.ioi); }
    int AddMusic(const IntermediateObjectID& item_id, const IntermediateMediaItem&) override
    {
        items.push_back(item_id);
        return 1;
    }
    void CheckSyncTimers() override { ++sync_checks; }

    std::vector<IntermediateObjectID> attrs, list_ids, lists, items;
    int clear_syncs = 0;
    int sync_checks = 0;
};
