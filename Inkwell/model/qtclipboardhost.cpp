/*
 * Serves the board's clipboard calls from the Qt application's clipboard. Each operation looks the
 * clipboard up again through AppClipboard, so no pointer is kept between calls and Open does no
 * more than test that one can be reached.
 */
#include "model/qtclipboardhost.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// The cast yields null both without an application object and with a plain QCoreApplication, so
// QGuiApplication::clipboard() is asked only when a GUI application exists.
QClipboard* AppClipboard() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }

} // namespace

bool CQtClipboardHost::Open() { return AppClipboard() != nullptr; }

bool CQtClipboardHost::Empty()
{
    QClipboard* clipboard = AppClipboard();
    if (!clipboard)
        return false;
    clipboard->clear();
    return true;
}

bool CQtClipboardHost::HasText()
{
    QClipboard* clipboard = AppClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasText();
}

std::wstring CQtClipboardHost::GetText()
{
    QClipboard* clipboard = AppClipboard();
    return clipboard ? clipboard->text().toStdWString() : std::wstring();
}

bool CQtClipboardHost::SetText(const std::wstring& text)
{
    QClipboard* clipboard = AppClipboard();
    if (!clipboard)
        return false;
    clipboard->setText(QString::fromStdWString(text));
    return true;
}
