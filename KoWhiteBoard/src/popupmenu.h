/*
 * Declares the panel opened for one drawing tool and the plain record of starting values for all
 * tools. The tool number given at construction decides which rows are built and which settings are
 * read and written. Choices leave the panel through three signals.
 */
#pragma once

// The pen, highlighter and shape panel above the tool bar: a row of shapes
// (shape panel only), five widths and seven colours; choices are announced
// and remembered per tool in the user configuration.

#include "boardbuild.h"
#include "ratio.h"

#include <Inkwell/meetinghub.h>

#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <QMetaType>

#include <cstdint>

// Lets the enum travel inside a QVariant, which Qt needs to record or queue a setShape argument.
Q_DECLARE_METATYPE(WhiteBoardOpType)

class QButtonGroup;
class QHBoxLayout;
class QVBoxLayout;
class QAbstractButton;

// Colours are 0xRRGGBBAA and widths are real widths, not table indices; loadToolDefaults fills
// every field.
struct WbToolDefaults {
    uint32_t penColor = 0;
    uint32_t markerColor = 0;
    uint32_t shapeColor = 0;
    uint32_t textColor = 0;
    int32_t shapeType = 0;
    int32_t lineWidth = 0;
    int32_t markerWidth = 0;
    int32_t shapeWidth = 0;
    int32_t textFontSize = 0;
};

class PopupMenu : public QWidget, public Ratio {
    Q_OBJECT
public:
    static constexpr int kPen = 2;
    static constexpr int kMarker = 3;
    static constexpr int kShape = 6;

    // `build` is kept by reference and must outlive the panel.
    PopupMenu(int tool, QWidget* parent, const kowb::BoardBuild& build = kowb::ThisBoardBuild());

    void showPopup();
    int opType() const { return m_tool; }
    void selectShapeByType(int type);
    void selectLineByIndex(int n);
    void selectColorByIndex(int n);
    static void loadToolDefaults(WbToolDefaults& out, const kowb::BoardBuild& build = kowb::ThisBoardBuild());

    QButtonGroup* shapeGroup() const { return m_shapeGroup; }
    QButtonGroup* widthGroup() const { return m_widthGroup; }
    QButtonGroup* colorGroup() const { return m_colorGroup; }

Q_SIGNALS:
    void setShape(WhiteBoardOpType type);
    // Despite the parameter's name this carries the width itself, such as 6, not the button's
    // index.
    void setLine(int nPenSizeIndex);
    void selectColor(uint nColor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildShapeRow();
    void buildWidthRow();
    void buildColorRow();
    void onShapeToggled(QAbstractButton* button, bool checked);
    void onWidthToggled(QAbstractButton* button, bool checked);
    void onColorToggled(QAbstractButton* button, bool checked);
    static bool Annotating();
    static bool Accent();

    QStringList m_colorNames;
    QStringList m_shapeNames;
    int m_tool;
    const kowb::BoardBuild& m_build;
    int m_widthIndex = 0;
    // Used by showPopup while no colour button is checked.
    int m_colorIndex = 0;
    QVBoxLayout* m_mainLayout = nullptr;
    QHBoxLayout* m_shapeRow = nullptr;
    QHBoxLayout* m_widthRow = nullptr;
    // Visible only in the shape panel; otherwise a hidden child widget owns it.
    QHBoxLayout* m_separator1 = nullptr;
    QHBoxLayout* m_separator2 = nullptr;
    QHBoxLayout* m_colorRow = nullptr;
    QButtonGroup* m_shapeGroup;
    QButtonGroup* m_widthGroup;
    QButtonGroup* m_colorGroup;
    // Stays null when the picture cannot be loaded.
    QPixmap m_background;
};
