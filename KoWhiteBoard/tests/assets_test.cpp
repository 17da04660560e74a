// Every picture the window library names by its resource path is there and
// loads: a missing one leaves a tool bar button with its caption only.
#include "assets.h"
#include "menubar.h"
#include "popupmenu.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kPrefix = QStringLiteral(":/assets/");

QString Problem(const QString& path)
{
    if (!QFile::exists(path))
        return path + QStringLiteral(" is missing");
    const QImage image(path);
    if (image.isNull())
        return path + QStringLiteral(" does not load");
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) != 0;
    return drawn ? QString() : path + QStringLiteral(" is blank");
}

// Resource paths named in the library's sources; those built with arguments
// keep their "%1" and "%2".
QSet<QString> NamedInTheSources()
{
    QSet<QString> named;
    const char* root = std::getenv("KM_TEST_DATA_DIR");
    if (root == nullptr)
        return named;
    const QRegularExpression literal(QStringLiteral(R"re("(:/assets/[^"]+\.png)")re"));
    QDirIterator it(QString::fromLocal8Bit(root) + QStringLiteral("/KoWhiteBoard/src"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files);
    while (it.hasNext()) {
        QFile source(it.next());
        if (!source.open(QIODevice::ReadOnly))
            continue;
        const QString text = QTextStream(&source).readAll();
        for (auto m = literal.globalMatch(text); m.hasNext();)
            named.insert(m.next().captured(1));
    }
    return named;
}

class WhiteboardAssets : public ::testing::Test {
protected:
    void SetUp() override { InitWhiteboardAssets(); }
};

} // namespace

TEST_F(WhiteboardAssets, EveryFixedPathInTheSourcesLoads)
{
    const QSet<QString> named = NamedInTheSources();
    ASSERT_GT(named.size(), 8) << "the scan finds the sources";
    QStringList problems;
    int fixed = 0;
    for (const QString& path : named) {
        if (path.contains(QLatin1Char('%')))
            continue;
        ++fixed;
        const QString p = Problem(path);
        if (!p.isEmpty())
            problems << p;
    }
    EXPECT_GE(fixed, 6);
    problems.sort();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WhiteboardAssets, EveryPathBuiltWithArgumentsHasItsPictures)
{
    // The tool bar: "<caption>.png" and "<caption>备份.png" per button, the
    // shape button per shape type (8 to 14); the popups: one picture per
    // shape name, a plain and a checked one per pen width.
    const QStringList captions = {QStringLiteral("收起"), QStringLiteral("选择"), QStringLiteral("画笔"),
                                  QStringLiteral("荧光笔"), QStringLiteral("激光笔"), QStringLiteral("文字"),
                                  QStringLiteral("擦除"), QStringLiteral("撤销"), QStringLiteral("重做"),
                                  QStringLiteral("清屏"), QStringLiteral("保存"), QStringLiteral("批注权限"),
                                  QStringLiteral("退出")};
    // Buttons the start record leaves out have no caption.
    MenuBar bar(nullptr);
    int shown = 0;
    for (int i = 0; i < MenuBar::kButtonCount; ++i) {
        const QString caption = bar.button(i)->text();
        if (caption.isEmpty() || i == MenuBar::kShape)
            continue;
        ++shown;
        EXPECT_TRUE(captions.contains(caption)) << caption.toStdString();
    }
    EXPECT_GE(shown, 10);
    QStringList expected;
    for (const QString& caption : captions)
        expected << kPrefix + caption + QStringLiteral(".png") << kPrefix + caption + QStringLiteral("备份.png");
    for (int type = 8; type <= 14; ++type)
        expected << kPrefix + QStringLiteral("形状%1.png").arg(type) << kPrefix + QStringLiteral("形状%1备份.png").arg(type);
    for (const char* shape : {"矩形1", "圆形", "椭圆形", "三角形", "线", "箭头", "菱形"})
        expected << kPrefix + QString::fromUtf8(shape) + QStringLiteral(".png");
    for (int width = 1; width <= 5; ++width)
        expected << kPrefix + QStringLiteral("画笔%1.png").arg(width) << kPrefix + QStringLiteral("画笔%1备份.png").arg(width);
    QStringList problems;
    for (const QString& path : expected) {
        const QString p = Problem(path);
        if (!p.isEmpty())
            problems << p;
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();

    // Each pattern of the sources stands for at least one of them.
    for (const QString& pattern : NamedInTheSources()) {
        if (!pattern.contains(QLatin1Char('%')))
            continue;
        QString re = QRegularExpression::escape(pattern);
        re.replace(QRegularExpression(QStringLiteral(R"(\\?%\d)")), QStringLiteral(".+")); // escape() may mark the %
        const QRegularExpression match(QStringLiteral("^") + re + QStringLiteral("$"));
        EXPECT_FALSE(expected.filter(match).isEmpty()) << pattern.toStdString();
    }
}

TEST_F(WhiteboardAssets, TheToolBarAndPopupButtonsShowTheirPictures)
{
    MenuBar bar(nullptr);
    for (int i = 0; i < MenuBar::kButtonCount; ++i) {
        if (bar.button(i)->text().isEmpty())
            continue; // left out by the start record
        const QIcon icon = bar.button(i)->icon();
        EXPECT_FALSE(icon.pixmap(QSize(26, 26), QIcon::Normal, QIcon::Off).isNull()) << i;
        EXPECT_FALSE(icon.pixmap(QSize(26, 26), QIcon::Normal, QIcon::On).isNull()) << i;
    }
    PopupMenu shapes(PopupMenu::kShape, nullptr);
    ASSERT_EQ(shapes.shapeGroup()->buttons().size(), 7);
    for (QAbstractButton* b : shapes.shapeGroup()->buttons())
        EXPECT_FALSE(b->icon().isNull()) << b->property("value").toInt();
    ASSERT_EQ(shapes.widthGroup()->buttons().size(), 5);
    for (QAbstractButton* b : shapes.widthGroup()->buttons())
        EXPECT_FALSE(b->icon().isNull());
    // The popup's outline comes from its background picture.
    EXPECT_FALSE(shapes.mask().isEmpty());
}
