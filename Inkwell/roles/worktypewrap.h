#pragma once
// A role's work type: one value of its enumeration, compared with plain
// values either way round, named from the role's table of names (a value
// missing from the table has the empty name).

#include <map>
#include <string>

template <typename E>
class CWorkTypeWrap {
public:
    using NameTable = std::map<E, std::wstring>;

    CWorkTypeWrap(E value = E{}) : _value(value) {}
    virtual ~CWorkTypeWrap() = default;
    CWorkTypeWrap(const CWorkTypeWrap&) = default;
    CWorkTypeWrap& operator=(const CWorkTypeWrap&) = default;
    bool operator==(E v) const { return _value == v; }
    bool operator!=(E v) const { return _value != v; }
    friend bool operator==(E v, const CWorkTypeWrap& w) { return w == v; }
    friend bool operator!=(E v, const CWorkTypeWrap& w) { return w != v; }
    E Value() const { return _value; }
    std::wstring Name() const
    {
        const NameTable& names = Names();
        auto it = names.find(_value);
        return it == names.end() ? std::wstring() : it->second;
    }
    // The role's table, defined once per enumeration.
    static const NameTable& Names();

private:
    E _value;
};
