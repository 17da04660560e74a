#pragma once

class QString;
class QWidget;

// Replaces the widget's own style sheet and re-polishes it, so rules on
// dynamic properties are evaluated again; the same text twice does nothing.
void ApplyStyleText(QWidget* widget, const QString& qss);
