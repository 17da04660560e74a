#pragma once

// Small signal/slot helper shared by the whiteboard modules.
//
// A signal holds an ordered list of connections; a connection binds one
// listener object and one of its member functions. Emitting calls the live
// connections synchronously, in order, on the emitting thread. A listener may
// connect or disconnect (itself or others) from inside a call: a connection
// removed during an emit is not called afterwards in that emit, one added
// during an emit is called from the next emit on.
//
// The list is guarded by a mutex, which is never held while a listener runs.
// A disconnect from another thread waits until that connection's running
// calls have returned, so a listener that disconnects in its destructor is
// never called after it (a listener disconnecting itself inside its own call
// does not wait for itself).

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace event {

// Connection base: the digit of the public names is the number of arguments.
template <typename... Args>
class conn_base {
public:
    virtual ~conn_base() = default;
    virtual void* owner() const = 0;
    virtual void invoke(Args... args) = 0;
    virtual void destroy() { delete this; }
};

template <typename T, typename... Args>
class connect_n final : public conn_base<Args...> {
public:
    using Method = void (T::*)(Args...);
    connect_n(T* object, Method method) : m_object(object), m_method(method) {}
    void* owner() const override { return static_cast<void*>(m_object); }
    void invoke(Args... args) override { (m_object->*m_method)(args...); }
    // Identity of the bound member function, for delegate ordering.
    std::string methodKey() const
    {
        std::string key(sizeof(Method), '\0');
        std::memcpy(key.data(), &m_method, sizeof(Method));
        return key;
    }

private:
    T* m_object;
    Method m_method;
};

namespace detail {

template <typename... Args>
class signal_core {
protected:
    struct Entry {
        uint64_t serial = 0;
        void* owner = nullptr;
        std::string methodKey; // empty unless the signal keeps delegates
        conn_base<Args...>* conn = nullptr;
        std::vector<std::thread::id> running; // threads inside this connection
        bool removed = false;
    };
    using EntryPtr = std::shared_ptr<Entry>;

public:
    signal_core() = default;
    signal_core(const signal_core&) = delete;
    signal_core& operator=(const signal_core&) = delete;
    ~signal_core()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_entries)
            release(*entry);
        m_entries.clear();
    }

    // Every connection of `object` is removed and destroyed.
    template <typename T>
    void disconnect(T* object)
    {
        removeIf([&](const Entry& e) { return e.owner == static_cast<void*>(object); });
    }

    void disconnect_all()
    {
        removeIf([](const Entry&) { return true; });
    }

    bool empty() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.empty();
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.size();
    }

    void emit(Args... args) const
    {
        std::vector<EntryPtr> copy;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            copy = m_entries;
        }
        const auto self = std::this_thread::get_id();
        for (const auto& entry : copy) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (entry->removed)
                    continue;
                entry->running.push_back(self);
            }
            struct Leave {
                const signal_core* s;
                Entry* e;
                std::thread::id id;
                ~Leave()
                {
                    std::lock_guard<std::mutex> lock(s->m_mutex);
                    auto it = std::find(e->running.begin(), e->running.end(), id);
                    if (it != e->running.end())
                        e->running.erase(it);
                    if (e->removed && e->running.empty())
                        release(*e);
                    s->m_cond.notify_all();
                }
            } leave{this, entry.get(), self};
            entry->conn->invoke(args...);
        }
    }
    void operator()(Args... args) const { emit(args...); }

protected:
    // Adds a connection unless `same` finds one; `ordered` keeps the list
    // sorted by (owner, method) instead of by arrival.
    template <typename T, typename Same>
    bool add(T* object, void (T::*method)(Args...), Same same, bool ordered)
    {
        if (!object || !method)
            return false;
        auto conn = std::make_unique<connect_n<T, Args...>>(object, method);
        auto entry = std::make_shared<Entry>();
        entry->owner = static_cast<void*>(object);
        entry->methodKey = ordered ? conn->methodKey() : std::string();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& e : m_entries)
            if (same(*e, entry->owner, conn->methodKey()))
                return false;
        entry->serial = ++m_serial;
        entry->conn = conn.release();
        auto at = m_entries.end();
        if (ordered)
            at = std::upper_bound(m_entries.begin(), m_entries.end(), entry, [](const EntryPtr& a, const EntryPtr& b) {
                if (a->owner != b->owner)
                    return std::less<void*>()(a->owner, b->owner);
                return a->methodKey < b->methodKey;
            });
        m_entries.insert(at, entry);
        return true;
    }

    template <typename Pred>
    void removeIf(Pred pred)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::vector<EntryPtr> gone;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (pred(**it)) {
                (*it)->removed = true;
                gone.push_back(*it);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
        const auto self = std::this_thread::get_id();
        for (auto& entry : gone) {
            // Wait for calls on other threads; a call on this thread (a
            // listener removing itself) frees the connection when it returns.
            m_cond.wait(lock, [&] {
                return std::all_of(entry->running.begin(), entry->running.end(),
                                   [&](const std::thread::id& id) { return id == self; });
            });
            if (entry->running.empty())
                release(*entry);
        }
    }

    static void release(Entry& entry)
    {
        if (entry.conn) {
            entry.conn->destroy();
            entry.conn = nullptr;
        }
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    std::vector<EntryPtr> m_entries;
    uint64_t m_serial = 0;
};

} // namespace detail

