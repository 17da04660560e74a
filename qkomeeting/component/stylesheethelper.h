#pragma once
// Sets or replaces one property in a style-sheet text (the hover colour of
// the contact rows). The property name is used as a pattern as it stands
// and is not anchored to the start of a declaration: callers pass fixed
// names.

#include <QString>

class StyleSheetHelper {
public:
    StyleSheetHelper() = default;

    void setStyleSheet(const QString& styleSheet);
    QString styleSheet() const;

    // Replaces every occurrence of the first "prop ...: ...;" found by
    // "prop: value;"; without one appends a line "prop:value;".
    void addProp(const QString& prop, const QString& value);

private:
    QString m_styleSheet;
};
