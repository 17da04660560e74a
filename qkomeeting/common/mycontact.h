#pragma once
// A person as the contact lists show one: the display name, the initials
// drawn in the avatar circle, and the key and letter by which lists sort,
// search and group people.

#include <QString>

class MyContact {
public:
    MyContact() = default;
    // Trims the name; an empty name leaves every text empty.
    explicit MyContact(QString fullname);
    // An empty name is replaced by the fallback text, else by the id.
    MyContact(QString fullname, int id, QString fallback);
    virtual ~MyContact() = default;
    MyContact(const MyContact&) = default;
    MyContact& operator=(const MyContact&) = default;

    QString GetFullName() const { return m_qstrFullName; }
    QString GetSurname() const { return m_qstrSurname; }
    QString GetIndexLetter() const { return m_qstrIndexLetter; }
    QString GetSortKey() const { return m_qstrSortKey; }

    // Sort key of names that belong to no letter (digits, no pinyin).
    static const QString& OtherKey();

private:
    void applyNamingRule(const QString& trimmed);

    QString m_qstrFullName;
    QString m_qstrSurname;     // the initials
    QString m_qstrIndexLetter; // first character of the sort key
    QString m_qstrSortKey;
};
