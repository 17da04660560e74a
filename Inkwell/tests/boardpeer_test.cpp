// Two (and three) real processes on one local cloud: a presenter and
// audiences, each a test host with its own roles, channels and data cache,
// sharing the cloud through the data folder.
#include "channels/timchannel.h"
#include "channelfixture.h"

#include <testsupport/childprocess.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QStringList>
#include <QImage>

#include <algorithm>
#include <vector>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

const char* const kPresenter = "200001";
// The hosts' clocks run this much faster than real time: a lost board
// socket's 10 s command time-out passes in 2 s.
const char* const kTickScale = "5";

// From a "_data.txt" dump (UTF-16LE), the overlying_snap entries of `page`
// ("<board> <page>") in its last block. The sender line is masked: a late
// joiner reads the room's store, which keeps no sender.
std::string PageRecordsOfDump(const std::string& file, const std::string& page)
{
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly))
        return "(no dump file " + file + ")";
    const QByteArray bytes = in.readAll();
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    const QString block = text.mid(text.lastIndexOf(QStringLiteral("########## ")));
    QString sid = QString::fromStdString(page);
    sid.replace(' ', '_');
    const QStringList lines = block.split('\n');
    std::string out;
    bool in_page = false;
    bool in_section = false;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("\t sid: ")))
            in_page = line == QStringLiteral("\t sid: ") + sid;
        else if (line.startsWith(QStringLiteral("\t -----------")))
            in_section = in_page && line.contains(QStringLiteral("overlying_snap"));
        else if (in_section)
            out += (line.contains(QStringLiteral(" op_uid: ")) ? std::string("\t\t\t op_uid: *") : line.toStdString()) + "\n";
    }
    return out.empty() ? "(no records of " + page + ")" : out;
}

// Two dumps' records agree: every line equal, except that the coordinates of
// "xy:" and "wh:" may differ by 2/10,000 of the board (the wire keeps less
// than the dump's four decimals).
bool SameDumpRecords(const std::string& a, const std::string& b)
{
    const QStringList la = QString::fromStdString(a).split('\n');
    const QStringList lb = QString::fromStdString(b).split('\n');
    if (la.size() != lb.size())
        return false;
    for (int i = 0; i < la.size(); ++i) {
        if (la[i] == lb[i])
            continue;
        for (const QString& key : {QStringLiteral("xy: "), QStringLiteral("wh: ")}) {
            const int ka = la[i].indexOf(key);
            const int kb = lb[i].indexOf(key);
            if (ka < 0 || ka != kb || la[i].left(ka) != lb[i].left(kb))
                continue;
            const QStringList va = la[i].mid(ka + key.size()).split(QStringLiteral(", "));
            const QStringList vb = lb[i].mid(kb + key.size()).split(QStringLiteral(", "));
            bool close = va.size() == vb.size();
            for (int k = 0; close && k < va.size(); ++k)
                close = std::abs(va[k].toDouble() - vb[k].toDouble()) <= 2e-4;
            if (close)
                goto next_line;
        }
        return false;
    next_line:;
    }
    return true;
}

