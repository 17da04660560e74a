/*
 * Builds NameCircleWidget in its different modes, feeds it a contact and compares child geometry,
 * label texts and painted pixels with fixed numbers. The helpers look children up by object name,
 * so these tests depend on those names as much as on the public methods. Hover and clicks are
 * driven by events sent straight to the widget, and colours are read from a rendered image, so
 * most cases never show a window. Each case starts from a fresh widget, which keeps one mode's
 * state out of the next.
 */
#include "enterprisecontact.h"
#include "namecirclewidget.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

template <typename T>
T* Child(QWidget& w, const char* name)
{
    // Gives null when no child has both this type and this object name. The callers dereference
    // the result at once, so a name passed here must exist in the widget.
    return w.findChild<T*>(QLatin1String(name));
}

QRect Geometry(QWidget& w, const char* name)
{
    return Child<QWidget>(w, name)->geometry();
}

bool Shown(QWidget& w, const char* name)
{
    // isHidden() reports an explicit hide, while isVisible() would be false for every child here
    // because the parent itself is not shown.
    return !Child<QWidget>(w, name)->isHidden();
}

QColor PixelAt(QWidget& w, QPoint p)
{
    // fromRgba keeps the alpha channel, which the tests need to tell an unpainted background
    // (alpha 0) from a painted one.
    return QColor::fromRgba(w.grab().toImage().pixel(p));
}

EnterpriseContact Contact(const QString& name, int id = 7)
{
    return EnterpriseContact(1, id, name, QString(), QString());
}

} // namespace

