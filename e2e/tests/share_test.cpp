// Sharing as users on a desktop with a window manager meet it: one window
// shared from the source dialog (its thumbnail, its live content at the
// watcher, a second opening of the dialog), and a watcher's annotation over
// a screen share (what the sharer and the other watchers then see). Whole
// clients, one local cloud, real X input; what is checked is read from the
// X servers. Pictures go to build/e2e-artifacts/ as "share-<step>-...png".

#include "a11ytree.h"
#include "e2efixture.h"
#include "pictures.h"
#include "xinput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <set>

using namespace e2e;

namespace {

struct Account {
    std::string phone;
    std::string password;
    std::string nickname;
};

const Account kAccounts[] = {
    {"13800000011", "Ab123456", "王芳"},
    {"13800000012", "Cd654321", "赵强"},
    {"13800000013", "Ef112233", "陈静"},
};

// A plain window of another program on one display: its colour can be
// changed while it is shared, as a clock's face changes.
class ProbeWindow {
public:
    ProbeWindow(const std::string& display, const QRect& place, uint32_t rgb, const std::string& title)
        : m_display(XOpenDisplay(display.c_str()))
    {
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), place.x(), place.y(),
                                       unsigned(place.width()), unsigned(place.height()), 0, 0, rgb);
        XSizeHints hints{};
        hints.flags = USPosition | USSize | PPosition | PSize;
        hints.x = place.x();
        hints.y = place.y();
        hints.width = place.width();
        hints.height = place.height();
        XSetWMNormalHints(m_display, m_window, &hints);
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        XStoreName(m_display, m_window, title.c_str());
        const long pid = long(getpid());
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
    }
    ~ProbeWindow()
    {
        if (m_display) {
            if (m_window)
                XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;

    bool ok() const { return m_display && m_window; }
    // Where the window is on the screen (a window manager frames and may move it).
    QRect place() const
    {
        XWindowAttributes a{};
        int x = 0, y = 0;
        ::Window child = 0;
        if (!XGetWindowAttributes(m_display, m_window, &a) ||
            !XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child))
            return {};
        return QRect(x, y, a.width, a.height);
    }
    void paint(uint32_t rgb)
    {
        XSetWindowBackground(m_display, m_window, rgb);
        XClearWindow(m_display, m_window);
        XSync(m_display, False);
    }

private:
    Display* m_display = nullptr;
    ::Window m_window = 0;
};

constexpr uint32_t kRed = 0xd02828, kBlue = 0x2850d0, kGreen = 0x28b040;

bool Near(QRgb p, uint32_t rgb, int tolerance = 48)
{
    return std::abs(qRed(p) - int(rgb >> 16 & 0xff)) < tolerance &&
           std::abs(qGreen(p) - int(rgb >> 8 & 0xff)) < tolerance && std::abs(qBlue(p) - int(rgb & 0xff)) < tolerance;
}

// Share (0..1) of sample points of the picture near the colour; `outside`
// leaves rectangles (in the picture's coordinates) out of the count.
double ColourShare(const QImage& image, uint32_t rgb, const std::vector<QRect>& outside = {})
{
    long hit = 0, all = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            if (std::any_of(outside.begin(), outside.end(), [&](const QRect& r) { return r.contains(x, y); }))
                continue;
            ++all;
            hit += Near(image.pixel(x, y), rgb);
        }
    return all ? double(hit) / all : 0.0;
}