class Peer {
public:
    // `presenter`: who the participant is told presents.
    Peer(const std::string& role, const std::string& user, const std::string& token, bool im_channel,
         const std::string& presenter = kPresenter)
    {
        km::test::ChildProcess::Options options;
        options.pipeInput = true;
        const char* bin = std::getenv("KM_BIN_DIR");
        m_child = std::make_unique<km::test::ChildProcess>(
            std::string(bin ? bin : ".") + "/Inkwell_board_peer",
            std::vector<std::string>{role, user, token, presenter, im_channel ? "1" : "0", kTickScale}, options);
    }
    // The next line that starts with `prefix`.
    bool waitFor(const std::string& prefix, std::string* line = nullptr, int timeoutMs = 15000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string got;
        while (std::chrono::steady_clock::now() < end) {
            if (!m_child->readLine(got, 500))
                continue;
            if (got.rfind(prefix, 0) == 0) {
                if (line)
                    *line = got;
                return true;
            }
        }
        return false;
    }
    void send(const std::string& line) { m_child->writeLine(line); }
    // Waits until the participant's role shows `page` ("<board> <page>").
    bool shows(const std::string& page) { return answers("sid", "SID", "SID " + page); }
    // Waits until the board itself shows `page` and takes input: the role
    // names the page as soon as its switch is answered, the board only once
    // the page's data have come, and a stroke drawn before that is dropped.
    bool boardTakesInputOn(const std::string& page) { return answers("board", "BOARD", "BOARD " + page + " 1"); }
    // Asks `command` until its answer (the line starting with `prefix`) is
    // `expected`.
    bool answers(const std::string& command, const std::string& prefix, const std::string& expected)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        std::string line;
        while (std::chrono::steady_clock::now() < end) {
            send(command);
            if (waitFor(prefix, &line) && line == expected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string dump(const std::string& page)
    {
        send("dump " + page);
        std::string line;
        return waitFor("DUMP", &line) ? line : std::string("(no answer)");
    }
    // The page's merged records as the data cache's dump writes them.
    std::string dataDump(const std::string& page, const std::string& path)
    {
        send("datadump " + path);
        std::string line;
        if (!waitFor("DATADUMP ", &line))
            return "(no answer)";
        return PageRecordsOfDump(line.substr(9), page);
    }
    // The board's back buffer after a full render; null when it has none.
    QImage capture(const std::string& file)
    {
        send("capture " + file);
        std::string line;
        if (!waitFor("CAPTURE", &line) || line == "CAPTURE none" || line == "CAPTURE failed")
            return QImage();
        return QImage(QString::fromStdString(file));
    }
    // Draws stroke `seq` dot by dot.
    void draw(int seq, int from, int to)
    {
        for (int i = from; i < to; ++i) {
            send("dot " + std::to_string(seq) + " " + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Peer()
    {
        send("quit");
        if (m_child->wait(5000) < 0)
            m_child->kill(9);
    }

private:
    std::unique_ptr<km::test::ChildProcess> m_child;
};

class BoardPeerTest : public channeltest::BoardCloudTest, public ::testing::WithParamInterface<bool> {
protected:
    void CutMidStroke(const std::string& channel);
    // A presenter and an audience, both showing page 42 1.
    void StartOnPage(std::unique_ptr<Peer>& presenter, std::unique_ptr<Peer>& audience)
    {
        const bool im_channel = GetParam();
        presenter = std::make_unique<Peer>("presenter", kPresenter, Token(kPresenter), im_channel);
        ASSERT_TRUE(presenter->waitFor("READY"));
        audience = std::make_unique<Peer>("audience", "200002", Token("200002"), im_channel);
        ASSERT_TRUE(audience->waitFor("READY"));
        presenter->send("page 42 1");
        ASSERT_TRUE(presenter->waitFor("PAGE 0"));
        ASSERT_TRUE(presenter->shows("42 1"));
        ASSERT_TRUE(audience->shows("42 1"));
        // What the presenter adds before its board takes input is dropped
        // (on a loaded machine the page's data come seconds after the switch).
        ASSERT_TRUE(presenter->boardTakesInputOn("42 1"));
    }
    std::string Token(const std::string& user)
    {
        const std::string token = "tok-peer-" + user;
        Json::Value session;
        session["user_id"] = user;
        // The board login of a signed-in account, as a guest login makes one.
        session["customer_id"] = m_script->createAccount("13600" + user, "board-pw1", "u" + user).get("customer_id", 0);
        EXPECT_TRUE(m_script->put("boardtoken", token, session));
        return token;
    }
    // Waits until both dumps of a page are `expected` ("DUMP <uid>_<seq>:<dots> ...").
    static bool SameDump(Peer& a, Peer& b, const std::string& page, const std::string& expected, std::string* last)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            const std::string da = a.dump(page);
            const std::string db = b.dump(page);
            *last = da + " | " + db;
            if (da == expected && db == expected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Both data caches hold the same records of the page.
    static void ExpectSameData(Peer& a, Peer& b, const std::string& page)
    {
        const char* home = std::getenv("HOME");
        const std::string base = std::string(home ? home : ".") + "/dump-";
        const std::string da = a.dataDump(page, base + "a");
        EXPECT_EQ(da.rfind("\t\t key_ioi: ", 0), 0u) << da;
        const std::string db = b.dataDump(page, base + "b");
        EXPECT_TRUE(SameDumpRecords(da, db)) << da << "\n-- against --\n" << db;
    }
    // Both boards draw the same picture, with the strokes' blue in it.
    static void ExpectSamePictures(Peer& a, Peer& b, const std::string& page)
    {
        std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + page;
        std::replace(name.begin(), name.end(), '/', '_');
        std::replace(name.begin(), name.end(), ' ', '_');
        const char* home = std::getenv("HOME");
        const std::string base = std::string(home ? home : ".") + "/board-" + name;
        const QImage ia = a.capture(base + "-a.png");
        const QImage ib = b.capture(base + "-b.png");
        ASSERT_FALSE(ia.isNull());
        ASSERT_FALSE(ib.isNull());
        ASSERT_EQ(ia.size(), ib.size());
        int differing = 0;
        int blue = 0;
        for (int y = 0; y < ia.height(); ++y)
            for (int x = 0; x < ia.width(); ++x) {
                const QColor ca = ia.pixelColor(x, y);
                const QColor cb = ib.pixelColor(x, y);
                if (std::abs(ca.red() - cb.red()) > 16 || std::abs(ca.green() - cb.green()) > 16 ||
                    std::abs(ca.blue() - cb.blue()) > 16 || std::abs(ca.alpha() - cb.alpha()) > 16)
                    ++differing;
                if (ca.alpha() > 128 && ca.blue() > 160 && ca.red() < 96 && ca.green() < 96)
                    ++blue;
            }
        EXPECT_LE(differing, ia.width() * ia.height() / 500) << base;
        EXPECT_GT(blue, 50) << "the stroke is drawn: " << base;
    }
};

TEST_P(BoardPeerTest, StrokesAPageSwitchAndALateJoinArrive)
{
    const bool im_channel = GetParam();
    Peer presenter("presenter", kPresenter, Token(kPresenter), im_channel);
    ASSERT_TRUE(presenter.waitFor("READY"));
    Peer audience("audience", "200002", Token("200002"), im_channel);
    ASSERT_TRUE(audience.waitFor("READY"));
    std::string last;

    presenter.send("page 42 1");
    ASSERT_TRUE(presenter.waitFor("PAGE 0"));
    ASSERT_TRUE(presenter.shows("42 1"));
    ASSERT_TRUE(audience.shows("42 1"));
    presenter.draw(1, 0, 30);
    ASSERT_TRUE(SameDump(presenter, audience, "42 1", "DUMP 200001_1:30", &last)) << last;
    ExpectSameData(presenter, audience, "42 1");

    presenter.send("page 42 2");
    ASSERT_TRUE(presenter.waitFor("PAGE 0"));
    ASSERT_TRUE(presenter.shows("42 2"));
    ASSERT_TRUE(audience.shows("42 2"));
    presenter.draw(2, 0, 20);
    ASSERT_TRUE(SameDump(presenter, audience, "42 2", "DUMP 200001_2:20", &last)) << last;
    ExpectSameData(presenter, audience, "42 2");

    // A participant joining now gets the room's page from the stored vectors.
    Peer late("audience", "200003", Token("200003"), im_channel);
    ASSERT_TRUE(late.waitFor("READY"));
    ASSERT_TRUE(SameDump(presenter, late, "42 2", "DUMP 200001_2:20", &last)) << last;
    ExpectSameData(presenter, late, "42 2");
    // The dots went to the presenter's role, not through its board: the
    // receivers' boards are the ones that draw them.
    ExpectSamePictures(audience, late, "42 2");
}

// The page a presenter switched to stays the room's after another takes
// over: a participant starting later, told the new presenter, shows it and
// its strokes.
TEST_P(BoardPeerTest, ALateJoinerAfterAPresenterChangeSeesThePageAndItsStrokes)
{
    const bool im_channel = GetParam();
    Peer presenter("presenter", kPresenter, Token(kPresenter), im_channel);
    ASSERT_TRUE(presenter.waitFor("READY"));
    presenter.send("page 42 3");
    ASSERT_TRUE(presenter.waitFor("PAGE 0"));
    ASSERT_TRUE(presenter.shows("42 3"));
    presenter.draw(1, 0, 30);
    std::string last;
    Peer watcher("audience", "200002", Token("200002"), im_channel);
    ASSERT_TRUE(watcher.waitFor("READY"));
    ASSERT_TRUE(SameDump(presenter, watcher, "42 3", "DUMP 200001_1:30", &last)) << last;

    // 200002 presents now; 200001 is a plain member.
    Peer late("audience", "200003", Token("200003"), im_channel, "200002");
    ASSERT_TRUE(late.waitFor("READY"));
    EXPECT_TRUE(late.shows("42 3"));
    ASSERT_TRUE(SameDump(presenter, late, "42 3", "DUMP 200001_1:30", &last)) << last;

    // The new presenter's own board, starting afresh, takes the room's page
    // too. (With the IM group the presenter starts on the page its host names
    // from the room's board list instead.)
    if (im_channel)
        return;
    Peer fresh("presenter", "200002", Token("200002"), im_channel, "200002");
    ASSERT_TRUE(fresh.waitFor("READY"));
    EXPECT_TRUE(fresh.shows("42 3"));
    ASSERT_TRUE(SameDump(presenter, fresh, "42 3", "DUMP 200001_1:30", &last)) << last;
}

TEST_P(BoardPeerTest, AStrokeDrawnOnTheBoardLooksTheSameOnBothBoards)
{
    std::unique_ptr<Peer> presenting;
    std::unique_ptr<Peer> following;
    ASSERT_NO_FATAL_FAILURE(StartOnPage(presenting, following));
    presenting->send("pen 200");
    ASSERT_TRUE(presenting->waitFor("PEN done"));
    // The board made the stroke: one object of the presenter's on the page.
    // The board hands its last dots on up to 400 ms after the stroke: both
    // boards must agree and stay so for longer than that.
    std::string mine;
    std::string agreed;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        mine = presenting->dump("42 1");
        if (mine.rfind("DUMP 200001_", 0) == 0 && following->dump("42 1") == mine) {
            if (mine == agreed)
                break;
            agreed = mine;
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            continue;
        }
        agreed.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(mine.rfind("DUMP 200001_", 0), 0u) << mine;
    ASSERT_EQ(following->dump("42 1"), mine);
    ExpectSameData(*presenting, *following, "42 1");
    ExpectSamePictures(*presenting, *following, "42 1");
}

// Half a stroke, then the presenter's socket of `channel` ("im" or "board")
// goes without a close frame; the rest is drawn while it is down.
void BoardPeerTest::CutMidStroke(const std::string& channel)
{
    const bool im_channel = GetParam();
    std::unique_ptr<Peer> presenting;
    std::unique_ptr<Peer> following;
    ASSERT_NO_FATAL_FAILURE(StartOnPage(presenting, following));
    Peer& presenter = *presenting;
    Peer& audience = *following;
    std::string last;
    presenter.draw(1, 0, 20);
    ASSERT_TRUE(SameDump(presenter, audience, "42 1", "DUMP 200001_1:20", &last)) << last;
    Json::Value body;
    body["channel"] = channel;
    body["user_id"] = kPresenter;
    body["requested"] = false;
    Json::Value reply;
    ASSERT_EQ(localcloud::PostJson("/_script/disconnect", body, reply), 200);
    presenter.draw(1, 20, 40);
    // A lost board socket shows when its command's time runs out.
    ASSERT_TRUE(presenter.waitFor("RESTORED", nullptr, 30000));
    // Everyone has the whole stroke: the dots drawn while the socket was
    // down travel after the restore, and the presenter's own data agree.
    ASSERT_TRUE(SameDump(presenter, audience, "42 1", "DUMP 200001_1:40", &last)) << last;
    ExpectSameData(presenter, audience, "42 1");
    // A participant joining now reads the same stroke from the room.
    Peer late("audience", "200003", Token("200003"), im_channel);
    ASSERT_TRUE(late.waitFor("READY"));
    ASSERT_TRUE(SameDump(audience, late, "42 1", "DUMP 200001_1:40", &last)) << last;
    ExpectSameData(audience, late, "42 1");
    ExpectSamePictures(audience, late, "42 1");
}

TEST_P(BoardPeerTest, AStrokeCutByALostImSocketArrivesWhole)
{
    CutMidStroke("im");
}

TEST_P(BoardPeerTest, AStrokeCutByALostBoardSocketArrivesWhole)
{
    CutMidStroke("board");
}

TEST_P(BoardPeerTest, ForgedSwitchesAndAuthorsAreRefused)
{
    std::unique_ptr<Peer> presenting;
    std::unique_ptr<Peer> following;
    ASSERT_NO_FATAL_FAILURE(StartOnPage(presenting, following));
    Peer& presenter = *presenting;
    Peer& audience = *following;
    presenter.draw(1, 0, 10);
    std::string last;
    ASSERT_TRUE(SameDump(presenter, audience, "42 1", "DUMP 200001_1:10", &last)) << last;
    // Another member sends a switch and a stroke in the presenter's name.
    channeltest::ImPeer forger(m_server.port(), "200009", ImSignature("200009"), "room-1");
    ASSERT_TRUE(forger.ok());
    Util::Path::SetCurrentUIDInt(200001);
    forger.sendBoardText(CTIMChannel::SwitchPageMessageJson({42, 7}, 1, 0, 3, L"", 0));
    std::string forged;
    ASSERT_TRUE(CTIMChannel::VectorMessageJson({42, 1}, {channeltest::Stroke(200001, 99, 5)}, forged));
    forger.sendBoardText(forged);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    audience.send("sid");
    std::string sid;
    ASSERT_TRUE(audience.waitFor("SID", &sid));
    EXPECT_EQ(sid, "SID 42 1");
    EXPECT_EQ(audience.dump("42 1").find("200001_99"), std::string::npos);
}

// The presenter's movie and what its controls do reach the audience's movie
// element and record: the movie itself, a seek (position and the play stamp
// it sets), a play (which this build's empty stream engine ends at once with
// its error and a pause at the start) and a pause. Each step waits until both
// boards show the step's values from a record newer than the last step's.
TEST_P(BoardPeerTest, MovieAndItsPlayPauseAndSeekReachTheOtherBoard)
{
    std::unique_ptr<Peer> presenter, audience;
    ASSERT_NO_FATAL_FAILURE(StartOnPage(presenter, audience));
    presenter->send("movie http://127.0.0.1:" + std::to_string(m_server.port()) + "/files/clip.mp4");
    std::string line;
    ASSERT_TRUE(presenter->waitFor("MOVIE", &line));
    EXPECT_EQ(line, "MOVIE 0");
    auto state = [](Peer& p) {
        p.send("mstate");
        std::string got;
        return p.waitFor("MSTATE", &got) ? got : std::string("(no answer)");
    };
    std::string movie; // "<uid>_<seq>", the same on both sides
    long long tick = -1;
    // Both boards show the movie with one of `values` ("<state> <position>
    // status <s> manual <ts> auto <ts>") from a record newer than the last step's.
    auto reach = [&](const std::string& step, const std::vector<std::string>& values) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        std::string a, b;
        while (std::chrono::steady_clock::now() < end) {
            a = state(*presenter);
            b = state(*audience);
            const size_t id_end = a.find(' ', 7);
            const size_t tick_at = a.rfind(" tick ");
            if (a != "MSTATE none" && a == b && id_end != std::string::npos && tick_at != std::string::npos &&
                std::find(values.begin(), values.end(), a.substr(id_end + 1, tick_at - id_end - 1)) != values.end() &&
                std::stoll(a.substr(tick_at + 6)) > tick) {
                const std::string id = a.substr(7, id_end - 7);
                EXPECT_TRUE(movie.empty() || movie == id) << step << ": another movie " << a;
                movie = id;
                tick = std::stoll(a.substr(tick_at + 6));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << step << ": " << a << " | " << b;
    };
    // The record as the movie was added, or as the element restates it when
    // it becomes active (a forced sync: no automatic stamp), whichever of the
    // two the first look finds on a busy machine.
    reach("added", {"0 0 status 1 manual 0 auto 0", "0 0 status 1 manual 0 auto -1"});
    EXPECT_EQ(movie.rfind(std::string(kPresenter) + "_", 0), 0u) << movie;
    presenter->send("mseek 5000");
    ASSERT_TRUE(presenter->waitFor("MDONE", &line));
    EXPECT_EQ(line, "MDONE 1");
    reach("seek", {"0 5000 status 1 manual 5000 auto -1"});
    presenter->send("mplay");
    ASSERT_TRUE(presenter->waitFor("MDONE", &line));
    EXPECT_EQ(line, "MDONE 1");
    reach("play", {"0 0 status 1 manual 0 auto -1"});
    presenter->send("mpause");
    ASSERT_TRUE(presenter->waitFor("MDONE", &line));
    EXPECT_EQ(line, "MDONE 1");
    reach("pause", {"0 0 status 1 manual 0 auto -1"});
}

// Changes of the presenter's music list reach the audience's list element:
// two songs added, then the first row deleted. Both sides' list record and
// element rows must agree after each change.
TEST_P(BoardPeerTest, MusicListChangesReachTheOtherBoard)
{
    std::unique_ptr<Peer> presenter, audience;
    ASSERT_NO_FATAL_FAILURE(StartOnPage(presenter, audience));
    auto list = [](Peer& p) {
        p.send("mulist");
        std::string got;
        return p.waitFor("MULIST", &got) ? got : std::string("(no answer)");
    };
    // Both show the same list with `rows` items in the record and the element.
    auto reach = [&](const std::string& step, size_t rows) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        std::string a, b;
        while (std::chrono::steady_clock::now() < end) {
            a = list(*presenter);
            b = list(*audience);
            const size_t record = a.find(" record");
            const size_t element = a.find(" element");
            const size_t current = a.find(" current");
            if (a == b && record != std::string::npos && element != std::string::npos && current != std::string::npos) {
                const std::string in_record = a.substr(record + 7, element - record - 7);
                const std::string in_element = a.substr(element + 8, current - element - 8);
                if (in_record == in_element &&
                    static_cast<size_t>(std::count(in_record.begin(), in_record.end(), ' ')) == rows)
                    return a;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << step << ": " << a << " | " << b;
        return std::string();
    };
    const std::string base = "http://127.0.0.1:" + std::to_string(m_server.port()) + "/files/";
    std::string line;
    presenter->send("music " + base + "one.mp3");
    ASSERT_TRUE(presenter->waitFor("MUSIC", &line));
    EXPECT_EQ(line, "MUSIC 0");
    const std::string one = reach("first song", 1);
    ASSERT_FALSE(one.empty());
    presenter->send("music " + base + "two.mp3");
    ASSERT_TRUE(presenter->waitFor("MUSIC", &line));
    EXPECT_EQ(line, "MUSIC 0");
    const std::string two = reach("second song", 2);
    ASSERT_FALSE(two.empty());
    EXPECT_EQ(two.rfind(one.substr(0, one.find(" element")), 0), 0u) << "the first row stays: " << one << " / " << two;
    EXPECT_NE(two.find(" owner " + std::string(kPresenter)), std::string::npos) << two;
    presenter->send("mudel 0");
    ASSERT_TRUE(presenter->waitFor("MUDONE", &line));
    EXPECT_EQ(line, "MUDONE 1");
    const std::string left = reach("first row deleted", 1);
    ASSERT_FALSE(left.empty());
    // The row left is the second song's.
    auto rows = [](const std::string& l) {
        const size_t from = l.find(" record") + 7;
        return l.substr(from, l.find(" element") - from);
    };
    const std::string both = rows(two);
    EXPECT_EQ(rows(left), both.substr(both.rfind(' '))) << left << " / " << two;
}

INSTANTIATE_TEST_SUITE_P(ImChannel, BoardPeerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
