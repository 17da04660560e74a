// A board participant in a process of its own, for the two-process tests: a
// presenter or audience role on the local cloud, driven by lines on standard
// input and answering on standard output.
//
//   Inkwell_board_peer <presenter|audience> <user> <board token> <presenter id> <im channel 0|1> [tick scale]
//
// The tick scale makes the process's clock (ticks, timers, command time-outs)
// run that many times faster than real time, so a lost socket's time-out
// comes without a real wait.
//
// Commands: "dot <seq> <i>" (one more dot of the local user's stroke <seq> on
// the current page, handed to the role as the board would), "pen <y>" (a
// stroke drawn with the mouse across the board window at window row y, through
// the board's pen), "page <board> <page>" (the presenter shows a page),
// "dump <board> <page>" (prints "DUMP <uid>_<seq>:<dots> ..." of the page's
// objects), "datadump <path>" (the data cache's own dump of every page into
// "<path>_data.txt"; prints "DATADUMP <file>"), "capture <file>"
// (renders the board and writes its back buffer as PNG, then prints
// "CAPTURE <width> <height>"), "sid" (prints "SID <board> <page>" of the
// role), "board" (prints "BOARD <board> <page> <1|0>": the page the board
// shows and whether it takes input),
// "restore" (logs in again and restores, as the window library does after an
// error), "movie <url>" (adds a movie on the current page; "MOVIE <result>"),
// "mplay", "mpause", "mseek <ms>" (the page's movie, as its controls do;
// "MDONE <result>"), "mstate" (prints "MSTATE <uid>_<seq> <state> <position>
// status <s> manual <ts> auto <ts> tick <last record's tick>" of the page's
// movie element and record,
// or "MSTATE none"), "music <url>" (adds a song to the page's music list;
// "MUSIC <result>"), "mudel <row>" (deletes the list's row, as its delete
// button does; "MUDONE <1 found|0>"), "mulist" (prints the page's list
// record and element, see MusicList), "quit". The
// board draws offscreen.
// Reports: "READY" once started, "ERROR <code>" for every error the board
// reports (the host restores on its own after one that is not the media
// player's), "RESTORED".

#include "boardclient.h"
#include "recordinghandler.h"
#include "graphics/d2d1context.h"
#include "model/datacache.h"
#include "model/urlcache.h"
#include "playback/playbackbase.h"
#include "playback/playbackmusic.h"
#include "playback/playbackregistry.h"
#include "roles/audiencehandler.h"
#include "roles/presenterhandler.h"
#include "sketchpad/sketchpadhostwnd.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/sketchpadpage.h"
#include "sketchpad/sketchpadtable.h"

#include <platform/text.h>
#include <Common/clockmeter.h>
#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/tickcount.h>
#include <Common/overrides.h>
#include <HttpsCom/httpsrequest.h>
#include <Service/serviceevent.h>
#include <TIMTunnel/TIMTunnel.h>
#include <localcloud/localcloudscript.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

uint64_t g_tick_scale = 1;

uint64_t ScaledTick()
{
    static const auto start = std::chrono::steady_clock::now();
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return 1000000 + static_cast<uint64_t>(real.count()) * g_tick_scale;
}

std::mutex g_lines_mutex;
std::deque<std::string> g_lines;
std::atomic<bool> g_input_ended{false};

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

using boardclient::GroupRelay;

GroupRelay g_relay;

bool JoinIm(const std::string& user, const std::string& signature, bool im_channel)
{
    if (!im_channel)
        return boardclient::LogInIm(user, signature);
    g_relay.joined = -1;
    Util::VelmoraIMSession::SetGroupInfo(user.c_str(), "room-1", "board", signature.c_str(), "guid-peer");
    Util::AssistPublicParam pub{};
    Util::VelmoraIMSession::SetPublicParameters(&pub, 1);
    Util::AssistClientParamV2 client{};
    return Util::VelmoraIMSession::Connect(&client, false) == 0 &&
           boardclient::Pump([] { return g_relay.joined != -1; }) && g_relay.joined == 1;
}

std::string Dump(CCacheDataAccess& cache, const wid_t& sid)
{
    IntermediateObjectList objects;
    cache.GetOverlyingSnap(sid, objects);
    std::map<std::string, size_t> dots;
    for (const auto& o : objects) {
        size_t n = 0;
        if (auto* s = dynamic_cast<IntermediateObjectStroke*>(o.get()))
            n = s->path.size();
        dots[std::to_string(o->ioi.uid) + "_" + std::to_string(o->ioi.seq)] = n;
    }
    std::string line = "DUMP";
    for (const auto& d : dots)
        line += " " + d.first + ":" + std::to_string(d.second);
    return line;
}

