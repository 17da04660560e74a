// The page check's reading of texts: a text passes when its glyphs, drawn in
// the widget's own font, stand in the server's pixels where the widget is;
// a widget that only says it (a border, another text, nothing) fails.
#include "screensfixture.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A bordered field that paints what it is told, not what it says.
class Field final : public QFrame {
public:
    Field(QString says, QString draws) : m_draws(std::move(draws))
    {
        setObjectName(QStringLiteral("field"));
        setAccessibleName(says);
        setFixedSize(300, 40);
        setStyleSheet(QStringLiteral("QFrame#field { border: 1px solid #808080; background: white; }"));
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QFrame::paintEvent(e);
        QPainter p(this);
        p.setPen(Qt::black);
        p.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, m_draws);
    }

private:
    QString m_draws;
};

TEST(TextCheckScreenTest, ATextPassesOnlyWhereItsGlyphsAreDrawn)
{
    ASSERT_TRUE(screens::g_fonts);
    ASSERT_FALSE(screens::GrabScreen().isNull()) << "no X server";
    const struct {
        const char* name;
        QString says, draws;
        bool passes;
    } cases[] = {
        {"drawn", QStringLiteral("会议号码 123"), QStringLiteral("会议号码 123"), true},
        {"not drawn", QStringLiteral("会议号码 123"), QString(), false},
        {"another text drawn", QStringLiteral("会议号码 123"), QStringLiteral("入会密码 789"), false},
        {"dots drawn", QStringLiteral("会议号码 123"), QStringLiteral("..........."), false},
        {"drawn after more", QStringLiteral("会议号码 123"), QStringLiteral("请输入 会议号码 123"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setStyleSheet(QStringLiteral("background: white"));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new Field(c.says, c.draws));
        layout->addWidget(new QLabel(QStringLiteral("标题")));
        window.resize(360, 140);
        screens::Present(&window);
        ASSERT_TRUE(screens::ParkPointer());
        const QImage screen = screens::Settle(&window);
        ASSERT_FALSE(screen.isNull());
        const auto faults = screens::CheckShows(&window, screen, {{}, {QStringLiteral("会议号码 123")}});
        EXPECT_EQ(faults.empty(), c.passes) << screens::Describe(faults).toStdString();
    }
}

} // namespace
