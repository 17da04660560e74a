/*
 * Drives several real clients through a meeting, from sign-in to shared screens and a crash of the
 * cloud. A Seat ties one client to its display, input and account, and works out where a widget
 * lies by joining two sources: the accessibility tree for names and states, and the X server for
 * the true places and stacking of windows. The fixture's clicks poll both until the target can be
 * reached, and then send input. The steps build on each other: StartAndSignIn, StartMeeting, which
 * sets m_number, Join, which types it, and FindRoom, which sets each seat's room and roomWindow
 * for the later steps; LogInAndMeet runs them all in order.
 */
#include "meetingfixture.h"

#include <csignal>
#include <deque>
#include <fstream>
#include <iostream>
#include <set>

namespace e2e {

// Goes by bytes: those of a multi-byte UTF-8 character lie outside '0' to '9', so the Chinese text
// around a number drops out. "（会议号：123 456）" gives "123456".
std::string Digits(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

// Writes size before place, as X geometries do: 60 x 30 at (512, 8) becomes "60x30+512+8".
std::string Describe(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

// StartMeeting, FindRoom and roomLacks tell the room's window from the client's others by a label
// with this text.
std::string RoomTitle(const std::string& number) { return "会议号：" + number; }

// The caption is captured by value because the returned matcher outlives this call. Both roles are
// accepted, so a button that can stay pressed and shows up as a check box is found as well.
std::function<bool(const A11yNode&)> ToolBarButton(const std::string& caption)
{
    return [caption](const A11yNode& n) {
        if (n.name() != caption)
            return false;
        const std::string role = n.role();
        return role == "push button" || role == "check box";
    };
}

// Walks all windows of the application from a root fetched anew, so repeated calls see the tree as
// it is now. A client that is not registered yet gives no node, the same as no match.
std::optional<A11yNode> Seat::find(const std::function<bool(const A11yNode&)>& match) const
{
    std::optional<A11yNode> root = app();
    return root ? FindFirst(*root, match) : std::nullopt;
}

// Returns the top window that holds the match, not the match itself, so that callers can search on
// inside that window.
std::optional<A11yNode> Seat::windowWith(const std::function<bool(const A11yNode&)>& match) const
{
    std::optional<A11yNode> root = app();
    if (!root)
        return std::nullopt;
    for (const A11yNode& w : TopWindows(*root))
        if (FindFirst(w, match))
            return w;
    return std::nullopt;
}

// Looks among this client's own children, so the hosts of another client are not counted.
std::vector<pid_t> Seat::hosts() const { return ChildrenNamed(client->pid(), "Slatehost"); }

std::vector<VirtualDisplay::Window> Seat::hostWindows() const
{
    std::vector<VirtualDisplay::Window> all;
    for (pid_t host : hosts())
        for (const VirtualDisplay::Window& w : display->windowsOf(host))
            all.push_back(w);
    return all;
}

// The size test passes over smaller windows with the same title. The result is cut to the screen,
// so a point taken from it can be reached by the pointer even if the window hangs over the edge.
std::optional<QRect> Seat::board(pid_t host) const
{
    for (const VirtualDisplay::Window& w : display->windowsOf(host))
        if (w.title == "共享白板" && w.rect.width() > 400 && w.rect.height() > 300)
            return w.rect.intersected(QRect(0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight));
    return std::nullopt;
}

bool Seat::showsWindowAt(const QRect& place) const
{
    for (const VirtualDisplay::Window& w : display->windowsOf(client->pid()))
        if (w.rect == place)
            return true;
    return false;
}

// Corrects the tree's idea of a place by the X server's. With the node at (20, 30) in a window the
// tree puts at (0, 0), and a window of the same size really at (100, 50), the shift is (100, 50)
// and the result lies at (120, 80). Without a window to compare, the tree's extents are returned
// as they are.
QRect Seat::place(const A11yNode& node) const
{
    const QRect e = node.extents();
    std::optional<A11yNode> root = app();
    if (!root || e.isEmpty())
        return e;
    // The smallest window around the node is taken, since a dialog or menu may lie wholly inside
    // the bounds of a larger window.
    std::optional<QRect> best;
    for (const A11yNode& w : TopWindows(*root)) {
        const QRect r = w.extents();
        if (r.contains(e) && (!best || r.width() * r.height() < best->width() * best->height()))
            best = r;
    }
    if (!best)
        return e;
    std::optional<QPoint> shift;
    for (const VirtualDisplay::Window& x : display->windowsOf(client->pid()))
        if (x.rect.size() == best->size()) {
            // Windows are paired by size alone. Of several equal ones the nearest wins, so a
            // window the tree already places rightly gets a shift of zero.
            const QPoint d = x.rect.topLeft() - best->topLeft();
            if (!shift || d.manhattanLength() < shift->manhattanLength())
                shift = d;
        }
    return shift ? e.translated(*shift) : e;
}

// Tells whether input at this place would get to the client. The topmost window at the centre must
// be the client's and must contain the whole place; a window covering just a corner is not
// noticed.
bool Seat::reaches(const QRect& place) const
{
    const VirtualDisplay::Hit hit = display->windowAt(place.center());
    if (hit.id == 0 || hit.pid != client->pid())
        return false;
    for (const VirtualDisplay::Window& w : display->windowsOf(client->pid()))
        if (w.id == hit.id)
            return w.rect.contains(place);
    return false;
}

// Text for the log when a click cannot be made: which window lies over the centre and whose it is.
// Title and place are added if the window is among those listed for that pid.
std::string Seat::at(const QRect& place) const
{
    const VirtualDisplay::Hit hit = display->windowAt(place.center());
    if (hit.id == 0)
        return "no program's window there";
    std::string text = "there lies window " + std::to_string(hit.id) + " of pid " + std::to_string(hit.pid);
    for (const VirtualDisplay::Window& w : display->windowsOf(hit.pid))
        if (w.id == hit.id)
            text += " \"" + w.title + "\" at " + Describe(w.rect);
    return text + (hit.pid == client->pid() ? " (the client's)" : "");
}

QRect Seat::roomPlace() const
{
    // The server's rectangle of the room is current; the accessibility
    // tree's extents can lag a move or a resize on a busy machine.
    for (const VirtualDisplay::Window& w : display->windowsOf(client->pid()))
        if (roomWindow != 0 && w.id == roomWindow)
            return w.rect;
    // Reached before FindRoom has set roomWindow, or when that window is no longer listed. The
    // lambda leaves its last look in found, so the result is empty if there is no room or its
    // place stays empty up to the time limit.
    QRect found;
    if (room)
        Eventually([&] { return !(found = place(*room)).isEmpty(); });
    return found;
}

std::vector<QRect> Seat::windowsButRoom() const
{
    // While roomWindow is 0 nothing is left out, as no X window has the id 0.
    std::vector<QRect> out;
    for (const VirtualDisplay::Window& w : display->windowsOf(client->pid()))
        if (w.id != roomWindow)
            out.push_back(w.rect);
    return out;
}

// An empty answer means that the room shows everybody. Otherwise the text can go straight into a
// failure message: "no room", or "no tile of " and the missing nicknames with commas between them.
std::string Seat::roomLacks(const std::string& number, const std::vector<Account>& accounts) const
{
    std::optional<A11yNode> shown = windowWith(RoleAndName("label", RoomTitle(number)));
    if (!shown)
        return "no room";
    // One walk through the room for all tiles.
    std::set<std::string> tiles;
    for (const A11yNode& tile : FindAll(*shown, [](const A11yNode& n) { return n.role() == "filler"; }))
        tiles.insert(tile.name());
    std::string lacking;
    for (const Account& a : accounts)
        if (!tiles.count(a.nickname))
            lacking += (lacking.empty() ? "no tile of " : ", ") + a.nickname;
    return lacking;
}

std::string Seat::dump() const
{
    std::optional<A11yNode> root = app();
    return root ? root->dump() : std::string("(no accessible application)\n");
}

namespace {

// The port and pid the cloud folder's port file names (0 when none).
std::pair<int, int> PortFileOf(const std::string& folder)
{
    std::ifstream in(folder + "/localcloud.port");
    // A file that is missing or empty leaves both at 0. Callers take a pid of 0 for no cloud.
    int port = 0;
    int pid = 0;
    in >> port >> pid;
    return {port, pid};
}

} // namespace

// Reads the file again on each call, because a cloud started anew shows itself by a new pid there.
std::pair<int, int> MeetingFixture::CloudNow() const { return PortFileOf(m_cloudFolder); }

void MeetingFixture::SetUp()
{
    EndToEndFixture::SetUp();
    // A failed ASSERT leaves just the function it stands in, so a failure in the base has to be
    // asked for here.
    if (HasFatalFailure())
        return;
    const std::vector<Account> accounts = Accounts();
    ASSERT_GE(accounts.size(), m_clients.size());
    m_seats.resize(m_clients.size());
    for (size_t i = 0; i < m_clients.size(); ++i) {
        // Client and display are borrowed: m_clients and m_displays own them and must outlive the
        // seats' use of them. The input connection belongs to the seat.
        m_seats[i].client = m_clients[i].get();
        m_seats[i].display = m_displays[i].get();
        m_seats[i].input = std::make_unique<XInput>(m_displays[i]->name());
        ASSERT_TRUE(m_seats[i].input->ok());
        m_seats[i].account = accounts[i];
        ASSERT_FALSE(script().createAccount(accounts[i].phone, accounts[i].password, accounts[i].nickname).isNull());
    }
    // Kept so that TearDown can tell a cloud the clients started from the fixture's own.
    m_firstCloudPid = CloudNow().second;
}

void MeetingFixture::TearDown()
{
    // Input connections go before their servers do (a lost server ends the
    // process through Xlib's I/O error handler).
    for (Seat& seat : m_seats)
        seat.input.reset();
    EndToEndFixture::TearDown();
    // A cloud the clients started again is no child of ours: it goes by its pid.
    const int pid = CloudNow().second;
    // The test for a pid above 0 matters: kill with pid 0 would signal this program's own process
    // group. Signal 0 sends nothing and just asks whether the process exists, which stands in for
    // waiting on a process that is not a child. After ten seconds it is killed outright.
    if (pid > 0 && pid != m_firstCloudPid && ::kill(pid, SIGTERM) == 0 &&
        !km::test::waitUntil([&] { return ::kill(pid, 0) != 0; }, std::chrono::seconds(10)))
        ::kill(pid, SIGKILL);
}

void MeetingFixture::KeepEvidence()
{
    EndToEndFixture::KeepEvidence();
    // The client is null if SetUp stopped before it filled this seat. The trees can be read once
    // StartClients has set m_accessible.
    for (const Seat& seat : m_seats)
        if (seat.client && m_accessible)
            km::test::writeFile(ArtifactFolder() + "/failure/" + EvidencePrefix() + "-tree-" + seat.client->label() +
                                    ".txt",
                                seat.dump());
}

// Keeps stacking order and screen from the moment of the miss, before later steps or the tear-down
// change them.
void MeetingFixture::KeepUnclicked(Seat& seat)
{
    std::cout << "[ CLICK    ] " << seat.client->label() << "'s windows, bottom to top (the client is pid "
              << seat.client->pid() << "):\n"
              << seat.display->stacking() << std::flush;
    SavePicture(seat.screen(), ArtifactFolder() + "/failure", EvidencePrefix() + "-unclicked", seat.client->label(),
                "screen");
}

// Keeps the pointer in small motion from a thread of its own while the caller is busy walking the
// tree. m_at and m_stop are shared with that thread and guarded by m_mutex.
MovingHand::MovingHand(const std::string& display, QPoint at)
    : m_at(at)
{
    m_thread = std::thread([this, display] {
        // The thread opens its own connection to the display rather than sharing the seat's input
        // with the test's thread.
        XInput input(display);
        bool aside = false;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            // Six pixels apart: the tool bar counts a move of more than four.
            const QPoint to = m_at + QPoint(aside ? 3 : -3, 0);
            aside = !aside;
            // The target was worked out under the lock; the move itself runs without it, so aim
            // and the destructor need not wait for the X server.
            lock.unlock();
            input.move(to);
            lock.lock();
            // Several moves within each of the bar's half-second looks.
            m_wake.wait_for(lock, std::chrono::milliseconds(150), [this] { return m_stop; });
        }
    });
}

MovingHand::~MovingHand()
{
    {
        // Set under the lock, so the thread cannot check m_stop, miss the notify and then sleep
        // on.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // Once this returns no further move comes. PressToolBar relies on that when it ends the hand
    // just before its click.
    m_thread.join();
}

// The new place counts from the thread's next move, which is due within about 150 milliseconds.
void MovingHand::aim(QPoint at)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_at = at;
}

// Polls with look until the node is enabled, has held its place over two sightings and is not
// covered, then clicks where the last look saw it. Each poll calls look again, so a widget that is
// rebuilt meanwhile is no trouble. When the limit runs out it logs the reason, keeps evidence and
// returns false without a click.
bool MeetingFixture::ClickWhenReady(Seat& seat, const std::function<std::optional<A11yNode>()>& look,
                                    std::chrono::milliseconds limit, const std::function<void()>& beforeClick)
{
    std::optional<QRect> last;
    QRect place;
    std::string why = "not found", covered;
    std::deque<std::string> looks; // the last few, for a failure
    const bool ready = Eventually([&] {
        std::optional<A11yNode> node = look();
        // A missing, disabled or placeless node all end up as an empty rectangle, which fails this
        // look.
        const QRect now = node && node->enabled() ? seat.place(*node) : QRect();
        // Still: where the last look that found it saw it (a walk of the
        // tree that misses it on a loaded machine is no move).
        const bool still = !now.isEmpty() && last && *last == now;
        // An empty look leaves last alone: the sightings "60x30+10+20", none, "60x30+10+20" count
        // as still on the third look.
        if (!now.isEmpty())
            last = now;
        looks.push_back(!node ? "none" : now.isEmpty() ? "no place" : Describe(now));
        if (looks.size() > 6)
            looks.pop_front();
        place = now;
        if (!node || now.isEmpty()) {
            why = !node ? "not found" : !node->enabled() ? "\"" + node->name() + "\" disabled" : "no place";
            return false;
        }
        why = "\"" + node->name() + "\" at " + Describe(now) + (still ? "" : " moving");
        if (!still)
            return false;
        if (seat.reaches(now))
            return true;
        // Shown in the tree, still, and yet covered: a click now would be lost.
        if (covered.empty())
            covered = why + ", " + seat.at(now);
        return false;
    }, limit);
    // The click will go ahead, but the log notes what had covered the target first.
    if (ready && !covered.empty())
        std::cout << "[ CLICK    ] " << seat.client->label() << ": waited, " << covered << std::endl;
    if (!ready) {
        std::string seen;
        for (const std::string& l : looks)
            seen += (seen.empty() ? "" : ", ") + l;
        std::cout << "[ CLICK    ] " << seat.client->label() << ": no click, " << why << " (last looks: " << seen
                  << "); " << seat.at(place) << std::endl;
        KeepUnclicked(seat);
        return false;
    }
    // Runs at the last moment and only if a click follows, so a caller can stop whatever moves the
    // pointer.
    if (beforeClick)
        beforeClick();
    return seat.input->click(place);
}

// For places known from window geometry, without a tree node. It does not check that the place
// holds still; PressPopupRow and EndOwnShare do that beforehand by comparing two looks.
bool MeetingFixture::ClickPlaceWhenReady(Seat& seat, const QRect& place, std::chrono::milliseconds limit)
{
    if (!Eventually([&] { return seat.reaches(place); }, limit)) {
        std::cout << "[ CLICK    ] " << seat.client->label() << ": no click at " << Describe(place) << "; "
                  << seat.at(place) << std::endl;
        KeepUnclicked(seat);
        return false;
    }
    return seat.input->click(place);
}

bool MeetingFixture::Press(Seat& seat, const std::function<bool(const A11yNode&)>& match)
{
    return ClickWhenReady(seat, [&] { return seat.find(match); });
}

bool MeetingFixture::PressButton(Seat& seat, const std::string& name)
{
    return Press(seat, RoleAndName("push button", name));
}

// For button names that occur in more than one window: the marker picks the window first. Both are
// looked up anew on each poll.
bool MeetingFixture::PressInWindowWith(Seat& seat, const std::function<bool(const A11yNode&)>& marker,
                                       const std::string& name)
{
    return ClickWhenReady(seat, [&]() -> std::optional<A11yNode> {
        std::optional<A11yNode> window = seat.windowWith(marker);
        return window ? FindFirst(*window, RoleAndName("push button", name)) : std::nullopt;
    });
}

bool MeetingFixture::TypeInto(Seat& seat, const std::function<bool(const A11yNode&)>& field, const std::string& text)
{
    if (!Press(seat, field))
        return false;
    // Keys go to whatever has the focus, so typing waits until the field reports it. The field is
    // not cleared here, which is why Join skips a field that already holds the number.
    if (!Eventually([&] {
            auto now = seat.find(field);
            return now && now->focused();
        }))
        return false;
    return seat.input->type(text);
}

bool MeetingFixture::Tick(Seat& seat, const std::function<bool(const A11yNode&)>& box, bool on)
{
    std::optional<A11yNode> node;
    if (!Eventually([&] { return (node = seat.find(box)).has_value(); }))
        return false;
    // A click flips the box, so it is made only when the state differs from the wanted one.
    // Calling Tick twice with the same value clicks at most once.
    if (node->checked() != on && !ClickWhenReady(seat, [&] { return seat.find(box); }))
        return false;
    return Eventually([&] {
        auto now = seat.find(box);
        return now && now->checked() == on;
    });
}

// Needs seat.room, so FindRoom must have run. With an empty opened matcher, success means that the
// click was made; otherwise what the button opens must appear too.
bool MeetingFixture::PressToolBar(Seat& seat, const std::string& caption,
                                  const std::function<bool(const A11yNode&)>& opened)
{
    // If it is open already the button is left alone, as another press might close it.
    if (opened && seat.find(opened))
        return true;
    // The hand keeps moving while the tree is walked: over the room until the
    // bar shows, then on the button. It rests for the click, which comes
    // well within the bar's five seconds.
    std::optional<MovingHand> hand;
    hand.emplace(seat.display->name(), seat.place(*seat.room).center());
    const bool clicked = ClickWhenReady(
        seat,
        [&]() -> std::optional<A11yNode> {
            std::optional<A11yNode> button = seat.find(ToolBarButton(caption));
            // While the bar is hidden the button is missing or has no extents. The hand then goes
            // back over the room to bring the bar out.
            if (!button || button->extents().isEmpty()) {
                hand->aim(seat.place(*seat.room).center());
                return std::nullopt;
            }
            hand->aim(seat.place(*button).center());
            return button;
        },
        2 * kStepLimit, [&] { hand.reset(); });
    return clicked && (!opened || Eventually([&] { return seat.find(opened).has_value(); }));
}

// A negative index counts from the end, so -1 is the last row. A menu window 184 high has a panel
// of 184 - 32 = 152 and (152 - 12) / 35 = 4 rows; -1 becomes row 3, which starts 12 + 3 * 35 = 117
// below the panel's top.
bool MeetingFixture::PressPopupRow(Seat& seat, const std::function<bool()>& open, int index)
{
    constexpr int kShadow = 16, kTop = 12, kRow = 35;
    // The windows from before open runs; the menu is recognised as one that is not among them.
    std::set<unsigned long> before;
    for (const VirtualDisplay::Window& w : seat.display->windowsOf(seat.client->pid()))
        before.insert(w.id);
    if (!open())
        return false;
    // The menu's new window, at the same place over two looks.
    std::optional<QRect> menu;
    if (!Eventually([&] {
            const std::optional<QRect> last = menu;
            menu.reset();
            for (const VirtualDisplay::Window& w : seat.display->windowsOf(seat.client->pid()))
                if (!before.count(w.id) && w.rect.width() > 150 && w.rect.width() < 220 &&
                    w.rect.height() > 2 * kShadow + kTop + kRow)
                    menu = w.rect;
            // Without the first test two looks that both found nothing would count as equal.
            return menu && menu == last;
        })) {
        std::cout << "[ CLICK    ] no pop-up menu came on " << seat.client->label() << std::endl;
        return false;
    }
    const QRect panel = menu->adjusted(kShadow, kShadow, -kShadow, -kShadow);
    const int rows = (panel.height() - kTop) / kRow;
    const int row = index < 0 ? rows + index : index;
    if (row < 0 || row >= rows)
        return false;
    // Pulled in by 10 at the sides and 5 above and below, to keep the click off the neighbouring
    // rows.
    const QRect item(panel.left() + 10, panel.top() + kTop + row * kRow + 5, panel.width() - 20, kRow - 10);
    return ClickPlaceWhenReady(seat, item);
}

// Tells from the pointer's picture whether a drawing layer takes input at this point. The room's
// own arrow is grabbed first near its top left corner, as the picture to compare with.
bool MeetingFixture::LayerArmedAt(Seat& seat, const QRect& room, QPoint at)
{
    seat.input->move(room.topLeft() + QPoint(room.width() / 10, 10));
    const QImage arrow = seat.display->cursor();
    seat.input->move(at);
    // Neither the room's arrow nor another: a layer not yet taking input
    // shows an arrow of its own, which differs from the room's.
    bool otherArrow = false;
    // Without the room's arrow there is nothing to compare with, so the answer is false at once
    // and no time is spent polling.
    const bool armed = !arrow.isNull() && Eventually([&] {
        QPoint hot;
        const QImage now = seat.display->cursor(&hot);
        if (now.isNull() || now == arrow)
            return false;
        otherArrow = otherArrow || PointsFromItsCorner(now, hot);
        return !PointsFromItsCorner(now, hot);
    });
    if (otherArrow)
        std::cout << "[ LAYER    ] " << seat.client->label() << "'s layer showed an arrow of its own before its pen"
                  << std::endl;
    return armed;
}

void MeetingFixture::StartClients()
{
    for (Seat& seat : m_seats)
        ASSERT_TRUE(seat.client->start()) << seat.client->label();
    for (Seat& seat : m_seats)
        ASSERT_TRUE(Eventually([&] { return !seat.display->windowsOf(seat.client->pid()).empty(); }))
            << seat.client->label() << " showed no window";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().c_str(), 1);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    // The library finds its bus through the environment set just above; an inherited
    // AT_SPI_BUS_ADDRESS would lead it to another one. The trees are looked at after this call.
    ASSERT_TRUE(InitAccessibility());
    // From here on KeepEvidence may read the trees.
    m_accessible = true;
    for (Seat& seat : m_seats)
        ASSERT_TRUE(Eventually([&] { return seat.app().has_value(); }))
            << seat.client->label() << " never registered for accessibility";
}

// Goes through consent (同意), the log-in page (登录/注册) and the log-in by account (账号登录). Each step
// waits for its own widget, so no pauses are needed between them. It ends with the press on 登录;
// StartAndSignIn checks that the main window came.
void MeetingFixture::SignIn(Seat& seat)
{
    SCOPED_TRACE("sign-in of " + seat.client->label());
    ASSERT_TRUE(PressButton(seat, "同意"));
    ASSERT_TRUE(PressButton(seat, "登录/注册"));
    ASSERT_TRUE(PressButton(seat, "账号登录"));
    ASSERT_TRUE(TypeInto(seat, RoleAndName("text", "请输入账号"), seat.account.phone));
    ASSERT_TRUE(TypeInto(seat, RoleAndName("password text", "请输入密码"), seat.account.password));
    ASSERT_TRUE(Tick(seat, RoleAndName("check box", "我已阅读并同意服务协议和隐私政策")));
    ASSERT_TRUE(PressButton(seat, "登录"));
}

void MeetingFixture::StartMeeting(Seat& host, std::optional<bool> camera)
{
    // The entry on the main window and the button that starts the meeting have the same text;
    // their roles, label here and push button below, tell them apart.
    ASSERT_TRUE(Press(host, RoleAndName("label", "发起会议")));
    // The label may be there before its number is, so the wait goes on until there are digits.
    // m_number must be set before the room is looked for, as the room's title contains it.
    ASSERT_TRUE(Eventually([&] {
        auto label = host.find(NameContains("（会议号："));
        m_number = label ? Digits(label->name()) : std::string();
        return !m_number.empty();
    }));
    // With no value given the camera box stays as the client has it.
    if (camera) {
        ASSERT_TRUE(Tick(host, RoleAndName("check box", "摄像头"), *camera));
    }
    ASSERT_TRUE(PressButton(host, "发起会议"));
    ASSERT_TRUE(Eventually([&] { return host.windowWith(RoleAndName("label", RoomTitle(m_number))).has_value(); }));
}

void MeetingFixture::Join(Seat& seat, bool camera, bool microphone)
{
    SCOPED_TRACE("join of " + seat.client->label());
    ASSERT_TRUE(Press(seat, RoleAndName("label", "加入会议")));
    // A join page shown before keeps the last number it joined.
    std::optional<A11yNode> field;
    ASSERT_TRUE(Eventually([&] { return (field = seat.find(RoleAndName("text", "请输入会议号"))).has_value(); }));
    if (field->text() != m_number) {
        ASSERT_TRUE(TypeInto(seat, RoleAndName("text", "请输入会议号"), m_number));
    }
    ASSERT_TRUE(Tick(seat, RoleAndName("check box", "摄像头"), camera));
    // False leaves the microphone box as it is and does not untick it, whereas the camera box is
    // set either way.
    if (microphone) {
        ASSERT_TRUE(Tick(seat, RoleAndName("check box", "麦克风"), true));
    }
    ASSERT_TRUE(PressButton(seat, "加入会议"));
}

void MeetingFixture::FindRoom(Seat& seat, const std::vector<Account>& accounts)
{
    SCOPED_TRACE("room of " + seat.client->label());
    // An ASSERT, because seat.room is dereferenced below. The tiles are checked with EXPECT, so
    // one run reports all that are missing.
    ASSERT_TRUE(Eventually([&] {
        return (seat.room = seat.windowWith(RoleAndName("label", RoomTitle(m_number)))).has_value();
    })) << "no room";
    for (const Account& other : accounts)
        EXPECT_TRUE(Eventually([&] { return seat.find(RoleAndName("filler", other.nickname)).has_value(); }))
            << "no tile of " << other.nickname;
    // Cleared first, so an id from an earlier room cannot stay. The window is then found by having
    // exactly the place worked out for the room.
    seat.roomWindow = 0;
    for (const VirtualDisplay::Window& w : seat.display->windowsOf(seat.client->pid()))
        if (w.rect == seat.place(*seat.room))
            seat.roomWindow = w.id;
    EXPECT_NE(seat.roomWindow, 0u) << "the room's X window is not found";
}

void MeetingFixture::StartAndSignIn()
{
    StartClients();
    if (HasFatalFailure())
        return;
    for (Seat& seat : m_seats) {
        SignIn(seat);
        if (HasFatalFailure())
            return;
    }
    for (Seat& seat : m_seats)
        ASSERT_TRUE(Eventually([&] { return seat.windowWith(RoleAndName("label", "发起会议")).has_value(); }))
            << seat.client->label() << " shows no main window";
}

// The first seat hosts and the others join in order. cameraOff lists the labels of clients that
// join without a camera; it is not consulted for the host.
void MeetingFixture::LogInAndMeet(const std::vector<std::string>& cameraOff)
{
    StartAndSignIn();
    if (HasFatalFailure())
        return;
    StartMeeting(m_seats.front());
    if (HasFatalFailure())
        return;
    for (size_t i = 1; i < m_seats.size(); ++i) {
        const std::string& label = m_seats[i].client->label();
        Join(m_seats[i], std::find(cameraOff.begin(), cameraOff.end(), label) == cameraOff.end());
        if (HasFatalFailure())
            return;
    }
    // Comes after all the joins, since every room is expected to show a tile for everybody, its
    // own client included.
    for (Seat& seat : m_seats) {
        FindRoom(seat, Everybody());
        if (HasFatalFailure())
            return;
    }
}

std::vector<Account> MeetingFixture::Everybody() const
{
    std::vector<Account> all;
    for (const Seat& seat : m_seats)
        all.push_back(seat.account);
    return all;
}

void MeetingFixture::CrashCloudAndAwaitMembers(const std::string& gid, size_t members, std::chrono::seconds limit)
{
    // The cloud crashes. Nobody but the clients starts it again.
    m_script.reset();
    const auto before = CloudNow();
    // Makes sure that the port file names the very process killed next; otherwise a different pid
    // in the file would not prove a restart.
    ASSERT_EQ(before.second, m_cloud->pid());
    m_cloud->kill(SIGKILL);
    m_cloud->wait(5000);
    const auto crashed = std::chrono::steady_clock::now();
    // The file may still name the dead cloud for a while, so a new pid is asked for, and that
    // process must exist.
    const auto restarted = [&] {
        const auto now = CloudNow();
        return now.second > 0 && now.second != before.second && ::kill(now.second, 0) == 0;
    };
    ASSERT_TRUE(Eventually(restarted, limit)) << "no cloud came back";
    m_crashedAt = crashed;
    std::cout << "[ CLOUD    ] a new cloud answers " << SinceCrash() << " s after the crash" << std::endl;
    // Within the limit all are in the meeting again, as the cloud has it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        limit - (std::chrono::steady_clock::now() - crashed));
    // Members get what is left of the same limit: with 60 seconds in all and a cloud back after
    // 20, they have 40.
    ASSERT_TRUE(Eventually([&] { return script().members(gid).size() == members; }, left))
        << "the cloud has " << script().members(gid).size() << " of " << members << " back";
    std::cout << "[ CLOUD    ] it lists all " << members << " " << SinceCrash() << " s after the crash" << std::endl;
}

// Counts from m_crashedAt, which CrashCloudAndAwaitMembers sets once a new cloud is up. The steady
// clock is not moved by changes to the system time.
double MeetingFixture::SinceCrash() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_crashedAt).count();
}

