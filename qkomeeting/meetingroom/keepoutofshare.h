#pragma once
// The sharer's own controls (the share bars, their menus
// and the questions they ask) are left out of what the share sends: each
// time such a window is shown, its native window joins the engine's list
// of windows the capture leaves out.

class QWidget;

void KeepOutOfShare(QWidget* window);
