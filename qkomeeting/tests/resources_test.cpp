// Pictures and style sheets named by their resource path in the client's
// sources must be in the resources: a missing one leaves a blank button.
#include "commonresources.h"
#include "mainuisettingresources.h"
#include "panelresources.h"
#include "roomcontrolsresources.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Named by windows whose pictures and style sheets are not drawn yet (the
// windows work, unstyled or without the icon). Each entry must still be
// missing: a resource added takes its entry out.
const QStringList kNotDrawnYet = {};
} // namespace

TEST(ClientResources, EveryPathNamedInTheSourcesIsThere)
{
    InitCommonResources();
    InitPanelResources();
    InitRoomControlsResources();
    InitSettingResources();
    const char* root = std::getenv("KM_TEST_DATA_DIR");
    ASSERT_NE(root, nullptr);
    const QRegularExpression named(QStringLiteral(R"re((?:"|url\()(:/[A-Za-z0-9_/ .-]+\.(?:svg|png|qss|gif|jpg))(?:"|\)))re"));
    QSet<QString> missing;
    int seen = 0;
    QDirIterator it(QString::fromLocal8Bit(root) + QStringLiteral("/qkomeeting"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qss")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.contains(QLatin1String("/tests/")))
            continue;
        QFile source(file);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString text = QTextStream(&source).readAll();
        for (auto m = named.globalMatch(text); m.hasNext();) {
            const QString path = m.next().captured(1);
            ++seen;
            if (!QFile::exists(path) && !kNotDrawnYet.contains(path))
                missing.insert(path + QStringLiteral(" (") + file.section(QLatin1Char('/'), -2) + QStringLiteral(")"));
        }
    }
    EXPECT_GT(seen, 100) << "the scan finds the sources";
    QStringList list = missing.values();
    list.sort();
    EXPECT_TRUE(list.isEmpty()) << list.join(QLatin1Char('\n')).toStdString();
    for (const QString& path : kNotDrawnYet)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString() << " exists now: take it off the list";
}