std::string Capture(CRolePartnerHandler& role, const std::string& file)
{
    const auto& work = role.GetHostWork();
    auto* wnd = work ? work->GetHostWnd() : nullptr;
    auto* context = work ? dynamic_cast<CD2D1Context*>(work->GetContext()) : nullptr;
    if (!wnd || !context)
        return "CAPTURE none";
    wnd->ForceRedraw();
    const QImage& image = context->BackBufferImage();
    if (image.isNull() || !image.save(QString::fromStdString(file), "PNG"))
        return "CAPTURE failed";
    return "CAPTURE " + std::to_string(image.width()) + " " + std::to_string(image.height());
}

// "BOARD <board> <page> <1|0>": the page the board itself shows and whether
// its window takes input. The role names its page ("SID") once the switch is
// answered; the board shows it, and takes strokes, only when the page's data
// have come.
std::string BoardPage(CRolePartnerHandler& role)
{
    const auto& work = role.GetHostWork();
    CSketchpadTable* table = work ? work->GetTable() : nullptr;
    CSketchpadHostWnd* wnd = work ? work->GetHostWnd() : nullptr;
    if (!table || !wnd)
        return "BOARD none";
    wid_t sid;
    table->GetCurPageID(sid, nullptr);
    return "BOARD " + std::to_string(sid.board) + " " + std::to_string(sid.page) + " " +
           (wnd->IsOperateEnabled() ? "1" : "0");
}

std::string Pen(CRolePartnerHandler& role, int y)
{
    const auto& work = role.GetHostWork();
    QWidget* wnd = work ? work->GetHostWnd() : nullptr;
    if (!wnd)
        return "PEN none";
    role.SetOpType(WOT_PEN);
    role.SetLineColor(0x1010E0FFu);
    role.SetLineWidth(8);
    auto send = [wnd](QEvent::Type type, int x, int row, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(x, row), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(wnd, &event);
    };
    send(QEvent::MouseButtonPress, 60, y, Qt::LeftButton, Qt::LeftButton);
    for (int x = 80; x <= 500; x += 20)
        send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 500, y, Qt::LeftButton, Qt::NoButton);
    return "PEN done";
}

// The current page: its merged records and its page of the board.
struct CurrentPage {
    IntermediateObjectList objects;
    std::shared_ptr<CSketchpadPage> page;
};

CurrentPage GetCurrentPage(CRolePartnerHandler& role, CCacheDataAccess& cache)
{
    CurrentPage current;
    const auto& work = role.GetHostWork();
    CSketchpadTable* table = work ? work->GetTable() : nullptr;
    const wid_t sid = role.GetCurrentSid();
    cache.GetOverlyingSnap(sid, current.objects);
    if (table)
        current.page = table->GetPage(sid, 0);
    return current;
}

// The current page's movie: its record in the data cache and its element.
struct PageMovie {
    std::shared_ptr<IntermediateObjectMoive> record;
    CPlaybackBase* element = nullptr;
};

PageMovie FindPageMovie(CRolePartnerHandler& role, CCacheDataAccess& cache)
{
    PageMovie found;
    const CurrentPage current = GetCurrentPage(role, cache);
    for (const auto& o : current.objects)
        if (auto movie = std::dynamic_pointer_cast<IntermediateObjectMoive>(o)) {
            found.record = movie;
            if (auto elem = current.page ? current.page->GetMoive(o->ioi, 0) : nullptr)
                found.element = dynamic_cast<CPlaybackBase*>(elem.get());
            break;
        }
    return found;
}

// What both sides of a movie must agree on: the element's state and
// position, and the record's status, play stamps and last tick. The
// element's seek sequence counts its own player's commands and is left out.
std::string MovieState(const PageMovie& m)
{
    if (!m.record || !m.element)
        return "MSTATE none";
    return "MSTATE " + std::to_string(m.record->ioi.uid) + "_" + std::to_string(m.record->ioi.seq) + " " +
           std::to_string(static_cast<int>(m.element->GetPlayerState())) + " " +
           std::to_string(m.element->GetSpendTick()) + " status " + std::to_string(m.record->status) + " manual " +
           std::to_string(m.record->manualPlayTs) + " auto " + std::to_string(m.record->autoPlayTs) + " tick " +
           std::to_string(m.record->end_tick);
}

