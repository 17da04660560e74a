#pragma once
// Participants' display names, asked of the board worker once and announced
// through a callback when they arrive. The thread's current name cache while
// it lives.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CNameCache {
public:
    using NameArrived = std::function<void(uint32_t)>;

    explicit CNameCache(const NameArrived& on_name_arrived);
    CNameCache(const CNameCache&) = delete;
    CNameCache& operator=(const CNameCache&) = delete;
    virtual ~CNameCache();

    // 1 with the name when known; else 0, and the name is asked for once.
    int GetName(const uint32_t& uid, std::wstring& name);
    // An empty name makes the next GetName ask again.
    void SetName(const uint32_t& uid, const std::wstring& name);

private:
    enum State : int32_t { Absent = 0, Requested = 1, Present = 2 };
    struct Entry {
        int32_t state = Absent;
        std::wstring name;
    };

    NameArrived _on_name_arrived;
    std::map<uint32_t, Entry> _names;
};
