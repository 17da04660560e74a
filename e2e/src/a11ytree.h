#pragma once
// The programs' widget trees as screen readers see them (AT-SPI over the
// private session bus): applications by process id, widgets by role and
// name, their places on the screen and their texts.

#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace e2e {

class A11yNode final {
public:
    A11yNode() = default;
    // Takes over one reference of `accessible`.
    explicit A11yNode(AtspiAccessible* accessible);
    A11yNode(const A11yNode& other);
    A11yNode& operator=(const A11yNode& other);
    ~A11yNode();

    bool valid() const { return m_acc != nullptr; }
    std::string name() const;
    // AT-SPI's role name: "push button", "check box", "text", "label",
    // "frame", "dialog", ...
    std::string role() const;
    // The widget's own text (an edit's contents, a label's text); empty
    // without a text interface.
    std::string text() const;
    // Screen rectangle; empty when unknown.
    QRect extents() const;
    // The process the widget lives in (-1 when unknown).
    pid_t processId() const;
    bool showing() const;
    bool checked() const;
    // Takes input (enabled and sensitive).
    bool enabled() const;
    // Holds the keyboard focus.
    bool focused() const;
    std::vector<A11yNode> children() const;
    // One line per node below this one, indented by depth: for failure reports.
    std::string dump(int depth = 0) const;

private:
    friend std::optional<A11yNode> FindApplication(pid_t pid);
    AtspiAccessible* m_acc = nullptr;
};

// Starts the library on the bus named by DBUS_SESSION_BUS_ADDRESS (once per
// process). This starts the accessibility bus when it is not running yet.
// Qt 5.15's bridge registers a program only when that bus appears after the
// program started (it otherwise sets itself up before its connection to the
// bus exists and stays unregistered): start the clients first.
bool InitAccessibility();

// The registered application of process `pid`, if any.
std::optional<A11yNode> FindApplication(pid_t pid);

// Widgets below `root` (itself included) for which `match` holds, in tree
// order; only showing widgets and what they hold are looked at.
std::vector<A11yNode> FindAll(const A11yNode& root, const std::function<bool(const A11yNode&)>& match);
std::optional<A11yNode> FindFirst(const A11yNode& root, const std::function<bool(const A11yNode&)>& match);

// Matchers.
std::function<bool(const A11yNode&)> RoleAndName(const std::string& role, const std::string& name);
std::function<bool(const A11yNode&)> NameIs(const std::string& name);
std::function<bool(const A11yNode&)> NameContains(const std::string& part);

// The application's showing top-level windows.
std::vector<A11yNode> TopWindows(const A11yNode& application);

} // namespace e2e