// The current page's music list element and its list record.
CPlaybackMusic* FindPageMusic(CRolePartnerHandler& role, CCacheDataAccess& cache,
                              std::shared_ptr<IntermediateObjectMediaList>* record = nullptr)
{
    const CurrentPage current = GetCurrentPage(role, cache);
    for (const auto& o : current.objects)
        if (auto list = std::dynamic_pointer_cast<IntermediateObjectMediaList>(o)) {
            if (record)
                *record = list;
            // A page has one music list element; a receiver's has its own id.
            auto elem = current.page ? current.page->GetMusic(IntermediateObjectID(), 0) : nullptr;
            return dynamic_cast<CPlaybackMusic*>(elem.get());
        }
    return nullptr;
}

std::string Id(const IntermediateObjectID& id)
{
    return std::to_string(id.uid) + "_" + std::to_string(id.seq);
}

// "MULIST <list> owner <uid> record <item> ... element <item> ... current
// <item>": the list record's items and the element's rows, in id order.
std::string MusicList(CRolePartnerHandler& role, CCacheDataAccess& cache)
{
    std::shared_ptr<IntermediateObjectMediaList> record;
    CPlaybackMusic* music = FindPageMusic(role, cache, &record);
    if (!record)
        return "MULIST none";
    if (!music)
        return "MULIST " + Id(record->ioi) + " without element";
    std::string line = "MULIST " + Id(record->ioi) + " owner " + std::to_string(record->owner) + " record";
    for (const auto& item : record->list)
        line += " " + Id(item.first);
    line += " element";
    for (const auto& relay : music->GetRelays())
        line += " " + Id(relay.first);
    return line + " current " + Id(music->GetCurrentItem());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <presenter|audience> <user> <token> <presenter id> <im channel>\n", argv[0]);
        return 2;
    }
    const bool presenting = std::string(argv[1]) == "presenter";
    const std::string user = argv[2];
    const std::string token = argv[3];
    const uint64_t presenter_id = std::strtoull(argv[4], nullptr, 10);
    const bool im_channel = std::string(argv[5]) == "1";
    if (argc > 6)
        g_tick_scale = std::max<uint64_t>(1, std::strtoull(argv[6], nullptr, 10));
    if (g_tick_scale > 1)
        Util::Tick::OverrideTickSource(ScaledTick);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    localcloud::LocalCloudScript cloud;
    if (!cloud.ok())
        return 3;
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
    Util::Path::OverrideModuleFolder(std::wstring(home.begin(), home.end()) + L"/peer-" +
                                          std::wstring(user.begin(), user.end()));
    ServerConfig::DropTable();
    Util::HttpsRequest::DoInit();
    UtilClockMeter::Init();
    UtilClockMeter::ServerTimeMeter::Start();
    Util::Path::SetIsKoIMChannel(im_channel);
    Util::VelmoraIMSession::AddLoginSink(&g_relay);
    if (!boardclient::ConnectBoard(cloud.port(), user, token))
        return 4;
    const std::string signature = boardclient::ImSignature(cloud.port(), token);
    if (!JoinIm(user, signature, im_channel))
        return 5;

    RegisterPlaybackElements();
    RecordingMeetingHandler host;
    CMeetingHub::SetMeetingHandler(&host);
    auto urls = std::make_shared<CCacheUrlAccess>();
    auto cache = std::make_shared<CCacheDataAccess>(urls);
    std::shared_ptr<CRolePartnerHandler> role;
    if (presenting)
        role = std::make_shared<CPresenterHandler>(&host, L"room-1", 0, 0, cache, urls);
    else
        role = std::make_shared<CAudienceHandler>(&host, L"room-1", 0, 0, cache, urls);
    role->SetPresenterId(presenter_id);
    role->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL);
    const bool ready = boardclient::Pump([&] {
        if (auto* p = dynamic_cast<CPresenterHandler*>(role.get()))
            return p->State() == PWT_NORMAL;
        return dynamic_cast<CAudienceHandler*>(role.get())->State() == AWT_NORMAL;
    });
    if (!ready)
        return 6;
    Say("READY");

    std::thread reader([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::lock_guard<std::mutex> lock(g_lines_mutex);
            g_lines.push_back(line);
        }
        g_input_ended = true;
    });
    std::map<uint64_t, uint64_t> strokes; // seq -> dots drawn
    size_t handled_errors = 0;
    bool quit = false;
    auto restore = [&] {
        boardclient::ConnectBoard(cloud.port(), user, token);
        if (!im_channel)
            Util::TIMLogin::Logout();
        else
            Util::VelmoraIMSession::Disconnect();
        JoinIm(user, signature, im_channel);
        role->Restore();
        Say("RESTORED");
    };
    while (!quit) {
        boardclient::Pump([] { return true; }, 0);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (host.errors.size() > handled_errors) {
            char text[32];
            std::snprintf(text, sizeof text, "ERROR %x", static_cast<unsigned>(host.errors.back()));
            Say(text);
            handled_errors = host.errors.size();
            // The media player's own failures end a play, not the session.
            const uint32_t code = static_cast<uint32_t>(host.errors.back());
            if (code != 0xE0660021u && code != 0xE0660022u) {
                restore();
                continue;
            }
        }
        std::string line;
        {
            std::lock_guard<std::mutex> lock(g_lines_mutex);
            if (g_lines.empty()) {
                if (g_input_ended)
                    break;
                continue;
            }
            line = g_lines.front();
            g_lines.pop_front();
        }
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "dot") {
            uint64_t seq = 0;
            int i = 0;
            in >> seq >> i;
            auto dot = std::make_shared<IntermediateActionStroke>(
                IntermediateObjectID(static_cast<uint32_t>(std::stoul(user)), seq));
            const int64_t now = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
            dot->state = 1;
            dot->color = "#0000FF";
            dot->pixel_width = PixelRational(4, 0);
            // Protocol units: the board's centre is 0, y points up.
            dot->path[now] = PointOpt(-0.4f + 0.02f * static_cast<float>(i), 0.1f - 0.01f * static_cast<float>(i % 5));
            dot->begin_tick = dot->end_tick = now;
            role->AppendLocalActions(role->GetCurrentSid(), {dot});
            ++strokes[seq];
        } else if (cmd == "pen") {
            int y = 0;
            in >> y;
            Say(Pen(*role, y));
        } else if (cmd == "page") {
            uint64_t board = 0;
            uint32_t page = 0;
            in >> board >> page;
            const long r = role->AddPage(wid_t{board, page}, 0, 3, L"", L"", MFT_NONE, 0, 0);
            Say("PAGE " + std::to_string(r));
        } else if (cmd == "dump") {
            uint64_t board = 0;
            uint32_t page = 0;
            in >> board >> page;
            Say(Dump(*cache, wid_t{board, page}));
        } else if (cmd == "datadump") {
            std::string path;
            in >> path;
            cache->DumpCache(L"boardpeer", platform::Utf8ToWide(path).c_str());
            Say("DATADUMP " + path + "_data.txt");
        } else if (cmd == "capture") {
            std::string file;
            in >> file;
            Say(Capture(*role, file));
        } else if (cmd == "board") {
            Say(BoardPage(*role));
        } else if (cmd == "sid") {
            Say("SID " + std::to_string(role->GetCurrentSid().board) + " " +
                std::to_string(role->GetCurrentSid().page));
        } else if (cmd == "movie") {
            std::string url;
            in >> url;
            const long r = role->AddMoive(std::wstring(url.begin(), url.end()).c_str(), L"", L"clip", MST_MOVIE,
                                          20000);
            Say("MOVIE " + std::to_string(r));
        } else if (cmd == "mplay" || cmd == "mpause" || cmd == "mseek") {
            CPlaybackBase* movie = FindPageMovie(*role, *cache).element;
            int r = -1;
            if (movie && cmd == "mplay")
                r = movie->DoPlayHelper();
            else if (movie && cmd == "mpause")
                r = movie->DoPauseHelper();
            else if (movie) {
                int64_t at = 0;
                in >> at;
                r = movie->DoSeekHelper(at, 1);
            }
            Say("MDONE " + std::to_string(r));
        } else if (cmd == "music") {
            std::string url;
            in >> url;
            const long r = role->AddMoive(std::wstring(url.begin(), url.end()).c_str(), L"", L"song", MST_MUSIC,
                                          20000);
            Say("MUSIC " + std::to_string(r));
        } else if (cmd == "mudel") {
            int row = 0;
            in >> row;
            CPlaybackMusic* music = FindPageMusic(*role, *cache);
            if (music)
                music->DeleteItemOfCode(MIC_ROW_DELETE + row);
            Say(std::string("MUDONE ") + (music ? "1" : "0"));
        } else if (cmd == "mulist") {
            Say(MusicList(*role, *cache));
        } else if (cmd == "mstate") {
            Say(MovieState(FindPageMovie(*role, *cache)));
        } else if (cmd == "restore") {
            restore();
        } else if (cmd == "quit") {
            quit = true;
        }
    }
    role.reset();
    CMeetingHub::SetMeetingHandler(nullptr);
    if (im_channel)
        Util::VelmoraIMSession::Disconnect();
    else
        Util::TIMLogin::Logout();
    Util::VelmoraIMSession::RemLoginSink(&g_relay);
    Aux::CSCenter::DoExit();
    Util::HttpsRequest::DoExit();
    reader.detach();
    std::_Exit(0);
}