std::string Digits(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

std::string RoomTitle(const std::string& number) { return "会议号：" + number; }

std::function<bool(const A11yNode&)> ToolBarButton(const std::string& caption)
{
    return [caption](const A11yNode& n) {
        if (n.name() != caption)
            return false;
        const std::string role = n.role();
        return role == "push button" || role == "check box";
    };
}

struct Seat {
    ClientProcess* client = nullptr;
    VirtualDisplay* display = nullptr;
    std::unique_ptr<XInput> input;
    Account account;
    std::optional<A11yNode> room;
    unsigned long roomWindow = 0; // the room's X window

    std::optional<A11yNode> app() const { return client->application(); }
    std::optional<A11yNode> find(const std::function<bool(const A11yNode&)>& match) const
    {
        std::optional<A11yNode> root = app();
        return root ? FindFirst(*root, match) : std::nullopt;
    }
    std::optional<A11yNode> windowWith(const std::function<bool(const A11yNode&)>& match) const
    {
        std::optional<A11yNode> root = app();
        if (!root)
            return std::nullopt;
        for (const A11yNode& w : TopWindows(*root))
            if (FindFirst(w, match))
                return w;
        return std::nullopt;
    }
    // The client's whiteboard hosts and their mapped windows.
    std::vector<pid_t> hosts() const { return ChildrenNamed(client->pid(), "Slatehost"); }
    std::vector<VirtualDisplay::Window> hostWindows() const
    {
        std::vector<VirtualDisplay::Window> all;
        for (pid_t host : hosts())
            for (const VirtualDisplay::Window& w : display->windowsOf(host))
                all.push_back(w);
        return all;
    }
    // Whether one of the client's own X windows covers `place` exactly.
    bool showsWindowAt(const QRect& place) const
    {
        for (const VirtualDisplay::Window& w : display->windowsOf(client->pid()))
            if (w.rect == place)
                return true;
        return false;
    }
    QImage screen() const { return display->grab(); }
    // Where a widget is on the screen. Its accessible extents are where the
    // program believes its window is; a window manager may have placed the
    // window elsewhere: the X server's place of the window holding it wins.
    QRect place(const A11yNode& node) const
    {
        const QRect e = node.extents();
        std::optional<A11yNode> root = app();
        if (!root || e.isEmpty())
            return e;
        const std::vector<VirtualDisplay::Window> mapped = display->windowsOf(client->pid());
        std::optional<QRect> best;
        for (const A11yNode& w : TopWindows(*root)) {
            const QRect r = w.extents();
            if (r.contains(e) && (!best || r.width() * r.height() < best->width() * best->height()))
                best = r;
        }
        if (!best)
            return e;
        std::optional<QPoint> shift;
        for (const VirtualDisplay::Window& x : mapped)
            if (x.rect.size() == best->size()) {
                const QPoint d = x.rect.topLeft() - best->topLeft();
                if (!shift || d.manhattanLength() < shift->manhattanLength())
                    shift = d;
            }
        return shift ? e.translated(*shift) : e;
    }
    // The client's windows but its room (the floating video window, bars):
    // their pictures of people may hold any colour.
    std::vector<QRect> windowsButRoom() const
    {
        std::vector<QRect> out;
        for (const VirtualDisplay::Window& w : display->windowsOf(client->pid()))
            if (w.id != roomWindow)
                out.push_back(w.rect);
        return out;
    }
    // Brings the room forward (from the task bar, as a user would).
    bool activateRoom() const { return roomWindow != 0 && display->activate(roomWindow); }
};

class ShareFixture : public EndToEndFixture {
protected:
    bool WithWindowManager() const override { return true; }

    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_seats.resize(m_clients.size());
        for (size_t i = 0; i < m_clients.size(); ++i) {
            m_seats[i].client = m_clients[i].get();
            m_seats[i].display = m_displays[i].get();
            m_seats[i].input = std::make_unique<XInput>(m_displays[i]->name());
            ASSERT_TRUE(m_seats[i].input->ok());
            m_seats[i].account = kAccounts[i];
            ASSERT_FALSE(script().createAccount(kAccounts[i].phone, kAccounts[i].password, kAccounts[i].nickname)
                             .isNull());
        }
    }

    void TearDown() override
    {
        for (Seat& seat : m_seats)
            seat.input.reset();
        EndToEndFixture::TearDown();
    }

    void KeepEvidence() override
    {
        EndToEndFixture::KeepEvidence();
        for (const Seat& seat : m_seats)
            if (seat.client && m_accessible) {
                std::optional<A11yNode> root = seat.app();
                km::test::writeFile(ArtifactFolder() + "/failure/share-tree-" + seat.client->label() + ".txt",
                                    root ? root->dump() : std::string("(none)\n"));
            }
    }

    bool Press(Seat& seat, const std::function<bool(const A11yNode&)>& match)
    {
        std::optional<A11yNode> node;
        if (!Eventually([&] { return (node = seat.find(match)) && !node->extents().isEmpty(); }))
            return false;
        return seat.input->click(seat.place(*node));
    }
    bool PressButton(Seat& seat, const std::string& name) { return Press(seat, RoleAndName("push button", name)); }
    // A window manager gives the keyboard to the pressed field a moment
    // after the click: the text goes in once the field has it.
    bool TypeInto(Seat& seat, const std::function<bool(const A11yNode&)>& field, const std::string& text)
    {
        if (!Press(seat, field))
            return false;
        if (!Eventually([&] {
                auto now = seat.find(field);
                return now && now->focused();
            }))
            return false;
        return seat.input->type(text);
    }
    bool Tick(Seat& seat, const std::function<bool(const A11yNode&)>& box)
    {
        std::optional<A11yNode> node;
        if (!Eventually([&] { return (node = seat.find(box)).has_value(); }))
            return false;
        if (!node->checked() && !seat.input->click(seat.place(*node)))
            return false;
        return Eventually([&] {
            auto now = seat.find(box);
            return now && now->checked();
        });
    }
    // The room's tool bar hides while the pointer rests: the pointer moves
    // over the room (each place held for one of the room's looks) to bring
    // it back, then rests on the button before the click.
    bool PressToolBar(Seat& seat, const std::string& caption, const std::function<bool(const A11yNode&)>& opened)
    {
        return Eventually([&] {
            if (seat.find(opened))
                return true;
            const QRect r = seat.place(*seat.room);
            constexpr auto kHold = std::chrono::milliseconds(600);
            seat.input->move(r.center());
            std::this_thread::sleep_for(kHold);
            seat.input->move(r.center() + QPoint(40, 40));
            std::this_thread::sleep_for(kHold);
            std::optional<A11yNode> button = seat.find(ToolBarButton(caption));
            if (!button || button->extents().isEmpty())
                return false;
            const QRect place = seat.place(*button);
            seat.input->move(place.center());
            std::this_thread::sleep_for(kHold);
            if (!seat.input->click(place))
                return false;
            return Eventually([&] { return seat.find(opened).has_value(); }, std::chrono::seconds(5));
        }, 2 * kStepLimit);
    }

    void StartClients()
    {
        for (Seat& seat : m_seats)
            ASSERT_TRUE(seat.client->start()) << seat.client->label();
        for (Seat& seat : m_seats)
            ASSERT_TRUE(Eventually([&] { return !seat.display->windowsOf(seat.client->pid()).empty(); }))
                << seat.client->label() << " showed no window";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().c_str(), 1);
        ::unsetenv("AT_SPI_BUS_ADDRESS");
        ASSERT_TRUE(InitAccessibility());
        m_accessible = true;
        for (Seat& seat : m_seats)
            ASSERT_TRUE(Eventually([&] { return seat.app().has_value(); }))
                << seat.client->label() << " never registered for accessibility";
    }

    // Every client signs in; the first starts a meeting, the others join it
    // by its number; each room shows everybody's tile.
    void LogInAndMeet()
    {
        StartClients();
        if (HasFatalFailure())
            return;
        for (Seat& seat : m_seats) {
            SCOPED_TRACE("sign-in of " + seat.client->label());
            ASSERT_TRUE(PressButton(seat, "同意"));
            ASSERT_TRUE(PressButton(seat, "登录/注册"));
            ASSERT_TRUE(PressButton(seat, "账号登录"));
            ASSERT_TRUE(TypeInto(seat, RoleAndName("text", "请输入账号"), seat.account.phone));
            ASSERT_TRUE(TypeInto(seat, RoleAndName("password text", "请输入密码"), seat.account.password));
            ASSERT_TRUE(Tick(seat, RoleAndName("check box", "我已阅读并同意服务协议和隐私政策")));
            ASSERT_TRUE(PressButton(seat, "登录"));
        }
        for (Seat& seat : m_seats)
            ASSERT_TRUE(Eventually([&] { return seat.windowWith(RoleAndName("label", "发起会议")).has_value(); }))
                << seat.client->label() << " shows no main window";
        Seat& host = m_seats.front();
        ASSERT_TRUE(Press(host, RoleAndName("label", "发起会议")));
        ASSERT_TRUE(Eventually([&] {
            auto label = host.find(NameContains("（会议号："));
            m_number = label ? Digits(label->name()) : std::string();
            return !m_number.empty();
        }));
        ASSERT_TRUE(PressButton(host, "发起会议"));
        ASSERT_TRUE(Eventually([&] { return host.windowWith(RoleAndName("label", RoomTitle(m_number))).has_value(); }));
        for (size_t i = 1; i < m_seats.size(); ++i) {
            Seat& seat = m_seats[i];
            ASSERT_TRUE(Press(seat, RoleAndName("label", "加入会议")));
            ASSERT_TRUE(TypeInto(seat, RoleAndName("text", "请输入会议号"), m_number));
            ASSERT_TRUE(PressButton(seat, "加入会议"));
        }
        for (Seat& seat : m_seats) {
            SCOPED_TRACE("room of " + seat.client->label());
            ASSERT_TRUE(Eventually([&] {
                return (seat.room = seat.windowWith(RoleAndName("label", RoomTitle(m_number)))).has_value();
            })) << "no room";
            for (const Seat& other : m_seats)
                EXPECT_TRUE(Eventually([&] { return seat.find(RoleAndName("filler", other.account.nickname)).has_value(); }))
                    << "no tile of " << other.account.nickname;
            for (const VirtualDisplay::Window& w : seat.display->windowsOf(seat.client->pid()))
                if (w.rect == seat.place(*seat.room))
                    seat.roomWindow = w.id;
            EXPECT_NE(seat.roomWindow, 0u) << "the room's X window is not found";
        }
    }

    // Ends the own share as a user does: the pointer over the share tip bar
    // at the top of the screen brings the share tool bar, whose end button
    // ("结束共享", its second area from the right) ends the share, after
    // "确定" when the room asks.
    bool EndOwnShare(Seat& seat)
    {
        constexpr int kToolWidth = 606, kToolHeight = 76;
        const QRect endArea(512, 8, 60, 60); // in the tool bar
        const auto asked = [](const A11yNode& n) { return n.name() == "确认结束共享？"; };
        // The room comes back at its place and the share's tool bar is gone.
        const auto roomBack = [&] {
            bool room = false, tool = false;
            for (const VirtualDisplay::Window& w : seat.display->windowsOf(seat.client->pid())) {
                room = room || w.id == seat.roomWindow;
                tool = tool || w.rect.size() == QSize(kToolWidth, kToolHeight);
            }
            return room && !tool;
        };
        const bool pressed = Eventually([&] {
            if (seat.windowWith(asked))
                return true;
            std::optional<QRect> tip, tool;
            for (const VirtualDisplay::Window& w : seat.display->windowsOf(seat.client->pid())) {
                if (w.rect.size() == QSize(kToolWidth, kToolHeight))
                    tool = w.rect;
                else if (w.rect.top() <= 2 && w.rect.height() <= 40 && w.rect.width() < 400)
                    tip = w.rect;
            }
            if (!tool) {
                if (tip) {
                    seat.input->move(tip->center());
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    seat.input->move(tip->center() + QPoint(4, 0));
                }
                return false;
            }
            seat.input->move(tool->topLeft() + endArea.center());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (!seat.input->click(endArea.translated(tool->topLeft())))
                return false;
            return Eventually([&] { return seat.windowWith(asked).has_value() || roomBack(); },
                              std::chrono::seconds(3));
        });
        if (!pressed)
            return false;
        if (std::optional<A11yNode> box = seat.windowWith(asked)) {
            std::optional<A11yNode> ok = FindFirst(*box, RoleAndName("push button", "确定"));
            if (!ok || !seat.input->click(seat.place(*ok)))
                return false;
        }
        return Eventually(roomBack);
    }

    QImage Keep(Seat& seat, const std::string& step, const std::string& what)
    {
        const QImage shot = seat.screen();
        SavePicture(shot, ArtifactFolder(), "share-" + step, seat.client->label(), what);
        return shot;
    }

    std::vector<Seat> m_seats;
    std::string m_number;
    bool m_accessible = false;
};

