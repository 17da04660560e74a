#pragma once

// Lets code test whether an object still exists without touching it: every
// object derived from CLifeValidBase gets a cookie that is registered while
// it lives; a CObjectValidWrapper remembers only the cookie.

#include <cstdint>

class CLifeValidBase {
public:
    CLifeValidBase();
    // A copy is an object of its own with its own cookie, so destroying the
    // copy never makes wrappers of the source answer 0.
    CLifeValidBase(const CLifeValidBase& other);
    // Assignment keeps the object's own cookie.
    CLifeValidBase& operator=(const CLifeValidBase& other);
    virtual ~CLifeValidBase();

    uint64_t GetPrivCookie() const { return m_u64PrivCookie; }
    void InvalidCookie();
    static int IsValid(const uint64_t& cookie);

private:
    uint64_t m_u64PrivCookie;
};

class CObjectValidWrapper {
public:
    explicit CObjectValidWrapper(CLifeValidBase* object);
    CObjectValidWrapper(const CObjectValidWrapper& other) = default;
    CObjectValidWrapper& operator=(const CObjectValidWrapper& other) = default;
    virtual ~CObjectValidWrapper() = default;

    int IsObjValid() const;

private:
    uint64_t m_cookie;
};
