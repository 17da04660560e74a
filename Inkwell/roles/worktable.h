#pragma once
// A role's work type as a transition table: for the work type a role is in
// and what happened, the work type it goes to and what it does. An answer
// that is not the one the current work type waits for matches only a row
// that keeps the work type, so it can never take the state of another
// request.

#include <vector>

template <typename State, typename Event, typename Action>
class CWorkTable {
public:
    struct Row {
        State from;
        Event event;
        State to;
        Action action;
        bool any_state; // matches every work type without a row of its own
    };

    CWorkTable(std::vector<Row> rows, Action none) : _rows(std::move(rows)), _none(none) {}

    // A row for one work type.
    static Row On(State from, Event event, State to, Action action) { return {from, event, to, action, false}; }
    // A row for every other work type: the work type stays.
    static Row OnAny(Event event, Action action) { return {State{}, event, State{}, action, true}; }

    // The row that applies; the work type's own row first. Without a row the
    // event changes nothing and does nothing.
    Row Find(State from, Event event) const
    {
        for (const Row& r : _rows)
            if (!r.any_state && r.from == from && r.event == event)
                return r;
        for (const Row& r : _rows)
            if (r.any_state && r.event == event)
                return {from, event, from, r.action, false};
        return {from, event, from, _none, false};
    }
    const std::vector<Row>& Rows() const { return _rows; }

private:
    std::vector<Row> _rows;
    Action _none;
};