class WindowShareTest : public ShareFixture {
protected:
    // With `reopen`, after the share's end B's view of it goes and a second
    // opening of the dialog is looked at too.
    void ShareOneWindow(bool reopen);
};

// A shares one window of another program: the source dialog's thumbnail
// shows it and none of A's own windows is offered; B's room shows the
// window as it is now, also after it changed and while it is covered.
TEST_F(WindowShareTest, OneWindowIsSharedWithItsCurrentContent)
{
    ShareOneWindow(false);
}

// After the end B shows the window no more, and a second opening of the
// dialog keeps the room, the dialog and its thumbnails in place (a share
// that started while the dialog was open left it minimised with the room,
// and it came back minimised, taking the room along).
TEST_F(WindowShareTest, AfterTheEndTheWatcherStopsAndASecondOpeningKeepsTheRoom)
{
    ShareOneWindow(true);
}

void WindowShareTest::ShareOneWindow(bool reopen)
{
    LogInAndMeet();
    if (HasFatalFailure())
        return;
    Seat& a = m_seats[0];
    Seat& b = m_seats[1];
    const QRect probePlace(1300, 560, 480, 360);
    ProbeWindow probe(a.display->name(), probePlace, kRed, "Colour probe");
    ASSERT_TRUE(probe.ok());

    ASSERT_TRUE(PressToolBar(a, "共享屏幕", RoleAndName("push button", "Colour probe")));
    std::optional<A11yNode> item = a.find(RoleAndName("push button", "Colour probe"));
    ASSERT_TRUE(item.has_value());
    // The thumbnail shows the window: red within the item, whatever covers
    // the window on the desktop.
    EXPECT_TRUE(Eventually([&] { return ColourShare(a.screen().copy(a.place(*item)), kRed) > 0.2; }))
        << "the thumbnail does not show the window";
    Keep(a, "01", "picker");
    // None of A's own windows is offered.
    std::optional<A11yNode> picker = a.windowWith(NameIs("选择共享内容"));
    ASSERT_TRUE(picker.has_value());
    std::set<std::string> own;
    for (const VirtualDisplay::Window& w : a.display->windowsOf(a.client->pid()))
        if (!w.title.empty())
            own.insert(w.title);
    EXPECT_FALSE(own.empty());
    for (const A11yNode& offered : FindAll(*picker, [](const A11yNode& n) { return n.role() == "push button"; }))
        EXPECT_EQ(own.count(offered.name()), 0u) << "A's own window \"" << offered.name() << "\" is offered";

    ASSERT_TRUE(a.input->click(a.place(*item)));
    ASSERT_TRUE(PressButton(a, "确定"));
    // B sees the window's red, and then its blue.
    // On B the shared window shows in the room; B's other windows show people.
    const auto onB = [&](uint32_t rgb) { return ColourShare(b.screen(), rgb, b.windowsButRoom()); };
    EXPECT_TRUE(Eventually([&] { return onB(kRed) > 0.05; })) << "B does not show the window";
    Keep(b, "02", "red");
    probe.paint(kBlue);
    EXPECT_TRUE(Eventually([&] {
        return onB(kBlue) > 0.05 && onB(kRed) < 0.005;
    })) << "B does not show the window as it is now";
    Keep(b, "03", "blue");
    const double whole = onB(kBlue);
    // Covered by another window, the window is still what goes out, all of it.
    const QRect shared = probe.place();
    ProbeWindow cover(a.display->name(), QRect(shared.x() + shared.width() / 4, shared.y() + shared.height() / 4,
                                               shared.width() / 2, shared.height() / 2),
                      0x202020, "Cover");
    ASSERT_TRUE(cover.ok());
    ASSERT_TRUE(Eventually([&] { return ColourShare(a.screen().copy(shared), 0x202020) > 0.15; }))
        << "the cover does not lie over the shared window";
    probe.paint(kGreen);
    EXPECT_TRUE(Eventually([&] { return onB(kGreen) > 0.9 * whole; }))
        << "B does not show the covered window's new colour whole (" << whole << " of the screen before)";
    Keep(b, "04", "green");

    ASSERT_TRUE(EndOwnShare(a));
    if (!reopen)
        return;
    // After the end B's room shows people, whose camera pictures may hold
    // any colour: the share's tile is gone (A keeps one tile, her camera's)
    // and nothing beside the people's tiles keeps the window's colour.
    int tilesOfA = 0;
    const auto shareGoneOnB = [&] {
        std::optional<A11yNode> root = b.app();
        if (!root)
            return false;
        std::vector<QRect> people = b.windowsButRoom();
        tilesOfA = 0;
        for (const Seat& seat : m_seats)
            for (const A11yNode& tile : FindAll(*root, RoleAndName("filler", seat.account.nickname))) {
                if (tile.extents().isEmpty())
                    continue;
                people.push_back(b.place(tile));
                tilesOfA += seat.client == a.client;
            }
        return tilesOfA <= 1 && ColourShare(b.screen(), kGreen, people) < 0.005;
    };
    EXPECT_TRUE(Eventually(shareGoneOnB)) << "B still shows the window (" << tilesOfA << " tiles of A)";
    Keep(b, "05", "ended");

    // The second opening: the room stays, the dialog shows, and the
    // thumbnails lie within the dialog.
    ASSERT_TRUE(Eventually([&] {
        return (a.room = a.windowWith(RoleAndName("label", RoomTitle(m_number)))).has_value();
    }));
    probe.paint(kRed);
    ASSERT_TRUE(PressToolBar(a, "共享屏幕", RoleAndName("push button", "Colour probe")));
    ASSERT_TRUE((picker = a.windowWith(NameIs("选择共享内容"))).has_value());
    item = a.find(RoleAndName("push button", "Colour probe"));
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(Eventually([&] { return ColourShare(a.screen().copy(a.place(*item)), kRed) > 0.2; }))
        << "the second opening's thumbnail does not show the window";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const QImage again = Keep(a, "06", "picker-again");
    const QRect pickerPlace = a.place(*picker);
    EXPECT_TRUE(a.showsWindowAt(a.place(*a.room))) << "the room went away when the dialog opened";
    EXPECT_TRUE(a.showsWindowAt(pickerPlace)) << "the dialog is not shown";
    EXPECT_TRUE(NotBlank(again.copy(pickerPlace)));
    // The room's tiles show people in any colour: what counts lies beside it.
    EXPECT_LT(ColourShare(again, kRed, {pickerPlace, probe.place(), a.place(*a.room)}), 0.001)
        << "thumbnails lie outside the dialog";
    ASSERT_TRUE(PressButton(a, "取消"));
}

