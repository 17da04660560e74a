/*
 * Applies the shared window look to a dialog. Call it before showing, because setWindowFlags()
 * hides a visible window; the resources are initialised before their paths are used.
 */
#include "dialogsetup.h"

#include "commonresources.h"

#include "common/utility.h"

#include <komeetingdll/cglobal.h>

#include <QDialog>
#include <QIcon>

void SetUpFramelessDialog(QDialog* dialog, const QString& styleSheet)
{
    InitCommonResources();
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setWindowTitle(CGlobal::Instance().GetAppName());
    dialog->setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    SetThemeStyleSheet(dialog, styleSheet);
}
