#pragma once
// The local cloud's persistent state: JSON documents by kind and id in one
// SQLite file, so that accounts, meetings and appointments survive a restart.
// The file is in write-ahead-log mode: one connection writes (one
// transaction per change, kept once it returns, even if the process is
// killed right after), a few others read beside it without waiting for it.

#include "wire/cloudhttp.h"

#include <json/json.h>

#include <condition_variable>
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

// Writes that land together or not at all, so that a failure never leaves
// one document naming another that was not stored.
class StoreBatch final {
public:
    void put(const std::string& kind, const std::string& id, const Json::Value& body)
    {
        m_writes.push_back({kind, id, body});
    }
    void remove(const std::string& kind, const std::string& id) { m_writes.push_back({kind, id, std::nullopt}); }
    bool empty() const { return m_writes.empty(); }

private:
    friend class CloudStore;
    struct Write {
        std::string kind;
        std::string id;
        std::optional<Json::Value> body; // none: the document goes
    };
    std::vector<Write> m_writes;
};

// The state database's layout, kept in its user_version: a store of a
// later one is refused at open, an older one is brought up to this.
constexpr int kSchemaVersion = 1;

class CloudStore final {
public:
    CloudStore() = default;
    ~CloudStore();
    CloudStore(const CloudStore&) = delete;
    CloudStore& operator=(const CloudStore&) = delete;

    bool open(const std::string& path, std::string* error);
    void close();
    // Whether the store answers a read and its writer is usable (a health
    // check); false with SQLite's reason.
    bool check(std::string* why);

    std::optional<Json::Value> get(const std::string& kind, const std::string& id);
    [[nodiscard]] bool put(const std::string& kind, const std::string& id, const Json::Value& body);
    // False both for a missing document and for a failed write.
    bool remove(const std::string& kind, const std::string& id);
    std::vector<std::pair<std::string, Json::Value>> list(const std::string& kind);
    // Documents of the kind (-1 when the store cannot tell).
    int64_t count(const std::string& kind);
    // Next value of a named counter, starting after `first - 1`.
    // -1 when the write fails.
    [[nodiscard]] int64_t nextId(const std::string& counter, int64_t first);
    // Every write of the batch in one transaction; false leaves the store as it was.
    [[nodiscard]] bool commit(const StoreBatch& batch);
    // The same, throwing StoreWriteError when the write fails.
    void mustPut(const std::string& kind, const std::string& id, const Json::Value& body)
    {
        if (!put(kind, id, body))
            throw StoreWriteError();
    }
    void mustCommit(const StoreBatch& batch)
    {
        if (!commit(batch))
            throw StoreWriteError();
    }
    // A removal whose write fails (not one of a missing document).
    void mustRemove(const std::string& kind, const std::string& id)
    {
        StoreBatch batch;
        batch.remove(kind, id);
        mustCommit(batch);
    }
    int64_t mustNextId(const std::string& counter, int64_t first)
    {
        const int64_t id = nextId(counter, first);
        if (id < 0)
            throw StoreWriteError();
        return id;
    }

private:
    bool writeLocked(const StoreBatch::Write& w);
    // A reading connection of its own for the caller's statement (the
    // writing one when none could be opened); given back by the holder.
    class Reader;
    sqlite3* takeReader();
    void giveBack(sqlite3* db);

    std::mutex m_mutex; // the writing connection
    sqlite3* m_db = nullptr;
    std::mutex m_readMutex;
    std::condition_variable m_readFree;
    std::vector<sqlite3*> m_readers; // every reading connection
    std::vector<sqlite3*> m_idle;    // those no reader holds now
};

} // namespace localcloud
