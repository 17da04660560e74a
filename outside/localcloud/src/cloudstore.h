#pragma once
// The local cloud's persistent state: JSON documents by kind and id in one
// SQLite file, so that accounts, meetings and appointments survive a restart.

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace localcloud {

class CloudStore final {
public:
    CloudStore() = default;
    ~CloudStore();
    CloudStore(const CloudStore&) = delete;
    CloudStore& operator=(const CloudStore&) = delete;

    bool open(const std::string& path, std::string* error);
    void close();

    std::optional<Json::Value> get(const std::string& kind, const std::string& id);
    bool put(const std::string& kind, const std::string& id, const Json::Value& body);
    bool remove(const std::string& kind, const std::string& id);
    std::vector<std::pair<std::string, Json::Value>> list(const std::string& kind);
    // Next value of a named counter, starting after `first - 1`.
    int64_t nextId(const std::string& counter, int64_t first);

private:
    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};

std::string toJsonText(const Json::Value& value);
bool parseJson(const std::string& text, Json::Value& out);

} // namespace localcloud
