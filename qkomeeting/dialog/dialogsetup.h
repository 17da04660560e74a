#pragma once
// The window set-up the client's small frameless dialogs share.

class QDialog;
class QString;

// Frameless, translucent, titled with the application name and its icon,
// styled from the given sheet with the skin's theme keys.
void SetUpFramelessDialog(QDialog* dialog, const QString& styleSheet);
