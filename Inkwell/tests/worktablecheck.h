#pragma once
// Walks a role's whole work table: every work type with every event.

#include "roles/worktable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace worktablecheck {

inline std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// Who waits for an answer: the work types an answer may move out of. An
// answer in any other work type keeps it, or it would take another request's
// wait.
template <typename State, typename Event>
using Waits = std::map<Event, std::set<State>>;

template <typename State, typename Event, typename Action, typename StateName, typename EventName,
          typename ActionName>
void ExpectWhole(const CWorkTable<State, Event, Action>& table, StateName state_name, EventName event_name,
                 ActionName action_name, const Waits<State, Event>& answers, const std::set<Action>& sends,
                 State none, State failed, State normal, Event start)
{
    auto pair_text = [&](State s, Event e) { return Narrow(state_name(s)) + "/" + Narrow(event_name(e)); };
    for (const auto& r : table.Missing())
        ADD_FAILURE() << pair_text(r.from, r.event) << " has no row";
    for (const auto& r : table.Faults())
        ADD_FAILURE() << pair_text(r.from, r.event) << " is written twice or names something outside the table";

    // Each pair once, and each answered for itself.
    std::set<std::pair<State, Event>> seen;
    for (const auto& r : table.Rows())
        EXPECT_TRUE(seen.insert({r.from, r.event}).second) << pair_text(r.from, r.event) << " twice";
    EXPECT_EQ(seen.size(), table.States().size() * table.Events().size());

    // Names that read in logs, one per value.
    std::set<std::wstring> names;
    for (State s : table.States()) {
        EXPECT_FALSE(state_name(s).empty()) << int(s);
        EXPECT_TRUE(names.insert(state_name(s)).second) << Narrow(state_name(s));
    }
    names.clear();
    for (Event e : table.Events()) {
        EXPECT_FALSE(event_name(e).empty()) << int(e);
        EXPECT_TRUE(names.insert(event_name(e)).second) << Narrow(event_name(e));
    }
    std::map<std::wstring, Action> action_names;
    for (const auto& r : table.Rows()) {
        const std::wstring n = action_name(r.action);
        EXPECT_FALSE(n.empty()) << pair_text(r.from, r.event);
        const auto it = action_names.emplace(n, r.action).first;
        EXPECT_EQ(it->second, r.action) << "two actions named " << Narrow(n);
    }

    for (State s : table.States()) {
        for (Event e : table.Events()) {
            SCOPED_TRACE(pair_text(s, e));
            const auto r = table.Find(s, e);
            EXPECT_EQ(r.from, s);
            EXPECT_EQ(r.event, e);
            // A start only from a board not started or whose start failed;
            // a second start changes nothing.
            if (e == start) {
                EXPECT_EQ(r.to, s == none || s == failed ? normal : s);
            }
            // One exchange of its own at a time: new sends only when idle.
            if (sends.count(r.action)) {
                EXPECT_EQ(s, normal) << Narrow(action_name(r.action)) << " while busy";
            }
            // An answer moves only the work type that waits for it.
            const auto waits = answers.find(e);
            if (waits != answers.end() && !waits->second.count(s)) {
                EXPECT_EQ(r.to, s) << "an answer nobody here waits for takes the work type";
            }
        }
    }

    // No work type is out of reach, and none is a dead end: from each, some
    // run of events leads back to the normal work type.
    auto reach = [&](State from) {
        std::set<State> got{from};
        std::vector<State> todo{from};
        while (!todo.empty()) {
            const State at = todo.back();
            todo.pop_back();
            for (Event e : table.Events()) {
                const State to = table.Find(at, e).to;
                if (got.insert(to).second)
                    todo.push_back(to);
            }
        }
        return got;
    };
    const std::set<State> from_start = reach(none);
    for (State s : table.States()) {
        EXPECT_TRUE(from_start.count(s)) << Narrow(state_name(s)) << " is never reached";
        EXPECT_TRUE(reach(s).count(normal)) << Narrow(state_name(s)) << " never gets back to normal";
    }
}

} // namespace worktablecheck
