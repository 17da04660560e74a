// What one stroke of 200 pointer moves over a full-screen annotation layer
// holding 30 or 300 strokes, over a window, costs the board host and the X server, on a virtual
// X server of the bench's own: with a compositing manager (the layer whole
// and blended) and without one (the layer cut to its strokes).
//
// Each run is a child process of its own under its own Xvfb (and
// xcompmgr): its layer draws each move's segment as the board does (the
// frame changed there, shown, and the layer's shape told of it), the moves
// real pointer input through XTest, each taken before the next is made.
// It prints the CPU seconds of itself, of the X server and of the
// compositor while the stroke is drawn.
#include "benchstrokes.h"
#include "sketchpad/layershape.h"

#include <platform/draw/drawwindow.h>
#include <platform/x11windows.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef None
#undef Bool
#undef Status

namespace {

constexpr int kMoves = 200;
// A mouse reports at 125 Hz.
constexpr int kMoveEveryMs = 8;

double CpuSecondsOf(pid_t pid)
{
    if (pid <= 0)
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char buf[1024] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // After the command's closing parenthesis: state is field 3, utime 14.
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return 0;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return 0;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double OwnCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool SpinUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QEventLoop wait;
        QTimer::singleShot(2, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return true;
}

// The layer: each move draws a segment and presents the frame changed there.
class Layer : public kmdraw::SurfaceWindow {
public:
    Layer(QPoint start, int strokes)
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setGeometry(0, 0, benchstrokes::kWidth, benchstrokes::kHeight);
        frame = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor(0, 0, 0, 8)); // the layer's faint wash
        for (const benchstrokes::Segment& s : benchstrokes::Strokes(strokes, 11u))
            benchstrokes::Draw(frame, s);
        // The press lands where nothing is drawn: the stroke starts as a
        // user's often does.
        QPainter p(&frame);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(start - QPoint(20, 20), QSize(40, 40)), QColor(0, 0, 0, 8));
        p.end();
        shape = new CLayerShape(this);
    }
    void Present(const QRegion& changed)
    {
        UpdateFrame(frame, changed);
        repaint(changed);
        shape->FrameShown(frame, changed);
    }
    void ShowAll()
    {
        SetFrame(frame);
        repaint();
        shape->FrameShown(frame);
    }
    int moves = 0;
    bool released = false;

protected:
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        ++moves;
        Present(QRegion(benchstrokes::Draw(frame, {last, e->pos()})));
        last = e->pos();
    }
    void mousePressEvent(QMouseEvent* e) override { last = e->pos(); }
    void mouseReleaseEvent(QMouseEvent*) override { released = true; }

private:
    QImage frame;
    QPoint last;
    CLayerShape* shape = nullptr;
};

int RunStroke(int argc, char** argv, int strokes, pid_t server, pid_t compositor, bool composited)
{
    QApplication app(argc, argv);
    const QPoint start(400, 500);
    Layer layer(start, strokes);
    layer.show();
    if (!SpinUntil([&] { return layer.isVisible() && platform::x11::IsCompositing() == composited; }, 10000)) {
        std::fprintf(stderr, "the compositor is not as asked\n");
        return 2;
    }
    layer.ShowAll();
    SpinUntil([] { return false; }, 500); // settled
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 2;
    // The shared window under the layer.
    const Window below = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, benchstrokes::kWidth,
                                             benchstrokes::kHeight, 0, 0, 0x336699);
    XMapWindow(d, below);
    XLowerWindow(d, below);
    XSync(d, False);
    SpinUntil([] { return false; }, 300);
    XTestFakeMotionEvent(d, -1, start.x(), start.y(), 0);
    XSync(d, False);
    SpinUntil([] { return false; }, 100);
    const double own0 = OwnCpuSeconds(), server0 = CpuSecondsOf(server), comp0 = CpuSecondsOf(compositor);
    QElapsedTimer wall;
    wall.start();
    XTestFakeButtonEvent(d, 1, True, 0);
    XSync(d, False);
    // A loop across the screen at a mouse's pace, each move taken before
    // the next is made.
    QPoint at = start;
    QElapsedTimer pace;
    pace.start();
    for (int i = 1; i <= kMoves; ++i) {
        SpinUntil([&] { return pace.elapsed() >= kMoveEveryMs * (i - 1); }, 1000);
        const double t = double(i) / kMoves;
        at = QPoint(400 + int(1100 * t), 500 + int(300 * std::sin(t * 6.28)));
        XTestFakeMotionEvent(d, -1, at.x(), at.y(), 0);
        XSync(d, False);
        if (!SpinUntil([&] { return layer.moves >= i; }, 5000)) {
            std::fprintf(stderr, "move %d never reached the layer\n", i);
            return 2;
        }
    }
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
    SpinUntil([&] { return layer.released; }, 5000);
    // What the server still has to do for it.
    XSync(d, False);
    const double own = OwnCpuSeconds() - own0, serverCpu = CpuSecondsOf(server) - server0,
                 comp = CpuSecondsOf(compositor) - comp0;
    std::printf("%3d strokes, %-22s host %.3f s  X server %.3f s  compositor %.3f s  wall %.2f s\n", strokes,
                composited ? "with a compositor" : "without a compositor", own, serverCpu, comp,
                wall.elapsed() / 1000.0);
    XCloseDisplay(d);
    return 0;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& display, int keepFd = -1)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
    }
    if (keepFd >= 0 && keepFd != 3)
        dup2(keepFd, 3);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// One run: its own server (and compositor), the stroke drawn by a child.
bool Run(const char* self, int strokes, bool composited)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t server = Spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten",
                                "tcp", "-noreset"},
                               "", fds[1]);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        Stop(server);
        return false;
    }
    const std::string display = ":" + number;
    const pid_t compositor = composited ? Spawn({"/usr/bin/xcompmgr"}, display) : 0;
    char runtime[] = "/tmp/km-layerstroke-XXXXXX";
    const bool haveRuntime = mkdtemp(runtime) != nullptr;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        if (haveRuntime)
            setenv("XDG_RUNTIME_DIR", runtime, 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const std::string n = std::to_string(strokes), s = std::to_string(server), m = std::to_string(compositor);
        execl(self, self, "--stroke", n.c_str(), s.c_str(), m.c_str(), composited ? "1" : "0",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (haveRuntime)
        rmdir(runtime);
    Stop(compositor);
    Stop(server);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::strcmp(argv[1], "--stroke") == 0) {
        int qtArgc = 1;
        return RunStroke(qtArgc, argv, std::atoi(argv[2]), pid_t(std::atoi(argv[3])), pid_t(std::atoi(argv[4])),
                         std::strcmp(argv[5], "1") == 0);
    }
    std::printf("one stroke of %d moves, one each %d ms, over a 1920x1080 layer and a window below\n", kMoves,
                kMoveEveryMs);
    std::fflush(stdout);
    bool ok = true;
    for (int strokes : {30, 300})
        for (bool composited : {true, false})
            ok = Run(argv[0], strokes, composited) && ok;
    return ok ? 0 : 1;
}
