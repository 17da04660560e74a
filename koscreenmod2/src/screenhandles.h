#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

struct ST_ScreenHdl;
struct tagPersonInfo;

// Person handle behind the opaque value the host holds.
struct ST_KOPlayHdl {
    QString qstrUserID;
    QString qstrUserName;
    tagPersonInfo* pPlayData = nullptr;
    ST_ScreenHdl* pScreen = nullptr;
};

// Live module records and live person handles. A person handle's value is a
// generation number that is never reused in the process, so a handle kept
// after its removal can never name a newer person. A leaf lock of its own
// guards it, so render threads find their person without the play mutex.
class ScreenHandles final {
public:
    static ScreenHandles& instance();

    void addModule(ST_ScreenHdl* screen);
    void removeModule(ST_ScreenHdl* screen);
    bool isModule(const void* screen) const;

    void* addPerson(ST_KOPlayHdl* hdl);
    ST_KOPlayHdl* findPerson(const void* handle) const;
    // Removes and returns the handle's record (the caller frees it).
    ST_KOPlayHdl* takePerson(const void* handle);
    // Removes and frees every person handle of a module.
    void dropPersonsOf(ST_ScreenHdl* screen);
    // Runs fn with the handle's record when the handle is live and belongs to
    // this live module, under the handles' lock: a record is freed only after
    // it was registered removed, and its handle taken only after that.
    template <class Fn>
    bool withPerson(const void* screen, const void* handle, Fn&& fn) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!screen || m_modules.count(screen) == 0)
            return false;
        const auto it = m_persons.find(reinterpret_cast<uintptr_t>(handle));
        if (it == m_persons.end() || it->second->pScreen != screen || !it->second->pPlayData)
            return false;
        return fn(it->second->pPlayData);
    }

private:
    mutable std::mutex m_lock;
    std::set<const void*> m_modules;
    std::map<uintptr_t, ST_KOPlayHdl*> m_persons;
    uint64_t m_generation = 0;
};
