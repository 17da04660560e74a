#include "debugoutput.h"

#include <unistd.h>

void DebugOutput(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    const ssize_t ignored = write(STDERR_FILENO, line.constData(), static_cast<size_t>(line.size()));
    (void)ignored;
}
