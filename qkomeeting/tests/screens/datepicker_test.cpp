// The scheduling page's date and time picker as a user opens it, read back
// from the X server after a real click on each date field: it stands out
// from the white page by its outline, and its edges lie between the form's
// rows, never through one (a row it covers is covered whole). Pictures in
// build/screens/main-picker-*.
#include "screensfixture.h"

#include "mainuimeetingwgt.h"
#include "selectbutton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <vector>

namespace {

using namespace screens;

bool NearWhite(QRgb c)
{
    return qRed(c) > 246 && qGreen(c) > 246 && qBlue(c) > 246;
}

TEST_F(ScreensTest, TheDatePickerStandsOutAndCutsNoRowOfTheForm)
{
    SignIn();
    Present(main);
    MainUiMeetingWgt* home = main->HomePage();
    ASSERT_TRUE(screens::Click(static_cast<QWidget*>(home->Button(3))));
    for (const char* field : {"lineEditFromDate", "lineEditEndDate"}) {
        SCOPED_TRACE(field);
        QLineEdit* date = Shown<QLineEdit>(main, field);
        ASSERT_NE(date, nullptr);
        ASSERT_TRUE(screens::Click(date));
        QWidget* picker = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (picker = Shown<QWidget>(main, "SelectDateTimeWidget")) != nullptr; }))
            << "the date picker did not open";
        QWidget* body = picker->findChild<QWidget*>(QStringLiteral("frameBackground"));
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(ParkPointer());
        const QImage screen = Settle(picker);
        ASSERT_FALSE(screen.isNull());
        SavePicture(main, screen, QStringLiteral("main-picker-%1").arg(QLatin1String(field)));
        const QRect inner(body->mapToGlobal(QPoint(0, 0)), body->size());
        const QRect shown = inner.adjusted(-1, -1, 1, 1);

        // Its outline: the ring just around its body, off the page's white
        // (its rounded corners left aside).
        int ring = 0, white = 0;
        const auto look = [&](int x, int y) {
            ++ring;
            white += NearWhite(screen.pixel(x, y));
        };
        for (int x = shown.left() + 10; x <= shown.right() - 10; ++x) {
            look(x, shown.top());
            look(x, shown.bottom());
        }
        for (int y = shown.top() + 10; y <= shown.bottom() - 10; ++y) {
            look(shown.left(), y);
            look(shown.right(), y);
        }
        EXPECT_LT(white * 10, ring) << white << " of " << ring << " pixels of its outline are the page's white";

        // Neither edge runs through a label or a field of the form beside it.
        for (QWidget* w : main->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->window() != main || !(qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)))
                continue;
            const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
            if (r.right() < shown.left() || r.left() > shown.right())
                continue;
            for (int edge : {shown.top(), shown.bottom()})
                EXPECT_FALSE(r.top() < edge && edge < r.bottom())
                    << "the picker's edge at y " << edge << " cuts " << w->objectName().toStdString();
        }
        // The end row when the start is picked: whole, its glyphs drawn, or
        // wholly under the picker.
        if (std::string(field) == "lineEditFromDate") {
            QWidget* label = Shown<QWidget>(main, "labelEndDate");
            ASSERT_NE(label, nullptr);
            const QRect r(label->mapToGlobal(QPoint(0, 0)), label->size());
            if (!shown.intersects(r)) {
                const auto faults = CheckShows(main, screen, {{}, {QStringLiteral("结束时间")}});
                EXPECT_TRUE(faults.empty()) << Describe(faults).toStdString();
            } else {
                EXPECT_TRUE(shown.contains(r)) << "结束时间 is half under the picker";
            }
        }
        picker->hide();
        ASSERT_TRUE(SpinUntil([&] { return !picker->isVisible(); }));
    }
}

} // namespace
