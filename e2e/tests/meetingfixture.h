#pragma once
// The opening the meeting tests share: whole clients on displays with a
// window manager sign in by real input, the first starts a meeting and the
// others join it by its number; each room shows everybody's tile. A seat is
// one client with its display, its input and its account.

#include "a11ytree.h"
#include "e2efixture.h"
#include "pictures.h"
#include "xinput.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace e2e {

struct Account {
    std::string phone;
    std::string password;
    std::string nickname;
};

// The digits of a text, in order ("（会议号：910000001）" → "910000001").
std::string Digits(const std::string& text);
// "WxH+X+Y", for messages.
std::string Describe(const QRect& r);
// The room's title bar: the meeting's number behind its label.
std::string RoomTitle(const std::string& number);
// A tool bar button by its caption: a push button, or a check box where the
// button stays down while its panel is open.
std::function<bool(const A11yNode&)> ToolBarButton(const std::string& caption);

struct Seat {
    ClientProcess* client = nullptr;
    VirtualDisplay* display = nullptr;
    std::unique_ptr<XInput> input;
    Account account;
    std::optional<A11yNode> room;
    unsigned long roomWindow = 0; // the room's X window

    std::optional<A11yNode> app() const { return client->application(); }
    std::optional<A11yNode> find(const std::function<bool(const A11yNode&)>& match) const;
    // The showing top-level window holding a widget `match` accepts.
    std::optional<A11yNode> windowWith(const std::function<bool(const A11yNode&)>& match) const;
    // The client's whiteboard hosts and their mapped windows.
    std::vector<pid_t> hosts() const;
    std::vector<VirtualDisplay::Window> hostWindows() const;
    // The host's board window ("共享白板") once it is shown at a usable size.
    std::optional<QRect> board(pid_t host) const;
    // Whether one of the client's own X windows covers `place` exactly.
    bool showsWindowAt(const QRect& place) const;
    QImage screen() const { return display->grab(); }
    // Where a widget is on the screen. Its accessible extents are where the
    // program believes its window is; a window manager may have placed the
    // window elsewhere: the X server's place of the window holding it wins.
    QRect place(const A11yNode& node) const;
    // The room's place once a look gives one: a loaded client may answer a
    // look at its widgets late, and that look gives no place at all. Empty
    // when none came within a step's time.
    QRect roomPlace() const;
    // Whether a click at `place` reaches the client now: the X server has
    // one of the client's windows topmost there, holding all of `place`
    // (not another program's window, a frame or the desktop).
    bool reaches(const QRect& place) const;
    // What the X server shows at `place`, for messages.
    std::string at(const QRect& place) const;
    // The client's windows but its room (the floating video window, bars):
    // their pictures of people may hold any colour.
    std::vector<QRect> windowsButRoom() const;
    // Brings the room forward (from the task bar, as a user would).
    bool activateRoom() const { return roomWindow != 0 && display->activate(roomWindow); }
    // The room shows its title and a tile of each of `accounts`.
    bool roomShowsEverybody(const std::string& number, const std::vector<Account>& accounts) const
    {
        return roomLacks(number, accounts).empty();
    }
    // What the room lacks of that ("no room", "no tile of …"); empty when
    // it shows it all.
    std::string roomLacks(const std::string& number, const std::vector<Account>& accounts) const;
    std::string dump() const;
};

// A hand resting on the mouse: while it lives, the pointer moves to and fro
// by a few pixels around the place it is aimed at, as a user's hand does
// while the eyes look for a button. The room's tool bar hides five seconds
// after the pointer last moved, and one walk through a loaded client's
// widget tree can take longer than that. Its own connection to the display;
// it stops (and the pointer rests) when it goes.
class MovingHand final {
public:
    MovingHand(const std::string& display, QPoint at);
    ~MovingHand();
    MovingHand(const MovingHand&) = delete;
    MovingHand& operator=(const MovingHand&) = delete;
    void aim(QPoint at);

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QPoint m_at;
    bool m_stop = false;
    std::thread m_thread;
};

class MeetingFixture : public EndToEndFixture {
protected:
    bool WithWindowManager() const override { return true; }
    // The accounts of the labels, in their order (the first ones are taken
    // when fewer clients run).
    virtual std::vector<Account> Accounts() const = 0;
    // The name the widget trees get after a failure ("<prefix>-tree-A.txt").
    virtual std::string EvidencePrefix() const = 0;

    void SetUp() override;
    void TearDown() override;
    void KeepEvidence() override;

