/*
 * Implements the engine's host callback for tests by appending the arguments of selected calls to
 * public vectors, or counting them, and ignoring the rest. A test registers an instance with
 * CMeetingHub, drives the engine and then reads the fields. Entries stay in call order and are
 * never cleared here, so a test that wants only later reports has to note the sizes or clear the
 * vectors itself.
 */
#pragma once
// A host callback that records what the engine reports.

#include <Inkwell/meetinghub.h>

#include <utility>
#include <vector>

class RecordingMeetingHandler final : public CMeetingHandler {
public:
    // Keeps the code and drops the message text, so tests can compare errors by number only.
    void OnErrorNotify(const long& hr, const wchar_t*) override { errors.push_back(hr); }
    void OnSwitchPage(const wid_t&, const unsigned int&) override {}
    void OnResetOpType() override { ++resets; }
    void OnNotifyWindowMessage(unsigned int, unsigned long long, long long) override {}
    void OnScaleScrollRange(const float&, const float&) override {}
    void OnScaleScrollPos(const float&) override {}
    void OnHorzScrollRange(const float&, const float&) override {}
    void OnHorzScrollPos(const float&) override {}
    void OnVertScrollRange(const float&, const float&) override {}
    void OnVertScrollPos(const float&) override {}
    void OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t>) override {}
    void OnActionCmdAvailable(const unsigned int& flags) override { action_flags.push_back(flags); }
    void OnPageThumb(const wid_t&, std::shared_ptr<video_frame_image_t>) override {}
    void OnFocusTextFontSize(const float& size) override { font_sizes.push_back(size); }
    void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t>) override {}
    void OnMoiveExistChanged(const wid_t& sid) override { exist_changes.push_back(sid); }
    // The page id is dropped; two pages reporting the same object id would look alike in
    // state_changes.
    void OnMoiveStateChanged(const wid_t&, const IntermediateObjectID& ioi) override { state_changes.push_back(ioi); }
    void OnMoiveBitrate(const IntermediateObjectID& ioi, const int& bitrate) override
    {
        bitrates.emplace_back(ioi, bitrate);
    }
    void OnAppendMusic(const wid_t&) override {}
    // Board and page are stored as one pair, so a switch can be compared as a whole.
    void OnPageSwitched(unsigned long long board, unsigned int page) override { switches.emplace_back(board, page); }

    std::vector<long> errors;
    int resets = 0;
    std::vector<unsigned> action_flags;
    std::vector<float> font_sizes;
    std::vector<wid_t> exist_changes;
    std::vector<IntermediateObjectID> state_changes;
    std::vector<std::pair<IntermediateObjectID, int>> bitrates;
    std::vector<std::pair<unsigned long long, unsigned int>> switches;
};