TEST(NameCircleWidgetTest, LayoutPerMode)
{
    struct Case {
        int mode;
        QSize size;
        bool checkbox;
        QPoint circle;
        QRect name;
    };
    const Case cases[] = {
        {0, QSize(300, 42), true, QPoint(35, 5), QRect(79, 11, 168, 20)},
        {1, QSize(75, 80), false, QPoint(22, 10), QRect(0, 50, 75, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        NameCircleWidget w;
        w.setContact(Contact(QStringLiteral("Blue Sky")));
        w.setMode(c.mode, true);
        EXPECT_EQ(w.size(), c.size);
        EXPECT_EQ(Shown(w, "toolButtonCheckbox"), c.checkbox);
        EXPECT_EQ(Geometry(w, "toolButton").topLeft(), c.circle);
        // In mode 0 the name starts 12 pixels after the circle: 35 + 32 + 12 = 79. The participant
        // rows keep the same gap, 20 + 32 + 12 = 64.
        EXPECT_EQ(Geometry(w, "labelName"), c.name);
        EXPECT_EQ(Geometry(w, "labelSurname"), Geometry(w, "toolButton")); // initials on the circle
        EXPECT_EQ(Child<QLabel>(w, "labelSurname")->text(), QStringLiteral("BS"));
        EXPECT_EQ(Geometry(w, "frameBackground"), QRect(QPoint(0, 0), c.size));
        for (const char* hidden : {"toolButtonMic", "toolButtonCamera", "toolButtonMore", "toolButtonRaiseHand",
                                   "labelRole"}) {
            EXPECT_FALSE(Shown(w, hidden)) << hidden;
        }
        if (c.mode == 0) {
            EXPECT_EQ(Geometry(w, "toolButtonCheckbox").topLeft(), QPoint(7, 13));
        }
    }
}

TEST(NameCircleWidgetTest, ParticipantRowsPlaceButtonsFromTheRight)
{
    struct Case {
        int mode;
        int raise, mic, camera, more;
    };
    // Width 400, buttons 20 wide: mode 2 spacing 36, offset 128, more 20;
    // mode 3 spacing 33, offset 112, more 14.
    const Case cases[] = {{2, 252, 288, 324, 360}, {3, 268, 301, 334, 366}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        NameCircleWidget w;
        w.setContact(Contact(QStringLiteral("A participant with a rather long display name")));
        // The height of 80 is deliberately wrong for a row: setMode must bring it to 42 while
        // keeping the width of 400.
        w.resize(400, 80);
        w.setMode(c.mode, true);
        EXPECT_EQ(w.size(), QSize(400, 42));
        // Mode 2 gives 400 - 128 - 20 = 252, and the next buttons follow at steps of 36. In mode 3
        // the start is 268 with steps of 33, but the last button has its own margin: 400 - 14 - 20
        // = 366, not 334 + 33 = 367.
        EXPECT_EQ(Geometry(w, "toolButtonRaiseHand").topLeft(), QPoint(c.raise, 11));
        EXPECT_EQ(Geometry(w, "toolButtonMic").topLeft(), QPoint(c.mic, 11));
        EXPECT_EQ(Geometry(w, "toolButtonCamera").topLeft(), QPoint(c.camera, 11));
        EXPECT_EQ(Geometry(w, "toolButtonMore").topLeft(), QPoint(c.more, 11));
        EXPECT_EQ(Geometry(w, "toolButton"), QRect(20, 5, 32, 32));
        const QRect name = Geometry(w, "labelName");
        EXPECT_EQ(name.topLeft(), QPoint(64, 11));
        // The name ends 5 pixels before the microphone button, so in mode 2 it is 288 - 64 - 5 =
        // 219 wide. It runs across the place of the raise-hand button, which is hidden here.
        EXPECT_EQ(name.width(), c.mic - 64 - 5);
        EXPECT_TRUE(Child<QLabel>(w, "labelName")->text().endsWith(QChar(0x2026)));
        // The property lists microphone and camera although both buttons are hidden; hidden
        // buttons keep their positions too.
        EXPECT_EQ(Child<QFrame>(w, "frameBackground")->property("css").toString(), QStringLiteral("miccameramore"));
        EXPECT_FALSE(Shown(w, "toolButtonCheckbox"));
        EXPECT_FALSE(Shown(w, "toolButtonRaiseHand")); // no hand raised
        EXPECT_FALSE(Shown(w, "toolButtonMic"));       // media buttons off
        EXPECT_TRUE(Shown(w, "toolButtonMore"));
        EXPECT_FALSE(Shown(w, "labelRole"));
    }
}

TEST(NameCircleWidgetTest, CheckBoxTogglesAndColoursTheRow)
{
    NameCircleWidget w;
    w.setContact(Contact(QStringLiteral("Blue Sky")));
    w.setMode(0, true);
    QSignalSpy spy(&w, &NameCircleWidget::stateChanged);
    const QPoint free(290, 2); // a point of the row's background only
    EXPECT_EQ(PixelAt(w, free).alpha(), 0);
    Child<QToolButton>(w, "toolButtonCheckbox")->click();
    EXPECT_EQ(w.checkState(), Qt::Checked);
    EXPECT_EQ(PixelAt(w, free), QColor(QStringLiteral("#f5f5f5")));
    Child<QToolButton>(w, "toolButtonCheckbox")->click();
    EXPECT_EQ(w.checkState(), Qt::Unchecked);
    EXPECT_EQ(PixelAt(w, free).alpha(), 0);
    // One signal per click; the spy is created after setMode, so nothing from the set-up is
    // counted.
    EXPECT_EQ(spy.count(), 2);
}

TEST(NameCircleWidgetTest, HeadColoursByIndex)
{
    struct Case {
        int index;
        const char* image;
    };
    // Indexes outside 0 to 3 fall back to blue and do not wrap: 7 modulo 4 would be 3, which is
    // pink.
    const Case cases[] = {{0, "purple"}, {1, "blue"}, {2, "green"}, {3, "pink"}, {7, "blue"}, {-1, "blue"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        NameCircleWidget w;
        w.setHeadColor(c.index);
        EXPECT_EQ(w.headColor(), c.index);
        const QImage icon = Child<QToolButton>(w, "toolButton")->icon().pixmap(32, 32).toImage();
        const QImage expected = QImage(QStringLiteral(":/Image/login/headcolor%1.png").arg(QLatin1String(c.image)));
        // Stops here if the resource is missing, since a pixel of a null image would make the
        // comparison meaningless.
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(QColor(icon.pixel(16, 16)), QColor(expected.pixel(32, 32)));
    }
}

TEST(NameCircleWidgetTest, HoverColoursTheRowNotTheCheckBox)
{
    NameCircleWidget w;
    w.setContact(Contact(QStringLiteral("Blue Sky")));
    w.setMode(0, true);
    const QPoint row(290, 2);
    const QPoint box(8, 14); // inside the check box, off its drawn square
    // Taken before the hover, so the check box is compared with its own earlier colour and not
    // with a fixed one.
    const QColor boxBefore = PixelAt(w, box);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&w, &enter);
    EXPECT_EQ(PixelAt(w, row), QColor(QStringLiteral("#f5f5f5")));
    EXPECT_EQ(PixelAt(w, box), boxBefore);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&w, &leave);
    // Leaving paints the row opaque white; it does not return to the transparent background of a
    // row never hovered.
    EXPECT_EQ(PixelAt(w, row), QColor(QStringLiteral("#ffffff")));

    // A checked row keeps its colour after the pointer leaves.
    Child<QToolButton>(w, "toolButtonCheckbox")->click();
    QApplication::sendEvent(&w, &enter);
    QApplication::sendEvent(&w, &leave);
    EXPECT_EQ(PixelAt(w, row), QColor(QStringLiteral("#f5f5f5")));

    // Chips do not react.
    NameCircleWidget chip;
    // No setMode call was made, so this is a chip; an unchanged style sheet shows that hover left
    // it alone.
    const QString sheet = chip.styleSheet();
    QApplication::sendEvent(&chip, &enter);
    EXPECT_EQ(chip.styleSheet(), sheet);
}

TEST(NameCircleWidgetTest, NamesAreShortenedOnlyInChipsAndShownAsText)
{
    const QString longName = QStringLiteral("Bartholomew Montgomery-Smythe the Third");
    NameCircleWidget row;
    row.setContact(Contact(longName));
    row.setMode(0, true);
    // Mode 0 keeps the whole text in the label even though the label is only 168 wide; modes 2 and
    // 3 do shorten it.
    EXPECT_EQ(Child<QLabel>(row, "labelName")->text(), longName);

    NameCircleWidget chip;
    chip.setContact(Contact(longName), true);
    const QString shown = Child<QLabel>(chip, "labelName")->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Measured with the label's own font, so the limit of 75 pixels, the chip's width, holds
    // whatever font the machine has.
    EXPECT_LE(QFontMetrics(Child<QLabel>(chip, "labelName")->font()).horizontalAdvance(shown), 75);

    chip.layoutAsChip(50);
    EXPECT_EQ(chip.size(), QSize(50, 80));
    // Qt holds back resize events for a hidden widget, so the chip must be shown before the resize
    // below can trigger a new layout. That layout uses the standard width of 75, not the 50 given
    // above.
    chip.show();
    chip.resize(120, 30); // any resize lays the chip out again
    EXPECT_EQ(chip.size(), QSize(75, 80));

    NameCircleWidget tags;
    tags.setContact(Contact(QStringLiteral("<b>x</b>")));
    tags.setMode(0, true);
    QLabel* name = Child<QLabel>(tags, "labelName");
    // With automatic format detection the tags would be taken as markup and only a bold x would
    // appear.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(Child<QLabel>(tags, "labelSurname")->textFormat(), Qt::PlainText);
}
