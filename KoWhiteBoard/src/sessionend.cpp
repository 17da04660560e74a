/*
 * Blocks in a parentless modal box until it is closed, and ends the process through std::exit,
 * which unwinds no stack.
 */
#include "sessionend.h"

#include <QMessageBox>
#include <QString>

#include <cstdlib>

namespace kowb {
void ShowCriticalBox(const QString& text)
{
    QMessageBox::critical(nullptr, QStringLiteral("提示"), text, QMessageBox::Ok);
}
void ShowInfoBox(const QString& text)
{
    QMessageBox::information(nullptr, QStringLiteral("提示"), text, QMessageBox::Ok);
}
void EndProcess(int code)
{
    std::exit(code);
}
int ProcessEndDelayMs()
{
    return 3000;
}
} // namespace kowb