// A signal: one connection per listener object, in connection order.
template <typename... Args>
class basic_signal : public detail::signal_core<Args...> {
    using Base = detail::signal_core<Args...>;

public:
    // Does nothing when `object` already has a connection (whatever the
    // method); returns whether a connection was added.
    template <typename T>
    bool connect(T* object, void (T::*method)(Args...))
    {
        return Base::add(
            object, method, [](const typename Base::Entry& e, void* owner, const std::string&) { return e.owner == owner; },
            false);
    }
};

// A delegate set: ordered by (object, method); the same object may bind
// several methods, the same pair only once.
template <typename... Args>
class delegate_set : public detail::signal_core<Args...> {
    using Base = detail::signal_core<Args...>;

public:
    template <typename T>
    bool connect(T* object, void (T::*method)(Args...))
    {
        return Base::add(
            object, method,
            [](const typename Base::Entry& e, void* owner, const std::string& key) {
                return e.owner == owner && e.methodKey == key;
            },
            true);
    }
    template <typename T>
    void disconnect(T* object, void (T::*method)(Args...))
    {
        connect_n<T, Args...> probe(object, method);
        const std::string key = probe.methodKey();
        Base::removeIf([&](const typename Base::Entry& e) {
            return e.owner == static_cast<void*>(object) && e.methodKey == key;
        });
    }
    using Base::disconnect;
};

using conn_base0 = conn_base<>;
template <typename A1> using conn_base1 = conn_base<A1>;
template <typename A1, typename A2> using conn_base2 = conn_base<A1, A2>;
template <typename A1, typename A2, typename A3> using conn_base3 = conn_base<A1, A2, A3>;
template <typename A1, typename A2, typename A3, typename A4> using conn_base4 = conn_base<A1, A2, A3, A4>;
template <typename A1, typename A2, typename A3, typename A4, typename A5>
using conn_base5 = conn_base<A1, A2, A3, A4, A5>;
template <typename A1, typename A2, typename A3, typename A4, typename A5, typename A6, typename A7>
using conn_base7 = conn_base<A1, A2, A3, A4, A5, A6, A7>;

template <typename T> using connect0 = connect_n<T>;
template <typename T, typename A1> using connect1 = connect_n<T, A1>;
template <typename T, typename A1, typename A2> using connect2 = connect_n<T, A1, A2>;
template <typename T, typename A1, typename A2, typename A3> using connect3 = connect_n<T, A1, A2, A3>;
template <typename T, typename A1, typename A2, typename A3, typename A4>
using connect4 = connect_n<T, A1, A2, A3, A4>;
template <typename T, typename A1, typename A2, typename A3, typename A4, typename A5>
using connect5 = connect_n<T, A1, A2, A3, A4, A5>;
template <typename T, typename A1, typename A2, typename A3, typename A4, typename A5, typename A6, typename A7>
using connect7 = connect_n<T, A1, A2, A3, A4, A5, A6, A7>;

using common_signal0 = basic_signal<>;
template <typename A1> using common_signal1 = basic_signal<A1>;
template <typename A1, typename A2> using common_signal2 = basic_signal<A1, A2>;
template <typename A1, typename A2, typename A3> using common_signal3 = basic_signal<A1, A2, A3>;
template <typename A1, typename A2, typename A3, typename A4> using common_signal4 = basic_signal<A1, A2, A3, A4>;
template <typename A1, typename A2, typename A3, typename A4, typename A5>
using common_signal5 = basic_signal<A1, A2, A3, A4, A5>;
// Raised from several threads (IM traffic); every signal here locks its list.
template <typename A1, typename A2, typename A3, typename A4, typename A5, typename A6, typename A7>
using common_signal7 = basic_signal<A1, A2, A3, A4, A5, A6, A7>;

template <typename A1, typename A2, typename A3, typename A4>
using Signal4 = delegate_set<A1, A2, A3, A4>;

} // namespace event
