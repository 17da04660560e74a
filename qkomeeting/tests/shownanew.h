#pragma once
// Whether a window has come into view since it was last seen hidden, for
// reports that name each showing of a box once. The mark is kept on the
// window itself, not by its address: a box deleted without being seen
// hidden leaves its address to the next box made, which is a new one.
#include <QVariant>
#include <QWidget>

namespace roomchild {

inline bool ShownAnew(QWidget* window)
{
    static const char* const kSeen = "roomchildSeenShown";
    if (!window->isVisible()) {
        if (window->property(kSeen).isValid())
            window->setProperty(kSeen, QVariant());
        return false;
    }
    if (window->property(kSeen).toBool())
        return false;
    window->setProperty(kSeen, true);
    return true;
}

} // namespace roomchild
