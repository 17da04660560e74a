#pragma once

#include <QString>

#include <string>

// The program folder's configuration database (user_data/config.db, table
// configs), serving CGlobal's database settings.
class ConfigManager final {
public:
    static ConfigManager& GetInstance();

    QString GetConfig(const QString& key);
    bool SetConfig(const QString& key, const QString& value);
    std::wstring GetConfigDbPath();

private:
    ConfigManager() = default;
};
