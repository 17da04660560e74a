#pragma once
// What the synchronising roles ask of the board beyond the base's commands:
// start-up, readiness, applying merged objects, names and roles of members,
// material and file arrivals, and the two halves of a page switch.
// CRolePartnerHandler reaches the board worker through this; the default
// (CHostWorkBoard) passes each call to the board worker (CSketchpadHostWork),
// which makes its window and drawing context on the first OnInit.

#include <Common/xdata/records.h>
#include <Inkwell/meetinghub.h>
#include <platform/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CSketchpadHostWork;

class IRoleBoard {
public:
    virtual ~IRoleBoard() = default;
    virtual void OnInit(const HWND& parent, const RECT& rect, int flag, int is_layer) = 0;
    virtual void OnState(uint32_t state) = 0;
    virtual void OnAppend(const wid_t& sid, const IntermediateObjectList& objects) = 0;
    virtual void OnUserName(uint32_t uid, const std::wstring& name) = 0;
    virtual void OnMemberRoles(const std::map<uint64_t, uint32_t>& roles) = 0;
    virtual void OnMemberRole(uint64_t id, uint32_t value) = 0;
    virtual void OnMaterialDownloaded(const wid_t& sid, long hr) = 0;
    virtual void OnFileUpdate(const std::wstring& path, int state) = 0;
    // Leaves the ready state, flushes the elements' cached edits into the
    // role and then calls `echo` on the same thread.
    virtual void OnSwitchPage_Notify(const std::function<void()>& echo) = 0;
    // A switch to the page already shown (IM-channel mode announces its start
    // page so): flushes the cached edits and calls `echo`, the board staying
    // ready, so that a stroke under way is not cut off.
    virtual void OnSamePageSwitch_Notify(const std::function<void()>& echo) = 0;
    virtual void OnSwitchPage_Finish() = 0;
};

class CHostWorkBoard final : public IRoleBoard {
public:
    explicit CHostWorkBoard(std::function<std::shared_ptr<CSketchpadHostWork>()> worker)
        : _worker(std::move(worker))
    {
    }
    void OnInit(const HWND& parent, const RECT& rect, int flag, int is_layer) override;
    void OnState(uint32_t state) override;
    void OnAppend(const wid_t& sid, const IntermediateObjectList& objects) override;
    void OnUserName(uint32_t uid, const std::wstring& name) override;
    void OnMemberRoles(const std::map<uint64_t, uint32_t>& roles) override;
    void OnMemberRole(uint64_t id, uint32_t value) override;
    void OnMaterialDownloaded(const wid_t& sid, long hr) override;
    void OnFileUpdate(const std::wstring& path, int state) override;
    void OnSwitchPage_Notify(const std::function<void()>& echo) override;
    void OnSamePageSwitch_Notify(const std::function<void()>& echo) override;
    void OnSwitchPage_Finish() override;

private:
    std::function<std::shared_ptr<CSketchpadHostWork>()> _worker;
};
