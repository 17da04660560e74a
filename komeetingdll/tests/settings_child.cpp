// Queues many writes of one key and returns from main at once: the writes
// must still reach the file before the process ends.
#include <QString>

#include <cstdlib>

#include "settingswriter.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i)
        SettingsWriter::Instance().Post(file, QStringLiteral("Exit/value"), i);
    return 0;
}
