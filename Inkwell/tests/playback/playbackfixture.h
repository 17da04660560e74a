/*
 * Lets media elements run against a real worker while their output lands in a role that can be
 * inspected. OnBoardThread installs the fake tick, starts a thread, builds a Board there and
 * passes it to the test body; records go from the element through the worker to RecordingRole and
 * its vectors. Time moves by Clock().advance, and Board::Pass also gives timers their turn.
 * BoardContextTest sets up the same Board on the test's own thread and adds a window and a drawing
 * context, all made known through per-thread pointers that TearDown clears.
 */
#pragma once
// The board side of the media tests: a role that writes down what the board
// worker hands it (audio-effect hooks, media states, errors, sent records),
// and a board thread with the real worker, a driven tick and a current user.

#include "graphics/d2d1context.h"
#include "model/datacache.h"
#include "model/elementbase.h"
#include "model/urlcache.h"
#include "playback/playbackbase.h"
#include "roles/rolehandlerbase.h"
#include "sketchpad/sketchpadaxispolicy.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/threadcontext.h"

#include <Common/clockmeter.h>
#include <Common/path.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/overrides.h>
#include <platform/draw/drawwindow.h>
#include <testsupport/fakeclock.h>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace playbacktest {

// Keeps the low byte of each character, which is exact for ASCII and lossy beyond it: U+0141 turns
// into 'A'. Compare the result of other text only with a string narrowed the same way.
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
        // Each hook becomes one line, its name followed by the arguments in order, so tests can
        // compare calls and their sequence as plain strings. A null URL is written as an empty
        // one.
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
        // Kind and state share one number, the state being the last digit, which stays readable as
        // long as states are below 10.
        statuses.push_back(static_cast<int>(kind) * 10 + static_cast<int>(pms));
    }
    void OnErrorNotify(const long& code, const wchar_t* reason) override
    {
        errors.push_back(std::to_string(code) + " " + Narrow(reason ? reason : L""));
    }
    // Holding the shared pointer keeps the frame pool alive for as long as the role exists.
    void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames) override { audio.push_back(frames); }
    void OnAppendMusic(const wid_t&) override { ++append_requests; }
    void AppendLocalActions(const wid_t& sid, const IntermediateActionList& actions) override
    {
        // Both lists grow together, so an index names a record and its board id. An action of a
        // foreign type is stored as null instead of being left out, which keeps the indices
        // aligned.
        for (const auto& a : actions) {
            sent_sids.push_back(sid);
            sent.push_back(std::dynamic_pointer_cast<IntermediateActionBase>(a));
        }
    }
    template <class T>
    std::shared_ptr<T> Sent(size_t i) const
    {
        // Null stands for an index out of range as well as for a record of another type, so check
        // the result before reading from it.
        return i < sent.size() ? std::dynamic_pointer_cast<T>(sent[i]) : nullptr;
    }

    std::vector<std::string> hooks;
    std::vector<int> statuses; // kind * 10 + play mode
    std::vector<std::string> errors;
    std::vector<std::shared_ptr<audio_frame_pool_t>> audio;
    int append_requests = 0;
    std::vector<std::shared_ptr<IntermediateActionBase>> sent;
    std::vector<wid_t> sent_sids;
};

// A media record of `owner`'s item `seq`, stamped now; audio items are songs.
inline IntermediateObjectMoive MoiveRecord(uint32_t owner, uint64_t seq, uint32_t status, uint32_t kind,
                                           int64_t duration_s = 600)
{
    IntermediateObjectMoive r(IntermediateObjectID(owner, seq));
    r.owner = owner;
    r.status = status;
    r.manualPlayTs = 0;
    r.autoPlayTs = -1;
    // Read from the server clock, so a Board must exist first. Two records made without time
    // passing in between can have equal stamps, and an element refuses the stamp it has already
    // applied.
    r.begin_tick = r.end_tick = UtilClockMeter::ServerTimeMeter::GetCurrentClock();
    r.kind = kind;
    // Whatever is not audio gets the film's URL.
    r.url = kind == kMediaAudio ? "https://media.invalid/song.mp3" : "https://media.invalid/film.mp4";
    r.title = "A film";
    // The cast wraps negative durations: -1 would become 4294967295 seconds.
    r.duration = static_cast<uint32_t>(duration_s);
    return r;
}

inline km::test::FakeClock& Clock()
{
    // Separate from the clock of the model tests, and not set back between tests: code should rely
    // on differences, not on the start value.
    static km::test::FakeClock clock(5000000);
    return clock;
}
inline uint64_t FakeTick() { return Clock().now(); }

