#include "Common/lifevalid.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex lock;
    uint64_t counter = 0;
    std::map<uint64_t, const void*> table;
};

// Built on first use and never destroyed, so objects of any module may
// register and unregister during start-up and exit.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

uint64_t registerObject(const void* object)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    const uint64_t cookie = ++r.counter;
    r.table.emplace(cookie, object);
    return cookie;
}

} // namespace

CLifeValidBase::CLifeValidBase() : m_u64PrivCookie(registerObject(this)) {}

CLifeValidBase::CLifeValidBase(const CLifeValidBase&) : m_u64PrivCookie(registerObject(this)) {}

CLifeValidBase& CLifeValidBase::operator=(const CLifeValidBase&)
{
    return *this;
}

CLifeValidBase::~CLifeValidBase()
{
    InvalidCookie();
}

void CLifeValidBase::InvalidCookie()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.table.erase(m_u64PrivCookie);
}

int CLifeValidBase::IsValid(const uint64_t& cookie)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.table.count(cookie) ? 1 : 0;
}

CObjectValidWrapper::CObjectValidWrapper(CLifeValidBase* object) : m_cookie(object ? object->GetPrivCookie() : 0) {}

int CObjectValidWrapper::IsObjValid() const
{
    return CLifeValidBase::IsValid(m_cookie);
}
