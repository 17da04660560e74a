// The configuration database needs the MySqlite library, which this build
// does not have yet: every operation reports failure.
#include <QtGlobal>

#include "configmanager.h"
#include "komeetingdll/cglobal.h"

ConfigManager& ConfigManager::GetInstance()
{
    static ConfigManager manager;
    return manager;
}

QString ConfigManager::GetConfig(const QString&)
{
    qWarning("[MID]configuration database not available in this build");
    return QString();
}

bool ConfigManager::SetConfig(const QString&, const QString&)
{
    qWarning("[MID]configuration database not available in this build");
    return false;
}

std::wstring ConfigManager::GetConfigDbPath()
{
    return (CGlobal::GetProgramPath() + QStringLiteral("/user_data/config.db")).toStdWString();
}