// The board thread's objects; made and destroyed on that thread.
struct Board {
    Board()
    {
        // Selects SDL's silent output, replacing a value already set, so that tests need no sound
        // device. It has to happen before audio is opened.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        urls = std::make_shared<CCacheUrlAccess>();
        cache = std::make_shared<CCacheDataAccess>(urls);
        role = std::make_unique<RecordingRole>(cache, urls);
        // The worker gets a bare pointer to the role, so the role is made before it and has to
        // outlive it.
        work = std::make_unique<CSketchpadHostWork>(role.get());
        // Makes user 7 the current one: records owned by kMe are our own, those of kOther someone
        // else's.
        Util::Path::SetCurrentUIDInt(kMe);
        // A server clock far from 0, running.
        UtilClockMeter::Init();
        UtilClockMeter::ServerTimeMeter::Reset(1700000000000LL);
        UtilClockMeter::ServerTimeMeter::Start();
    }
    ~Board()
    {
        // Music mode is not part of the Board and would otherwise carry over into the next test.
        SetTrtcMusicMode(0);
        // The worker goes first because it still points to the role.
        work.reset();
        role.reset();
    }
    // Lets the driven time pass, with the thread's timers given their turn.
    static void Pass(uint64_t ms)
    {
        // Small steps let timers fire near their due time instead of all at the end. Pass(399)
        // makes 39 steps of 10 ms and one of 9, with a dispatch after each; Pass(0) does not
        // dispatch at all.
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
    Util::Tick::OverrideTickSource(&FakeTick);
    std::thread([&] {
        // Lives inside the thread, so it is also destroyed there, before join returns and while
        // the fake tick is still installed.
        Board board;
        body(board);
    }).join();
    Util::Tick::OverrideTickSource(nullptr);
}

class RecordingEntry : public IPrensentEntry {
public:
    void RemoveElem(const int32_t& kind, const IntermediateObjectID& ioi, const uint32_t& owner) override
    {
        // Kind, object id and owner in one line, so a test can compare a removal as a single
        // string.
        removed.push_back(std::to_string(kind) + " " + FormatObjIdNarrow(ioi) + " " + std::to_string(owner));
    }
    static std::string FormatObjIdNarrow(const IntermediateObjectID& ioi) { return Narrow(FormatObjID(ioi)); }
    std::vector<std::string> removed;
};

class RecordingWnd : public ISketchpadHostWnd {
public:
    HWND GetHwnd() const override { return nullptr; }
    void RequestRedraw(const int32_t at_once) override { redraws.push_back(at_once); }
    void ScheduleRedraw() override {}
    void ShowAuthorTip(const Point3D&, const IntermediateObjectID&) override {}
    std::vector<int32_t> redraws;
};

// A board on the test's (GUI) thread with a real drawing context on an
// 800 × 450 window, the real worker, a recording input entry and host window.
class BoardContextTest : public ::testing::Test {
protected:
    // ids: pictures (id, side in pixels) of our own, named before the board's.
    void SetUpPictures(std::initializer_list<std::pair<uint32_t, int>> ids)
    {
        // A failed assertion leaves this helper alone; SetUp carries on after the call, although
        // the test counts as failed.
        ASSERT_TRUE(pictures.isValid());
        for (const auto& picture : ids) {
            QImage image(picture.second, picture.second, QImage::Format_ARGB32);
            image.fill(Qt::gray);
            const QString path = pictures.filePath(QString::number(picture.first) + ".png");
            ASSERT_TRUE(image.save(path));
            ASSERT_GE(context->AliasImage(picture.first, path.toStdWString().c_str()), 0);
        }
    }
    void SetUp() override
    {
        Util::Tick::OverrideTickSource(&FakeTick);
        board = std::make_unique<Board>();
        window = std::make_unique<kmdraw::SurfaceWindow>();
        window->resize(800, 450);
        window->show();
        hwnd = kmdraw::WindowHandle(window.get());
        policy = std::make_shared<CSketchpadAxisPolicy>();
        context = std::make_unique<CD2D1Context>(policy, 0, 0);
        // A failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_EQ(context->Init(hwnd, false, 800, 450), 0);
        // The context is made current only after Init has succeeded, so elements do not meet one
        // that is half set up.
        SetCurGraphContext(context.get());
        // Pictures for the handles and centre buttons (the first name given
        // to an id stays).
        SetUpPictures({{14u, 12}, {15u, 12}, {16u, 12}, {17u, 12}, {38u, 64}, {39u, 64}});
        SetCurPrensentEntry(&entry);
        SetCurHostWnd(&wnd);
    }
    void TearDown() override
    {
        // These pointers lead to members of the fixture, which die after TearDown, so they are
        // cleared while their targets still exist. The Board goes before the tick is restored,
        // which keeps its destruction on fake time.
        SetCurHostWnd(nullptr);
        SetCurPrensentEntry(nullptr);
        SetCurGraphContext(nullptr);
        board.reset();
        Util::Tick::OverrideTickSource(nullptr);
    }
    void Zoom(float scale)
    {
        ScaleParam param;
        // Reads the current parameters first, so that only the scale changes and the rest stays as
        // it was.
        context->GetScaleParam(param);
        param.scale = scale;
        context->SetScaleParam(param);
    }
    // A screen-pixel length of a board length at the current zoom.
    float Px(float board_len)
    {
        ScaleParam param;
        context->GetScaleParam(param);
        // With a scale of 2 and a unit width of 0.001, a board length of 0.05 comes to 100 pixels.
        // The unit's width is used for vertical lengths too.
        return board_len * param.scale / context->GetUnitSize().width;
    }
    static Point3D Centre(const Rect3D& r) { return Point3D((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    std::unique_ptr<Board> board;
    // Members are destroyed from the last to the first, so the context goes before the policy and
    // the window it was given. Keep this order.
    std::unique_ptr<kmdraw::SurfaceWindow> window;
    HWND hwnd = nullptr;
    std::shared_ptr<CSketchpadAxisPolicy> policy;
    std::unique_ptr<CD2D1Context> context;
    // Removes its folder and the written pictures when the fixture ends.
    QTemporaryDir pictures;
    RecordingEntry entry;
    RecordingWnd wnd;
};

} // namespace playbacktest
