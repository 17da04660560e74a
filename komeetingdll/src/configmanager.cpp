#include "configmanager.h"

#include "komeetingdll/cglobal.h"
#include "sqlhelpers.h"

ConfigManager& ConfigManager::GetInstance()
{
    static ConfigManager manager;
    return manager;
}

QString ConfigManager::GetConfig(const QString& key)
{
    return sqlhelpers::ReadConfig(QString::fromStdWString(GetConfigDbPath()), key);
}

bool ConfigManager::SetConfig(const QString& key, const QString& value)
{
    return sqlhelpers::WriteConfig(QString::fromStdWString(GetConfigDbPath()), key, value);
}

std::wstring ConfigManager::GetConfigDbPath()
{
    // The user's data folder: the program folder only when it is the user's own.
    return (CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/config.db")).toStdWString();
}