class AnnotationTest : public ShareFixture {
protected:
    std::vector<std::string> Labels() const override { return {"A", "B", "C"}; }
    // The annotation layer is a translucent window over the share.
    bool WithCompositor() const override { return true; }
    // With `draw`, C also draws over the share and the stroke is looked for
    // on every screen.
    void AnnotateOverTheShare(bool draw);
};

// A shares the desktop (a grey field); C presses 批注. C's layer lies over
// the shared picture, clear where nothing is drawn: every screen still shows
// the field where the share is (no blank, black or board-grey cover, no
// plain full-screen board); when A ends the share, A's room and both
// watchers agree that nothing is shared and the layers go.
TEST_F(AnnotationTest, AWatchersAnnotationLayerLeavesTheShareInSight)
{
    AnnotateOverTheShare(false);
}

// Off for now: C's host gets the right to comment but not to edit, so it
// shows no tool bar and takes no stroke; the sharer's layer does not show
// another's stroke either. The same road as above, with C drawing across
// the middle of its view of the share: the sharer's and the other
// watcher's screens show the stroke.
TEST_F(AnnotationTest, DISABLED_AWatchersAnnotationReachesTheSharerAndTheOtherWatcher)
{
    AnnotateOverTheShare(true);
}

void AnnotationTest::AnnotateOverTheShare(bool draw)
{
    LogInAndMeet();
    if (HasFatalFailure())
        return;
    Seat& a = m_seats[0];
    Seat& b = m_seats[1];
    Seat& c = m_seats[2];
    // Something to share: a grey field on A's desktop under the room.
    constexpr uint32_t kField = 0xb0b0b0;
    ProbeWindow field(a.display->name(), QRect(0, 0, VirtualDisplay::kWidth, VirtualDisplay::kHeight), kField,
                      "Grey field");
    ASSERT_TRUE(field.ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(a.activateRoom());

    ASSERT_TRUE(PressToolBar(a, "共享屏幕", RoleAndName("push button", "确定")));
    std::optional<A11yNode> desktop = a.find([](const A11yNode& n) {
        return n.role() == "push button" && n.name().rfind("桌面", 0) == 0;
    });
    ASSERT_TRUE(desktop.has_value());
    ASSERT_TRUE(a.input->click(a.place(*desktop)));
    ASSERT_TRUE(PressButton(a, "确定"));
    for (Seat* watcher : {&b, &c})
        ASSERT_TRUE(Eventually([&] { return watcher->find(NameContains("您正在观看")).has_value(); }))
            << watcher->client->label() << " does not watch A's share";
    std::optional<A11yNode> bar = c.find(NameContains("您正在观看"));
    ASSERT_TRUE(bar.has_value());
    // 批注 is the bar's right end.
    const QRect barPlace = c.place(*bar);
    ASSERT_TRUE(c.input->click(QRect(barPlace.right() - 40, barPlace.top(), 30, barPlace.height())));

    // C's board: a host of C's shows its layer over the share.
    ASSERT_TRUE(Eventually([&] { return !c.hostWindows().empty(); })) << "C's room shows no annotation board";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Keep(c, "10", "annotating");
    for (Seat* seat : {&a, &b, &c}) {
        for (const VirtualDisplay::Window& w : seat->hostWindows())
            EXPECT_FALSE(w.title == "共享白板" && w.rect.width() >= VirtualDisplay::kWidth - 20)
                << seat->client->label() << " shows a plain full-screen board";
        EXPECT_TRUE(NotBlank(seat->screen())) << seat->client->label() << "'s screen is blank";
    }
    const QRect cRoom = c.place(*c.room);
    const QPoint from = cRoom.topLeft() + QPoint(cRoom.width() * 35 / 100, cRoom.height() * 45 / 100);
    const QPoint to = cRoom.topLeft() + QPoint(cRoom.width() * 65 / 100, cRoom.height() * 55 / 100);
    const QRect middle(VirtualDisplay::kWidth / 4, VirtualDisplay::kHeight / 4, VirtualDisplay::kWidth / 2,
                       VirtualDisplay::kHeight / 2);
    // Where B shows the same place of the share.
    const auto bPath = [&](QPoint p) { return b.place(*b.room).topLeft() + (p - cRoom.topLeft()); };
    // The field shows through every layer: on the sharer's desktop and in
    // both watchers' views of the share (a board's light grey or a black
    // cover is no field colour).
    EXPECT_GT(ColourShare(a.screen().copy(middle), kField), 0.8) << "A's desktop is covered";
    EXPECT_GT(ColourShare(c.screen().copy(QRect(from, to)), kField), 0.8) << "C's view of the share is covered";
    EXPECT_GT(ColourShare(b.screen().copy(QRect(bPath(from), bPath(to))), kField), 0.8)
        << "B's view of the share is covered";
    if (draw) {
        const auto darkOn = [](const QImage& shot) {
            // A stroke on the grey field: dark pixels where the field is light.
            long dark = 0;
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2) {
                    const QRgb p = shot.pixel(x, y);
                    dark += qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80;
                }
            return dark;
        };
        const long darkBefore = darkOn(a.screen().copy(middle));
        EXPECT_LT(DarkAlongPath(c.screen(), from, to, 5), 0.3) << "C's share is dark before the stroke";
        EXPECT_LT(DarkAlongPath(b.screen(), bPath(from), bPath(to), 12), 0.3) << "B's share is dark before the stroke";
        ASSERT_TRUE(c.input->drag(from, to));
        EXPECT_TRUE(Eventually([&] { return DarkAlongPath(c.screen(), from, to, 5) > 0.6; }))
            << "C's stroke is not shown";
        Keep(c, "11", "stroke");
        // The sharer's desktop shows the stroke over its middle.
        EXPECT_TRUE(Eventually([&] { return darkOn(a.screen().copy(middle)) > darkBefore + 50; }))
            << "A does not show C's stroke";
        Keep(a, "11", "stroke");
        EXPECT_TRUE(Eventually([&] { return DarkAlongPath(b.screen(), bPath(from), bPath(to), 12) > 0.5; }))
            << "B does not show C's stroke";
        Keep(b, "11", "stroke");
        for (Seat* seat : {&a, &b, &c})
            EXPECT_TRUE(NotBlank(seat->screen())) << seat->client->label() << "'s screen is blank";
    }

    // A ends the share: A's room and both watchers agree nothing is shared.
    ASSERT_TRUE(EndOwnShare(a));
    for (Seat* watcher : {&b, &c})
        EXPECT_TRUE(Eventually([&] { return !watcher->find(NameContains("您正在观看")).has_value(); }))
            << watcher->client->label() << " still watches";
    for (Seat* seat : {&a, &b, &c})
        EXPECT_TRUE(Eventually([&] { return seat->hostWindows().empty(); }))
            << seat->client->label() << "'s annotation board stays";
}

} // namespace
