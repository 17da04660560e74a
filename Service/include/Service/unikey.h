#pragma once

// Owner of a picture or other per-owner item: a kind of owner and an id.

#include <Service/serviceexport.h>

#include <cstdint>

enum E_KEY_TYPE : int32_t {
    E_KEY_MEMBER = 0,   // a conference member's picture
    E_KEY_USERHEAD = 1, // the cached user's head picture
    E_KEY_CORPLOGO = 2, // an enterprise logo
};

struct SERVICE_API UniKey {
    E_KEY_TYPE key_type = E_KEY_MEMBER;
    uint64_t uid = 0;

    UniKey() = default;
    explicit UniKey(unsigned char) {} // the byte is not stored
    UniKey(E_KEY_TYPE type, uint64_t id) : key_type(type), uid(id) {}
    UniKey(unsigned char type, uint64_t id) : key_type(static_cast<E_KEY_TYPE>(type)), uid(id) {}
    UniKey(const UniKey&) = default;
    UniKey& operator=(const UniKey&) = default;
    UniKey& operator=(unsigned char)
    {
        Reset();
        return *this;
    }

    void Reset()
    {
        key_type = E_KEY_MEMBER;
        uid = 0;
    }
    bool operator==(const UniKey& o) const { return key_type == o.key_type && uid == o.uid; }
    bool operator!=(const UniKey& o) const { return !(*this == o); }
    bool operator<(const UniKey& o) const
    {
        if (static_cast<int32_t>(key_type) != static_cast<int32_t>(o.key_type))
            return static_cast<int32_t>(key_type) < static_cast<int32_t>(o.key_type);
        return uid < o.uid;
    }
    // Lets a key serve as the comparator of an ordered map.
    bool operator()(const UniKey& a, const UniKey& b) const { return a < b; }
};