// The end button ("结束共享") is the share tool bar's second area from the right.
bool MeetingFixture::EndOwnShare(Seat& seat)
{
    constexpr int kToolWidth = 606, kToolHeight = 76;
    // Relative to the bar's top left corner. Its centre is (541, 37), so with the bar at (400, 0)
    // the pointer goes to (941, 37).
    const QRect endArea(512, 8, 60, 60); // in the tool bar
    const auto asked = [](const A11yNode& n) { return n.name() == "确认结束共享？"; };
    // The room comes back at its place and the share's tool bar is gone.
    const auto roomBack = [&] {
        // Needs the roomWindow that FindRoom stored. The bar is known by its exact size, as here
        // it is told apart by nothing else.
        bool room = false, tool = false;
        for (const VirtualDisplay::Window& w : seat.display->windowsOf(seat.client->pid())) {
            room = room || w.id == seat.roomWindow;
            tool = tool || w.rect.size() == QSize(kToolWidth, kToolHeight);
        }
        return room && !tool;
    };
    // The share tool bar comes down while the pointer rests on the tip bar;
    // the pointer then stays on the bar's end area until its place held
    // over two looks.
    std::optional<QRect> tool;
    const bool shown = Eventually([&] {
        const std::optional<QRect> last = tool;
        std::optional<QRect> tip;
        tool.reset();
        for (const VirtualDisplay::Window& w : seat.display->windowsOf(seat.client->pid())) {
            if (w.rect.size() == QSize(kToolWidth, kToolHeight))
                tool = w.rect;
            else if (w.rect.top() <= 2 && w.rect.height() <= 40 && w.rect.width() < 400)
                tip = w.rect;
        }
        if (!tool) {
            if (tip) {
                // Two moves with a rest between them: the second goes 4 pixels aside, because
                // moving to the same point again would be no motion.
                seat.input->move(tip->center());
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                seat.input->move(tip->center() + QPoint(4, 0));
            }
            return false;
        }
        seat.input->move(tool->topLeft() + endArea.center());
        return tool == last;
    });
    // The order matters: tool is dereferenced only after shown is true, and shown implies that the
    // last look found the bar.
    if (!shown || !ClickPlaceWhenReady(seat, endArea.translated(tool->topLeft())))
        return false;
    // The question 确认结束共享？ may come or the share may end without it, so either outcome ends this
    // wait. It is confirmed only if it is there.
    if (!Eventually([&] { return seat.windowWith(asked).has_value() || roomBack(); }))
        return false;
    if (seat.windowWith(asked) && !PressInWindowWith(seat, asked, "确定"))
        return false;
    return Eventually(roomBack);
}

} // namespace e2e
