/*
 * Keeps two process-wide registries under one mutex: the set of live module records, and a map
 * from opaque handle values to person records. A person registered with addPerson is looked up by
 * the value it returned. Its record goes back to the caller through takePerson, or is deleted by
 * dropPersonsOf with the module's others.
 */
#include "screenhandles.h"

ScreenHandles& ScreenHandles::instance()
{
    static ScreenHandles handles;
    return handles;
}

void ScreenHandles::addModule(ST_ScreenHdl* screen)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_modules.insert(screen);
}

void ScreenHandles::removeModule(ST_ScreenHdl* screen)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_modules.erase(screen);
}

bool ScreenHandles::isModule(const void* screen) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return screen && m_modules.count(screen) != 0;
}

void* ScreenHandles::addPerson(ST_KOPlayHdl* hdl)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Odd values: never the address of a record, never handed out twice.
    const uintptr_t value = static_cast<uintptr_t>((++m_generation << 1) | 1u);
    // The counter rises before the shift, so the first handle is 3 and the next 5.
    m_persons[value] = hdl;
    return reinterpret_cast<void*>(value);
}

ST_KOPlayHdl* ScreenHandles::findPerson(const void* handle) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A null handle becomes key 0, which addPerson does not store, so it ends as not found.
    const auto it = m_persons.find(reinterpret_cast<uintptr_t>(handle));
    return it == m_persons.end() ? nullptr : it->second;
}

ST_KOPlayHdl* ScreenHandles::takePerson(const void* handle)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_persons.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_persons.end())
        return nullptr;
    ST_KOPlayHdl* hdl = it->second;
    m_persons.erase(it);
    return hdl;
}

void ScreenHandles::dropPersonsOf(ST_ScreenHdl* screen)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_persons.begin(); it != m_persons.end();) {
        if (it->second->pScreen == screen) {
            delete it->second;
            // erase hands back the next position, since the erased iterator is no longer valid.
            it = m_persons.erase(it);
        } else {
            ++it;
        }
    }
}
