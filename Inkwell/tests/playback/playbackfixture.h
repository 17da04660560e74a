#pragma once
// The board side of the media tests: a role that writes down what the board
// worker hands it (audio-effect hooks, media states, errors, sent records),
// and a board thread with the real worker, a driven tick and a current user.

#include "model/datacache.h"
#include "model/urlcache.h"
#include "roles/rolehandlerbase.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/threadcontext.h"

#include <Common/clockmeter.h>
#include <Common/path.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <testsupport/fakeclock.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace playbacktest {

inline std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s.push_back(static_cast<char>(c));
    return s;
}

class RecordingRole : public CRoleHandlerBase {
public:
    RecordingRole(std::shared_ptr<CCacheDataAccess> cache, std::shared_ptr<CCacheUrlAccess> urls)
        : CRoleHandlerBase(nullptr, L"room", std::move(cache), std::move(urls))
    {
    }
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

    void OnAudioStart(const uint32_t& id, const wchar_t* url, const int& flag, const uint64_t& seq) override
    {
        hooks.push_back("start " + std::to_string(id) + " " + Narrow(url ? url : L"") + " " + std::to_string(flag) +
                        " " + std::to_string(seq));
    }
    void OnAudioRelease(const uint32_t& id) override { hooks.push_back("release " + std::to_string(id)); }
    void OnAudioStop(const uint32_t& id) override { hooks.push_back("stop " + std::to_string(id)); }
    void OnAudioResume(const uint32_t& id, const uint32_t& seq) override
    {
        hooks.push_back("resume " + std::to_string(id) + " " + std::to_string(seq));
    }
    void OnAudioVolume(const uint32_t& id, const uint16_t& v) override
    {
        hooks.push_back("volume " + std::to_string(id) + " " + std::to_string(v));
    }
    void OnAudioSeek(const uint32_t& id, const int64_t& pos, const uint32_t& seq) override
    {
        hooks.push_back("seek " + std::to_string(id) + " " + std::to_string(pos) + " " + std::to_string(seq));
    }
    void OnMoiveStatus(const wid_t&, const IntermediateObjectID&, const MediaSubType& kind,
                       const PlayerMoiveStatus& pms, const wchar_t*) override
    {
        statuses.push_back(static_cast<int>(kind) * 10 + static_cast<int>(pms));
    }
    void OnErrorNotify(const long& code, const wchar_t* reason) override
    {
        errors.push_back(std::to_string(code) + " " + Narrow(reason ? reason : L""));
    }
    void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames) override { audio.push_back(frames); }
    void AppendLocalActions(const wid_t& sid, const IntermediateActionList& actions) override
    {
        for (const auto& a : actions) {
            sent_sids.push_back(sid);
            sent.push_back(std::dynamic_pointer_cast<IntermediateActionBase>(a));
        }
    }
    template <class T>
    std::shared_ptr<T> Sent(size_t i) const
    {
        return i < sent.size() ? std::dynamic_pointer_cast<T>(sent[i]) : nullptr;
    }

    std::vector<std::string> hooks;
    std::vector<int> statuses; // kind * 10 + play mode
    std::vector<std::string> errors;
    std::vector<std::shared_ptr<audio_frame_pool_t>> audio;
    std::vector<std::shared_ptr<IntermediateActionBase>> sent;
    std::vector<wid_t> sent_sids;
};

inline km::test::FakeClock& Clock()
{
    static km::test::FakeClock clock(5000000);
    return clock;
}
inline uint64_t FakeTick() { return Clock().now(); }

// The board thread's objects; made and destroyed on that thread.
struct Board {
    Board()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        urls = std::make_shared<CCacheUrlAccess>();
        cache = std::make_shared<CCacheDataAccess>(urls);
        role = std::make_unique<RecordingRole>(cache, urls);
        work = std::make_unique<CSketchpadHostWork>(role.get());
        Util::Path::SetCurrentUIDInt(kMe);
        // A server clock far from 0, running.
        UtilClockMeter::Init();
        UtilClockMeter::ServerTimeMeter::Reset(1700000000000LL);
        UtilClockMeter::ServerTimeMeter::Start();
    }
    ~Board()
    {
        SetTrtcMusicMode(0);
        work.reset();
        role.reset();
    }
    // Lets the driven time pass, with the thread's timers given their turn.
    static void Pass(uint64_t ms)
    {
        for (uint64_t i = 0; i < ms; i += 10) {
            Clock().advance(std::min<uint64_t>(10, ms - i));
            ThreadPoolV4::DispatchInternal(nullptr);
        }
    }
    static constexpr uint32_t kMe = 7;
    static constexpr uint32_t kOther = 9;
    std::shared_ptr<CCacheUrlAccess> urls;
    std::shared_ptr<CCacheDataAccess> cache;
    std::unique_ptr<RecordingRole> role;
    std::unique_ptr<CSketchpadHostWork> work;
};

// Runs body on a fresh board thread with the driven tick.
template <typename Fn>
void OnBoardThread(Fn body)
{
    Util::Tick::SetTickSourceForTesting(&FakeTick);
    std::thread([&] {
        Board board;
        body(board);
    }).join();
    Util::Tick::SetTickSourceForTesting(nullptr);
}

} // namespace playbacktest