    // Clicks the widget `look` finds once a click lands on it: it takes
    // input, its place held still over two looks (a window being mapped,
    // placed or laid out moves it) and the X server shows the client's
    // window there. A click sent earlier goes to whatever lay there before.
    // `beforeClick` runs between the last look and the click.
    bool ClickWhenReady(Seat& seat, const std::function<std::optional<A11yNode>()>& look,
                        std::chrono::milliseconds limit = kStepLimit, const std::function<void()>& beforeClick = {});
    // The same for a place the screen shows (a pop-up the widget tree
    // leaves out): clicked once the client's window holds it.
    bool ClickPlaceWhenReady(Seat& seat, const QRect& place, std::chrono::milliseconds limit = kStepLimit);
    // After a press that never could be made: the display's windows as the
    // X server stacks them, and a picture of the screen in the failure folder.
    void KeepUnclicked(Seat& seat);
    bool Press(Seat& seat, const std::function<bool(const A11yNode&)>& match);
    bool PressButton(Seat& seat, const std::string& name);
    // Presses the button `name` of the showing window that holds `marker`
    // (a box's question), not a button of the same name elsewhere.
    bool PressInWindowWith(Seat& seat, const std::function<bool(const A11yNode&)>& marker, const std::string& name);
    // A window manager gives the keyboard to the pressed field a moment
    // after the click: the text goes in once the field has it.
    bool TypeInto(Seat& seat, const std::function<bool(const A11yNode&)>& field, const std::string& text);
    // Sets a check box to `on` unless it is so already.
    bool Tick(Seat& seat, const std::function<bool(const A11yNode&)>& box, bool on = true);
    // The room's tool bar hides while the pointer rests: a moving hand over
    // the room brings it back and keeps it up while the button is looked
    // for, then moves on the button; the hand rests for the click. Until
    // what the press opens (`opened`) shows.
    // (An empty `opened`: until the click, for a press that opens a pop-up.)
    bool PressToolBar(Seat& seat, const std::string& caption, const std::function<bool(const A11yNode&)>& opened);
    // A pop-up menu (which the accessibility tree leaves out) that `open`
    // brings up is found on the screen as the client's new window of a
    // menu's width, one row of 35 pixels each below a margin of 12, in a
    // panel inside a 16 pixel shadow; its row `index` (from the top; -1 the
    // last, -2 the one above it) is pressed.
    bool PressPopupRow(Seat& seat, const std::function<bool()>& open, int index);

    // An annotation layer takes strokes once its pen is armed, as a user
    // sees by the cursor over it: another than the arrow the room's title
    // shows. `room` is the room's place, `at` a point on the layer; the
    // pointer is left there.
    bool LayerArmedAt(Seat& seat, const QRect& room, QPoint at);

    // Ends the own share as a user does: the pointer over the share tip bar
    // at the top of the screen brings the share tool bar, whose end button
    // ends the share, after "确定" when the room asks.
    bool EndOwnShare(Seat& seat);

    // Starts the clients, then the accessibility bus (see InitAccessibility).
    void StartClients();
    void SignIn(Seat& seat);
    // The clients started and every seat signed in, its main window up.
    void StartAndSignIn();
    // The host starts a meeting and reads its number; its camera as the
    // start page has it unless told.
    void StartMeeting(Seat& host, std::optional<bool> camera = std::nullopt);
    // The seat joins the meeting by its number, its camera on or off; its
    // microphone is ticked when asked, else left as the page has it.
    void Join(Seat& seat, bool camera = true, bool microphone = false);
    // Waits for the seat's room with a tile of each of `accounts`; keeps the
    // room's X window.
    void FindRoom(Seat& seat, const std::vector<Account>& accounts);
    // Every client signs in; the first starts a meeting, the others join it
    // (the cameras of the seats `cameraOff` names stay off); each room shows
    // everybody's tile.
    void LogInAndMeet(const std::vector<std::string>& cameraOff = {});
    std::vector<Account> Everybody() const;
    // The cloud crashes (SIGKILL) and nobody but the clients starts it
    // again: within `limit` a new instance answers the folder and lists
    // `members` attendees of the meeting `gid` again.
    void CrashCloudAndAwaitMembers(const std::string& gid, size_t members, std::chrono::seconds limit);
    // The cloud that answers the cloud folder now (a restarted one is no
    // child of ours): its port and pid, zero when none.
    std::pair<int, int> CloudNow() const;
    // Seconds since the last crash CrashCloudAndAwaitMembers made.
    double SinceCrash() const;

    std::vector<Seat> m_seats;
    std::string m_number;
    bool m_accessible = false;
    int m_firstCloudPid = 0;
    std::chrono::steady_clock::time_point m_crashedAt;
};

} // namespace e2e
