/*
 * Collects in call order what a board sends up to its role, so that a test can drive the board and
 * then read or clear the public vectors. The overrides that record append to one vector or raise
 * the echo counter; the rest drop their arguments, and those with a result return 0.
 */
#pragma once
// A role handler standing in for the presenter and audience roles of the
// board tests: it records what the board reports up.

#include "roles/rolehandlerbase.h"

#include <memory>
#include <utility>
#include <vector>

class BoardRole final : public CRoleHandlerBase {
public:
    BoardRole() : CRoleHandlerBase(nullptr, L"room", nullptr, nullptr) {}
    int SetPresenter(const uint64_t&) override { return 0; }
    void DumpCache(const wchar_t*) override {}
    long AddPage(const wid_t&, const uint64_t&, const uint32_t&, const wchar_t*, const wchar_t*,
                 const MaterialFileType&, const uint32_t&, const uint32_t&) override
    {
        return 0;
    }
    void SetStartBoardIdAndPageNo(int, int) override {}
    void Undo() override {}
    void Redo() override {}
    void AppendLocalActions(const wid_t& sid, const IntermediateActionList& list) override
    {
        // Each action is kept with the page id it was sent under.
        for (const auto& action : list)
            actions.emplace_back(sid, action);
    }
    void OnErrorNotify(const long& hr, const wchar_t*) override { errors.push_back(hr); }
    void OnUISwitchPageEcho() override { ++echoes; }
    void OnScaleScrollPos(const float& value) override { scales.push_back(value); }
    void OnNotifyMagnifier(const wid_t&, const IntermediateObjectID&, const PointOpt& point, const SizeOpt&) override
    {
        views.push_back(point);
    }

    // Only iat is compared before the unchecked static cast, so T has to be the record class that
    // goes with the given type.
    template <typename T>
    std::vector<std::shared_ptr<T>> Of(uint32_t type) const
    {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& a : actions)
            if (a.second->iat == type)
                out.push_back(std::static_pointer_cast<T>(a.second));
        return out;
    }

    std::vector<std::pair<wid_t, std::shared_ptr<IntermediateActionBase>>> actions;
    std::vector<long> errors;
    int echoes = 0;
    std::vector<float> scales;
    std::vector<PointOpt> views;
};
