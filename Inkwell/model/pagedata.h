#pragma once
// One board page in the data cache: as the server stores it (origin snapshot
// and vectors), as it shows (overlying snapshot), what removes and clears
// took out, its undo list and its download and upload bookkeeping.

#include "model/actioncmdlist.h"
#include "model/takenaway.h"

#include <Common/xdata/records.h>
#include <Inkwell/meetinghub.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct sketchpad_meta {
    uint64_t tpl = 0;
    uint32_t total_idx = 0;
    std::wstring url;
    int64_t create_ts = 0;
    uint32_t mft = 0;
    float clip_width = 0;
    float clip_height = 0;
    int32_t image_mode = 0;
};

using ObjectTable = std::map<IntermediateObjectID, std::shared_ptr<IntermediateObjectBase>>;

struct sketchpad_page_data {
    wid_t sid;
    uint32_t state = 0;
    sketchpad_meta meta;
    uint32_t need_restore = 0;
    ObjectTable origin_snap;
    int64_t origin_ts = 0;
    IntermediateActionList vec_list;
    IntermediateActionList gap_real;
    ObjectTable overlying_snap;
    uint64_t max_downld_ts = 0;
    int64_t overlying_ts_lock = 0;
    int32_t modify_counter = 0;
    int32_t modify_counter_lock = 0;
    ObjectTable del_objs;
    std::map<IntermediateObjectID, ObjectTable> clear_objs;
    CActionCmdList cmd_list;
    std::wstring last_vec_name;
    std::set<std::pair<IntermediateObjectID, int64_t>> im_objs;
    // Actions refused while their element was removed or cleared; a recover
    // of the element merges them then, so late segments are not lost.
    std::map<IntermediateObjectID, IntermediateActionList> held_back;
    // Who took each removed element or cleared group away: a recover needs
    // the right of that act.
    TakenAwayLog taken;
};
