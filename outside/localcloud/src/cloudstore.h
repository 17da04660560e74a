#pragma once
// The local cloud's persistent state: JSON documents by kind and id in one
// SQLite file, so that accounts, meetings and appointments survive a restart.

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace localcloud {

// A write the store could not make (a full disk): the request fails as a
// server error rather than answering a success that did not happen.
class StoreWriteError final : public std::runtime_error {
public:
    StoreWriteError() : std::runtime_error("the cloud could not store the change") {}
};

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
    // The same, throwing StoreWriteError when the write fails.
    void mustPut(const std::string& kind, const std::string& id, const Json::Value& body)
    {
        if (!put(kind, id, body))
            throw StoreWriteError();
    }
    int64_t mustNextId(const std::string& counter, int64_t first)
    {
        const int64_t id = nextId(counter, first);
        if (id < 0)
            throw StoreWriteError();
        return id;
    }

private:
    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};

std::string toJsonText(const Json::Value& value);
bool parseJson(const std::string& text, Json::Value& out);

} // namespace localcloud
