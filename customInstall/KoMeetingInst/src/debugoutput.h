#pragma once

#include <QString>

// Lines meant for a debugger: standard error here, one write per line.
void DebugOutput(const QString& text);
