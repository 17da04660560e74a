#pragma once
// A role's work type as a total transition table: for every work type the
// role can be in and every event, the work type it goes to and what it does.
// The table is written as the rows that matter plus, per event, what every
// other work type does with it; it is then laid out whole, so a look-up
// always finds exactly one row. An answer that is not the one the current
// work type waits for keeps the work type, so it can never take the state of
// another request.

#include <algorithm>
#include <string>
#include <vector>

template <typename State, typename Event, typename Action>
class CWorkTable {
public:
    struct Row {
        State from;
        Event event;
        State to;
        Action action;
    };
    // A row as written: for one work type, or for every work type without a
    // row of its own (those keep their work type).
    struct Written {
        State from;
        Event event;
        State to;
        Action action;
        bool others;
    };

    static Written On(State from, Event event, State to, Action action) { return {from, event, to, action, false}; }
    static Written Others(Event event, Action action) { return {State{}, event, State{}, action, true}; }

    CWorkTable(std::vector<State> states, std::vector<Event> events, const std::vector<Written>& written)
        : _states(std::move(states)), _events(std::move(events))
    {
        _rows.reserve(_states.size() * _events.size());
        for (State s : _states) {
            for (Event e : _events) {
                const Written* own = nullptr;
                const Written* others = nullptr;
                for (const Written& w : written) {
                    if (w.event != e)
                        continue;
                    if (w.others) {
                        if (others)
                            _faults.push_back({s, e, s, w.action});
                        others = &w;
                    } else if (w.from == s) {
                        if (own)
                            _faults.push_back({s, e, w.to, w.action});
                        own = &w;
                    }
                }
                if (own)
                    _rows.push_back({s, e, own->to, own->action});
                else if (others)
                    _rows.push_back({s, e, s, others->action});
                else
                    _missing.push_back({s, e, s, Action{}});
            }
        }
        for (const Written& w : written)
            if (!Known(_events, w.event) ||
                (!w.others && (!Known(_states, w.from) || !Known(_states, w.to))))
                _faults.push_back({w.from, w.event, w.to, w.action});
    }

    // The row for this work type and event; a pair the table was not given
    // (see Missing) keeps the work type and does nothing.
    Row Find(State from, Event event) const
    {
        for (const Row& r : _rows)
            if (r.from == from && r.event == event)
                return r;
        return {from, event, from, Action{}};
    }

    // Every work type with every event, each pair once.
    const std::vector<Row>& Rows() const { return _rows; }
    const std::vector<State>& States() const { return _states; }
    const std::vector<Event>& Events() const { return _events; }
    // Pairs with neither a row of their own nor a row for every other work type.
    const std::vector<Row>& Missing() const { return _missing; }
    // Rows written twice for one pair, and rows naming a work type or event
    // outside the table.
    const std::vector<Row>& Faults() const { return _faults; }

private:
    template <typename T>
    static bool Known(const std::vector<T>& values, T v)
    {
        return std::find(values.begin(), values.end(), v) != values.end();
    }

    std::vector<State> _states;
    std::vector<Event> _events;
    std::vector<Row> _rows;
    std::vector<Row> _missing;
    std::vector<Row> _faults;
};
