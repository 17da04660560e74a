/*
 * Wraps the AT-SPI C library so that a caller can find a running program's widgets and read them.
 * A node owns one GObject reference and keeps no name, state or position, so a getter asks the
 * library again each time. InitAccessibility has to succeed before the rest is used;
 * FindApplication then turns a process id into the root node, which the searches walk depth first
 * with a matcher. Failed queries come back as empty or false values, not as exceptions.
 */
#include "a11ytree.h"

#include <atspi/atspi.h>

#include <sstream>

namespace e2e {

namespace {

// Takes ownership of `text` and frees it after copying. Null becomes an empty string, so a caller
// cannot tell a failed query from a widget without a name.
std::string TakeString(gchar* text)
{
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

// The pointer comes by value, so the caller's own variable still holds the freed address; it must
// be set to null again before it goes into another call.
void DropError(GError* error)
{
    if (error)
        g_error_free(error);
}

} // namespace

// Adds no reference, so a pointer that is only borrowed would be released once too often by the
// destructor. Null is allowed and makes an invalid node.
A11yNode::A11yNode(AtspiAccessible* accessible)
    : m_acc(accessible)
{
}

A11yNode::A11yNode(const A11yNode& other)
    : m_acc(other.m_acc ? static_cast<AtspiAccessible*>(g_object_ref(other.m_acc)) : nullptr)
{
}

A11yNode& A11yNode::operator=(const A11yNode& other)
{
    // On self-assignment there is nothing to do; otherwise the new reference is taken before the
    // old one is dropped.
    if (this != &other) {
        AtspiAccessible* old = m_acc;
        m_acc = other.m_acc ? static_cast<AtspiAccessible*>(g_object_ref(other.m_acc)) : nullptr;
        if (old)
            g_object_unref(old);
    }
    return *this;
}

A11yNode::~A11yNode()
{
    if (m_acc)
        g_object_unref(m_acc);
}

std::string A11yNode::name() const
{
    if (!m_acc)
        return {};
    GError* error = nullptr;
    std::string s = TakeString(atspi_accessible_get_name(m_acc, &error));
    DropError(error);
    return s;
}

std::string A11yNode::role() const
{
    if (!m_acc)
        return {};
    GError* error = nullptr;
    std::string s = TakeString(atspi_accessible_get_role_name(m_acc, &error));
    DropError(error);
    return s;
}

std::string A11yNode::text() const
{
    if (!m_acc)
        return {};
    AtspiText* text = atspi_accessible_get_text_iface(m_acc);
    if (!text)
        return {};
    GError* error = nullptr;
    const gint count = atspi_text_get_character_count(text, &error);
    DropError(error);
    error = nullptr;
    // The count is in characters, not bytes, so the UTF-8 string may be longer than `count`. A
    // count of 0, or a negative one after a failure, skips the second query.
    std::string s = count > 0 ? TakeString(atspi_text_get_text(text, 0, count, &error)) : std::string();
    DropError(error);
    g_object_unref(text);
    return s;
}

QRect A11yNode::extents() const
{
    if (!m_acc)
        return {};
    AtspiComponent* component = atspi_accessible_get_component_iface(m_acc);
    if (!component)
        return {};
    GError* error = nullptr;
    AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    DropError(error);
    g_object_unref(component);
    if (!r)
        return {};
    const QRect rect(r->x, r->y, r->width, r->height);
    g_free(r);
    return rect;
}

static bool HasState(AtspiAccessible* acc, AtspiStateType state)
{
    if (!acc)
        return false;
    AtspiStateSet* set = atspi_accessible_get_state_set(acc);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

pid_t A11yNode::processId() const
{
    if (!m_acc)
        return -1;
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(m_acc, &error);
    // Noted before DropError frees the error, because the unsigned return value cannot itself say
    // -1.
    const bool failed = error != nullptr;
    DropError(error);
    return failed ? -1 : pid_t(pid);
}

bool A11yNode::showing() const { return HasState(m_acc, ATSPI_STATE_SHOWING); }
bool A11yNode::checked() const { return HasState(m_acc, ATSPI_STATE_CHECKED); }
bool A11yNode::focused() const { return HasState(m_acc, ATSPI_STATE_FOCUSED); }
bool A11yNode::enabled() const
{
    return HasState(m_acc, ATSPI_STATE_ENABLED) && HasState(m_acc, ATSPI_STATE_SENSITIVE);
}

std::vector<A11yNode> A11yNode::children() const
{
    std::vector<A11yNode> list;
    if (!m_acc)
        return list;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(m_acc, &error);
    DropError(error);
    for (gint i = 0; i < count; ++i) {
        error = nullptr;
        AtspiAccessible* child = atspi_accessible_get_child_at_index(m_acc, i, &error);
        DropError(error);
        if (child)
            list.emplace_back(child);
    }
    return list;
}

// This node is printed even when hidden, but hidden children are left out with all they hold. At
// depth 3 a line is indented by 6 spaces; nodes at depth 40 are printed without their children,
// which bounds the recursion.
std::string A11yNode::dump(int depth) const
{
    std::ostringstream out;
    const QRect r = extents();
    out << std::string(size_t(depth) * 2, ' ') << "[" << role() << "] \"" << name() << "\"";
    const std::string t = text();
    if (!t.empty() && t != name())
        out << " text \"" << t << "\"";
    out << " " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << (showing() ? "" : " hidden")
        << (checked() ? " checked" : "") << "\n";
    if (depth < 40)
        for (const A11yNode& child : children())
            if (child.showing())
                out << child.dump(depth + 1);
    return out.str();
}

bool InitAccessibility()
{
    // A question the program leaves unanswered for 800 ms (the library's
    // default) fails, and a failed child count reads as no children: on a
    // loaded machine a widget that is there was then not found. A client's
    // GUI thread may be busy for seconds there; a step's own limit still
    // bounds the whole search.
    static const bool started = [] {
        // The static keeps the first outcome for the whole process: after a failure, later calls
        // return false without trying again.
        if (atspi_init() < 0)
            return false;
        atspi_set_timeout(10000, 15000);
        return true;
    }();
    return started;
}

std::optional<A11yNode> FindApplication(pid_t pid)
{
    // The desktop's list of applications follows the registry's signals,
    // which only arrive while the main context runs.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // The node takes over the desktop's reference and releases it on return; the application
    // returned holds a reference of its own.
    A11yNode desktop(atspi_get_desktop(0));
    for (const A11yNode& app : desktop.children())
        if (app.processId() == pid) {
            // The tree changes under us and no main loop runs to hear of it:
            // ask the program every time instead of trusting a cache.
            atspi_accessible_set_cache_mask(app.m_acc, ATSPI_CACHE_NONE);
            return app;
        }
    return std::nullopt;
}

// Every question is a round trip to the program's GUI thread, which a
// loaded machine answers slowly: a search for one widget stops at it.
static void Collect(const A11yNode& node, const std::function<bool(const A11yNode&)>& match,
                    std::vector<A11yNode>& found, int depth, bool firstOnly)
{
    // The node is tested before its depth and without asking whether it is showing, so a hidden
    // root can match too.
    if (match(node)) {
        found.push_back(node);
        if (firstOnly)
            return;
    }
    if (depth >= 40)
        return;
    for (const A11yNode& child : node.children()) {
        // Stops once an earlier sibling's subtree has given a hit, before the next child costs
        // another showing() query.
        if (firstOnly && !found.empty())
            return;
        if (child.showing())
            Collect(child, match, found, depth + 1, firstOnly);
    }
}

std::vector<A11yNode> FindAll(const A11yNode& root, const std::function<bool(const A11yNode&)>& match)
{
    std::vector<A11yNode> found;
    if (root.valid())
        Collect(root, match, found, 0, false);
    return found;
}

// The first hit in tree order, not the shallowest: a match four levels below the first child wins
// over the second child itself.
std::optional<A11yNode> FindFirst(const A11yNode& root, const std::function<bool(const A11yNode&)>& match)
{
    std::vector<A11yNode> found;
    if (root.valid())
        Collect(root, match, found, 0, true);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::function<bool(const A11yNode&)> RoleAndName(const std::string& role, const std::string& name)
{
    // The strings are captured by copy, so the matcher may outlive the arguments. The name is
    // compared first, which spares the role query for widgets with another name.
    return [role, name](const A11yNode& n) { return n.name() == name && n.role() == role; };
}

std::function<bool(const A11yNode&)> NameIs(const std::string& name)
{
    return [name](const A11yNode& n) { return n.name() == name; };
}

std::function<bool(const A11yNode&)> NameContains(const std::string& part)
{
    // An empty `part` is found at position 0 of any name, so it matches every node.
    return [part](const A11yNode& n) { return n.name().find(part) != std::string::npos; };
}

// Looks at direct children only; a dialog nested deeper in the tree is not listed.
std::vector<A11yNode> TopWindows(const A11yNode& application)
{
    std::vector<A11yNode> windows;
    for (const A11yNode& child : application.children())
        if (child.showing())
            windows.push_back(child);
    return windows;
}

} // namespace e2e
