#pragma once
// Pinyin readings that the contact tests' names need (the built-in table
// is empty); the hub's map is restored afterwards.

#include "qglobaldata.h"

#include <QMap>
#include <QString>

class ScopedPinyin {
public:
    ScopedPinyin()
        : m_saved(QGlobalData::Instance()->m_mapPinYin)
    {
        QMap<QString, QString>& map = QGlobalData::Instance()->m_mapPinYin;
        map.insert(QStringLiteral("张"), QStringLiteral("zhang1"));
        map.insert(QStringLiteral("三"), QStringLiteral("san1"));
        map.insert(QStringLiteral("李"), QStringLiteral("li3"));
        map.insert(QStringLiteral("四"), QStringLiteral("si4"));
        map.insert(QStringLiteral("长"), QStringLiteral("chang2,zhang3"));
    }
    ~ScopedPinyin() { QGlobalData::Instance()->m_mapPinYin = m_saved; }
    ScopedPinyin(const ScopedPinyin&) = delete;
    ScopedPinyin& operator=(const ScopedPinyin&) = delete;

private:
    QMap<QString, QString> m_saved;
};
