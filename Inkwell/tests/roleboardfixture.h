/*
 * Each append adds one entry to appended and one to senders, so the same index in both belongs to
 * the same call. The two page-switch notices run their echo inside the call, so a role that waits
 * for the echo goes on at once.
 */
#pragma once
// A board that records what the roles ask of it.

#include "model/elementbase.h"
#include "roles/roleboard.h"

#include <utility>
#include <vector>

class RecordingBoard final : public IRoleBoard {
public:
    void OnInit(const HWND&, const RECT&, int, int) override { ++inits; }
    void OnState(uint32_t state) override { states.push_back(state); }
    void OnAppend(const wid_t& sid, const IntermediateObjectList& objects) override
    {
        // Only the number of objects is kept, so a test can check how many came but not which
        // ones.
        appended.emplace_back(sid, objects.size());
        senders.push_back(GetRecordSender());
    }
    void OnUserName(uint32_t, const std::wstring&) override {}
    void OnMemberRoles(const std::map<uint64_t, uint32_t>&) override { ++member_tables; }
    void OnMemberRole(uint64_t, uint32_t) override {}
    void OnMaterialDownloaded(const wid_t&, long) override {}
    void OnFileUpdate(const std::wstring&, int) override {}
    void OnSwitchPage_Notify(const std::function<void()>& echo) override { echo(); }
    void OnSamePageSwitch_Notify(const std::function<void()>& echo) override { echo(); }
    void OnSwitchPage_Finish() override {}
    int inits = 0;
    int member_tables = 0;
    std::vector<uint32_t> states;
    std::vector<std::pair<wid_t, size_t>> appended;
    std::vector<RecordSender> senders; // the record sender at each OnAppend
};
