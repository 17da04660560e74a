#pragma once
// Frameless windows that leave a margin transparent (for a shadow, round
// corners or a fade) rely on a compositing manager: without one the X server
// shows those pixels black. These let such a window cut itself to its body
// and draw solid while no manager runs.

class QRect;
class QWidget;

// Whether what windows leave transparent is blended: a compositing manager
// runs now (asked at most once a second), or the platform is no X server.
bool WindowsComposited();

// Without a compositing manager, cuts the translucent top-level `window` to
// `body` (corners rounded by `radius`); with one, shows it whole again.
void FitWindowShape(QWidget* window, const QRect& body, int radius);

// What a window's shown children cover (its shadow backdrop left out),
// together with `body`: the part of the window that must stay.
QRect CoveredBody(const QWidget* window, const QRect& body);

// Keeps the top-level `window` cut to `body` (one of its widgets, corners
// rounded by `radius`) whenever either is shown, moved or resized, while no
// compositing manager runs.
void KeepWindowShapeToBody(QWidget* window, QWidget* body, int radius);
