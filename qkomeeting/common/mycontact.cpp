/*
 * Derives what a contact list needs from a display name: the initials, a sort key and the key's
 * first character as index letter. Both constructors trim the name and pass it to applyNamingRule,
 * which chooses pinyin or plain upper case by the first character.
 */
#include "mycontact.h"

#include "common/utility.h"
#include "qglobaldata.h"

#include <QDebug>
#include <QStringList>

namespace {

bool IsChineseCharacter(QChar c)
{
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5;
}

} // namespace

const QString& MyContact::OtherKey()
{
    // In plain code order '^' (0x5E) follows 'Z' (0x5A), so these names come after the letters.
    static const QString key = QStringLiteral("^");
    return key;
}

MyContact::MyContact(QString fullname)
{
    const QString trimmed = fullname.trimmed();
    if (trimmed.isEmpty()) {
        qDebug() << "[APP]fullname.isEmpty";
        return;
    }
    applyNamingRule(trimmed);
}

MyContact::MyContact(QString fullname, int id, QString fallback)
{
    QString trimmed = fullname.trimmed();
    // One of the two always gives text: id 42 with no fallback is named "42".
    if (trimmed.isEmpty())
        trimmed = !fallback.isEmpty() ? fallback : QString::number(id);
    applyNamingRule(trimmed);
}

// Needs a non-empty name, because at(0) is read unchecked.
void MyContact::applyNamingRule(const QString& name)
{
    m_qstrFullName = name;
    if (IsChineseCharacter(name.at(0))) {
        m_qstrSurname = GetNameHeadText(name);
        m_qstrSortKey = QGlobalData::Instance()->GetPinYinOfText(name);
        if (m_qstrSortKey.isEmpty() || m_qstrSortKey.at(0) < QLatin1Char('A') || m_qstrSortKey.at(0) > QLatin1Char('Z'))
            m_qstrSortKey = OtherKey();
    } else {
        // Empty parts are kept: a double blank gives no second initial.
        const QStringList parts = name.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        // "Ann Bell" gives the initials "AB" and the key "ANN BELL"; the initials keep their case.
        m_qstrSurname = parts.at(0).left(1);
        if (parts.size() >= 2)
            m_qstrSurname += parts.at(1).left(1);
        const QChar first = name.at(0);
        m_qstrSortKey = (first >= QLatin1Char('0') && first <= QLatin1Char('9')) ? OtherKey() : name.toUpper();
    }
    m_qstrIndexLetter = m_qstrSortKey.left(1);
}
