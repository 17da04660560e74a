/*
 * Builds the tool panel and turns button clicks into signals and stored choices. Each row is an
 * exclusive button group in which a button's id is its table index, the number kept in the user
 * configuration, and its "value" property is what the signals carry. A click runs through the
 * group's toggle signal to an on...Toggled handler, which announces the value and then stores the
 * index. showPopup announces the current choices again without storing them, and loadToolDefaults
 * reads the same indices without needing a panel.
 */
#include "popupmenu.h"

#include "globals.h"

#include <Service/userconfig.h>

#include <QBitmap>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// The position here is the shape's button id and stored index, so the order must match
// m_shapeNames: index 0 is type 8 and index 3 is type 9. Reordering one list alone would pair
// pictures with the wrong types and change what stored indices mean.
const int kShapeTypes[7] = {8, 12, 13, 9, 10, 11, 14};
const int kMarkerWidths[5] = {3, 6, 9, 12, 18};
const int kLineWidths[5] = {2, 4, 6, 8, 10};
// Colours are packed as 0xRRGGBBAA, in the same order as m_colorNames. The buttons compute their
// values from the names while loadToolDefaults reads this table, so the two must be changed
// together.
const uint32_t kColors[7] = {0x000000FF, 0xA5A6A9FF, 0xFF3C37FF, 0xF7B501FF, 0x00BF50FF, 0x0578FFFF, 0x782DFAFF};
// Text colours have an index range of their own: the seven colours above sit at 1 to 7 here, so
// index 3 means 0xFF3C37FF in this table but 0xF7B501FF in kColors.
const uint32_t kTextColors[10] = {0x00000000, 0x000000FF, 0xA5A6A9FF, 0xFF3C37FF, 0xF7B501FF,
                                  0x00BF50FF, 0x0578FFFF, 0x782DFAFF, 0xFFFFFFFF, 0x00000000};

// A stored index from the user's INI file: one outside its table (an edited
// or damaged file) reads as the table's first entry.
template <typename T, size_t N>
T Pick(const T (&table)[N], int index)
{
    // The sign test has to come first, because a negative index cast to size_t would turn into a
    // huge number. For a table of seven, both -1 and 7 give entry 0.
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : table[0];
}

// Recolours the picture but keeps each pixel's alpha, so smooth edges stay smooth. A null picture
// is handed back unchanged.
QPixmap Tinted(QPixmap picture, const QColor& tint)
{
    if (picture.isNull())
        return picture;
    // Format_ARGB32 is not premultiplied, so red, green and blue can be replaced without scaling
    // them by alpha; it also guarantees the 32-bit pixels that the QRgb cast relies on.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0)
                line[x] = qRgba(tint.red(), tint.green(), tint.blue(), qAlpha(line[x]));
    }
    return QPixmap::fromImage(image);
}

QPixmap Loaded(const QString& path, int size)
{
    QPixmap p(path);
    // A missing asset stays a null pixmap, which leaves the button without an icon but still
    // usable.
    return p.isNull() ? p : p.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

uint32_t ColorValue(const QString& name)
{
    const QColor c(name);
    // The casts come before the shifts because a red of 128 or more moved up 24 bits would not fit
    // a signed int. "#a5a6a9" becomes 0xA5A6A9FF, equal to its entry in kColors.
    return (uint32_t(c.red()) << 24) | (uint32_t(c.green()) << 16) | (uint32_t(c.blue()) << 8) | 0xFF;
}

} // namespace

bool PopupMenu::Annotating()
{
    return Globals::GetStartParam().isAnnotate != 0;
}

bool PopupMenu::Accent()
{
    // The settings are fetched anew on each call, but the rows ask only while they are built, so a
    // later theme change does not recolour an existing panel.
    WbSettings s;
    Globals::GetSettings(&s);
    return s.bThemeTint;
}

PopupMenu::PopupMenu(int tool, QWidget* parent, const kowb::BoardBuild& build)
    : QWidget(parent),
      m_colorNames{"#000000", "#a5a6a9", "#FF3C37", "#F7B501", "#00BF50", "#0578FF", "#782DFA"},
      m_shapeNames{QStringLiteral("矩形1"), QStringLiteral("圆形"), QStringLiteral("椭圆形"), QStringLiteral("三角形"),
                   QStringLiteral("线"),    QStringLiteral("箭头"), QStringLiteral("菱形")},
      m_tool(tool), m_build(build), m_shapeGroup(new QButtonGroup(this)), m_widthGroup(new QButtonGroup(this)),
      m_colorGroup(new QButtonGroup(this))
{
    setGeometry(scale(472), scale(797), scale(280), scale(tool == kShape ? 170 : 110));
    // Without a parent the panel is a window of its own, and only then does it need the
    // translucent background for the picture's see-through parts.
    setWindowFlags(parent ? Qt::FramelessWindowHint : (Qt::FramelessWindowHint | Qt::Tool));
    if (!parent)
        setAttribute(Qt::WA_TranslucentBackground);
    delete layout();
    setContentsMargins(scale(12), 0, scale(12), 0);
    for (QButtonGroup* g : {m_shapeGroup, m_widthGroup, m_colorGroup})
        g->setExclusive(true);
    // Only the shape panel has this row; for the other tools m_shapeRow stays null and the shape
    // group stays empty.
    if (tool == kShape)
        buildShapeRow();
    buildWidthRow();
    buildColorRow();
    const auto separator = [] {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 0);
        auto* line = new QWidget();
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background-color:#D8D8D8;"));
        row->addWidget(line);
        return row;
    };
    m_separator1 = separator();
    m_separator2 = separator();
    // The buttons were created without a parent; adding their rows to this layout, which is
    // installed on the panel, makes them the panel's children and so hands over their ownership.
    m_mainLayout = new QVBoxLayout(this);
    if (tool == kShape) {
        m_mainLayout->setContentsMargins(12, 20, 12, 20);
        m_mainLayout->addLayout(m_shapeRow, 1);
        m_mainLayout->addLayout(m_separator1, 1);
    } else {
        m_mainLayout->setContentsMargins(12, 14, 12, 20);
        // The unused separator still belongs to the panel.
        auto* holder = new QWidget(this);
        holder->setLayout(m_separator1);
        holder->hide();
    }
    m_mainLayout->addLayout(m_widthRow, 1);
    m_mainLayout->addLayout(m_separator2, 1);
    m_mainLayout->addLayout(m_colorRow, 1);

    const QPixmap background(QStringLiteral(":/assets/形状结合.png"));
    if (!background.isNull()) {
        m_background = background.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The mask cuts the window to the picture's outline. When the asset is missing, the panel
        // stays a plain rectangle and paintEvent draws nothing.
        setMask(m_background.mask());
    }
    // The handlers are connected only after the rows have checked their initial buttons. Connected
    // earlier, merely opening a panel would emit signals and write the settings back.
    connect(m_shapeGroup, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            &PopupMenu::onShapeToggled);
    connect(m_widthGroup, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            &PopupMenu::onWidthToggled);
    connect(m_colorGroup, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            &PopupMenu::onColorToggled);
}

void PopupMenu::buildShapeRow()
{
    m_shapeRow = new QHBoxLayout();
    m_shapeRow->setContentsMargins(0, 0, 0, 0);
    const QColor tint = Accent() ? QColor(QStringLiteral("#00AAA6")) : QColor(89, 152, 255);
    for (int i = 0; i < m_shapeNames.size(); ++i) {
        auto* b = new QPushButton();
        b->setFixedSize(scale(28), scale(28));
        b->setIconSize(QSize(scale(26), scale(26)));
        b->setStyleSheet(QStringLiteral("QPushButton{background-color:#FFFFFF; border:0 solid red;}"));
        b->setCheckable(true);
        const QPixmap plain = Loaded(QStringLiteral(":/assets/%1.png").arg(m_shapeNames[i]), scale(26));
        QIcon icon;
        icon.addPixmap(plain, QIcon::Normal, QIcon::Off);
        // Qt shows the On picture while a checkable button is checked, so the tint marks the
        // selection without extra code.
        icon.addPixmap(Tinted(plain, tint), QIcon::Normal, QIcon::On);
        b->setIcon(icon);
        b->setProperty("value", kShapeTypes[i]);
        m_shapeGroup->addButton(b, i);
        m_shapeRow->addWidget(b, 0, Qt::AlignHCenter);
    }
    // With fixed tools nothing comes from the user settings: the first shape.
    const int shape = m_build.fixedToolDefaults ? 0 : Aux::UserConfig::GetWbShapeIndex(Annotating());
    // A stored index without a button gives null here, and the row then starts with nothing
    // checked.
    if (QAbstractButton* b = m_shapeGroup->button(shape))
        b->setChecked(true);
}

void PopupMenu::buildWidthRow()
{
    m_widthRow = new QHBoxLayout();
    m_widthRow->setContentsMargins(0, 0, 0, 0);
    const bool accent = Accent();
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton();
        b->setFixedSize(scale(28), scale(28));
        b->setIconSize(QSize(scale(26), scale(26)));
        b->setStyleSheet(QStringLiteral("QPushButton{background-color:#FFFFFF; border:0 solid red;}"));
        b->setCheckable(true);
        QIcon icon;
        icon.addPixmap(Loaded(QStringLiteral(":/assets/画笔%1.png").arg(i + 1), scale(26)), QIcon::Normal, QIcon::Off);
        // The checked state has a picture of its own, which is recoloured only under the accent
        // theme; the shape row always tints its plain picture instead.
        QPixmap on = Loaded(QStringLiteral(":/assets/画笔%1备份.png").arg(i + 1), scale(26));
        icon.addPixmap(accent ? Tinted(on, QColor(QStringLiteral("#00AAA6"))) : on, QIcon::Normal, QIcon::On);
        b->setIcon(icon);
        // The marker has its own wider scale: the third button means 9 for the marker and 6 for
        // the pen or a shape.
        b->setProperty("value", m_tool == kMarker ? kMarkerWidths[i] : kLineWidths[i]);
        m_widthGroup->addButton(b, i);
        m_widthRow->addWidget(b, 0, Qt::AlignHCenter);
    }
    const bool a = Annotating();
    // With fixed tools the session's pen size (2) is the first width.
    m_widthIndex = m_build.fixedToolDefaults ? 0
                   : m_tool == kPen          ? Aux::UserConfig::GetWbLineSizeIndex(a)
                   : m_tool == kMarker       ? Aux::UserConfig::GetWbMarkerSizeIndex(a)
                   : m_tool == kShape        ? Aux::UserConfig::GetWbShapeSizeIndex(a)
                                             : 0;
    if (QAbstractButton* b = m_widthGroup->button(m_widthIndex))
        b->setChecked(true);
}

void PopupMenu::buildColorRow()
{
    m_colorRow = new QHBoxLayout();
    m_colorRow->setContentsMargins(0, 0, 0, 0);
    const QString accent = Accent() ? QStringLiteral("#00AAA6") : QStringLiteral("#5998FF");
    // Each arg() call fills the lowest-numbered marker left, in all its places, so the calls must
    // stay in the order radius, border, padding, accent. The border is equally wide in both
    // states, which keeps the swatch from shifting when it is checked.
    const QString style =
        QStringLiteral("\t\t\tQPushButton{ background-color: white; border-radius: %1px; border: %2 solid white; "
                       "padding: %3 %3 %3 %3;}\t\t\tQPushButton::checked{ border: %2 solid %4; padding: %3 %3 %3 "
                       "%3;} \t\t\t")
            .arg(scale(4))
            .arg(scale(2))
            .arg(scale(1))
            .arg(accent);
    for (int i = 0; i < m_colorNames.size(); ++i) {
        QPixmap swatch(scale(20), scale(20));
        swatch.fill(Qt::white);
        {
            // The inner block ends the painter before the swatch is copied into an icon; a pixmap
            // should not be copied while it is still being painted on.
            QPainter p(&swatch);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            const QColor c(m_colorNames[i]);
            p.setPen(c);
            p.setBrush(c);
            p.drawRoundedRect(swatch.rect(), 2, 2, Qt::AbsoluteSize);
        }
        auto* b = new QPushButton();
        b->setFixedSize(scale(26), scale(26));
        b->setIcon(QIcon(swatch));
        b->setIconSize(QSize(scale(20), scale(20)));
        b->setStyleSheet(style);
        b->setCheckable(true);
        b->setProperty("value", ColorValue(m_colorNames[i]));
        m_colorGroup->addButton(b, i);
        m_colorRow->addWidget(b, 0, Qt::AlignHCenter);
    }
    if (m_build.fixedToolDefaults) {
        // The session's colour is none of the buttons: none is checked, and
        // the first opening takes the last one.
        m_colorIndex = static_cast<int>(m_colorNames.size()) - 1;
        return;
    }
    const bool a = Annotating();
    m_colorIndex = m_tool == kPen      ? Aux::UserConfig::GetWbPenColorIndex(a)
                   : m_tool == kMarker ? Aux::UserConfig::GetWbMarkerColorIndex(a)
                   : m_tool == kShape  ? Aux::UserConfig::GetWbShapeColorIndex(a)
                                       : 0;
    if (QAbstractButton* b = m_colorGroup->button(m_colorIndex))
        b->setChecked(true);
}

void PopupMenu::onShapeToggled(QAbstractButton* button, bool checked)
{
    // Switching within an exclusive group toggles two buttons, the old one off and the new one on.
    // Reacting only to the checked one gives one announcement and one store per switch.
    if (!checked)
        return;
    Q_EMIT setShape(static_cast<WhiteBoardOpType>(button->property("value").toInt()));
    if (!m_build.fixedToolDefaults) // fixed tools store no choice
        Aux::UserConfig::SetWbShapeIndex(m_shapeGroup->checkedId(), Annotating());
}

void PopupMenu::onWidthToggled(QAbstractButton* button, bool checked)
{
    if (!checked)
        return;
    // The signal carries the width, while the settings below get the button's index: the pen's
    // second button emits 4 and stores 1.
    Q_EMIT setLine(button->property("value").toInt());
    if (m_build.fixedToolDefaults)
        return;
    const int id = m_widthGroup->checkedId();
    const bool a = Annotating();
    if (m_tool == kPen)
        Aux::UserConfig::SetWbLineSizeIndex(id, a);
    else if (m_tool == kMarker)
        Aux::UserConfig::SetWbMarkerSizeIndex(id, a);
    else if (m_tool == kShape)
        Aux::UserConfig::SetWbShapeSizeIndex(id, a);
}

void PopupMenu::onColorToggled(QAbstractButton* button, bool checked)
{
    if (!checked)
        return;
    Q_EMIT selectColor(button->property("value").toUInt());
    if (m_build.fixedToolDefaults)
        return;
    const int id = m_colorGroup->checkedId();
    const bool a = Annotating();
    // A tool other than these three still announces its colour but stores nothing.
    if (m_tool == kPen)
        Aux::UserConfig::SetWbPenColorIndex(id, a);
    else if (m_tool == kMarker)
        Aux::UserConfig::SetWbMarkerColorIndex(id, a);
    else if (m_tool == kShape)
        Aux::UserConfig::SetWbShapeColorIndex(id, a);
}

// Emits width, colour and, for the shape panel, shape before the window appears, so listeners hold
// this tool's values even if the user picks nothing.
void PopupMenu::showPopup()
{
    // Re-announcing the choices must not store them again: the signals go
    // out directly, with the groups' toggles quiet.
    const auto check = [](QButtonGroup* g, int id) -> QAbstractButton* {
        QAbstractButton* b = g->button(id);
        if (b) {
            // Only the group's signals are blocked; the exclusive switching still works. The
            // former state is put back rather than plain false, so a block set by a caller
            // survives.
            const bool old = g->blockSignals(true);
            b->setChecked(true);
            g->blockSignals(old);
        }
        return b;
    };
    const int widthId = m_widthGroup->checkedId() >= 0 ? m_widthGroup->checkedId() : 0;
    if (QAbstractButton* b = check(m_widthGroup, widthId))
        Q_EMIT setLine(b->property("value").toInt());
    // Falls back to the remembered index when no colour is checked, as on the first opening with
    // fixed tools. The button is checked then, so later openings take the group's own answer.
    const int colorId = m_colorGroup->checkedId() >= 0 ? m_colorGroup->checkedId() : m_colorIndex;
    if (QAbstractButton* b = check(m_colorGroup, colorId))
        Q_EMIT selectColor(b->property("value").toUInt());
    if (m_tool == kShape) {
        const int shapeId = m_shapeGroup->checkedId() >= 0 ? m_shapeGroup->checkedId() : 0;
        if (QAbstractButton* b = check(m_shapeGroup, shapeId))
            Q_EMIT setShape(static_cast<WhiteBoardOpType>(b->property("value").toInt()));
    }
    show();
}

// Checking goes through the connected handler, so a real change is announced and stored like a
// click. Choosing the button that is already checked does nothing, and an unknown type leaves the
// selection alone.
void PopupMenu::selectShapeByType(int type)
{
    for (QAbstractButton* b : m_shapeGroup->buttons())
        if (b->property("value").toInt() == type) {
            b->setChecked(true);
            return;
        }
}

// Counts from 1, unlike selectColorByIndex, which counts from 0: n = 1 checks the button with id
// 0. A number that matches no button changes nothing.
void PopupMenu::selectLineByIndex(int n)
{
    if (QAbstractButton* b = m_widthGroup->button(n - 1))
        b->setChecked(true);
}

void PopupMenu::selectColorByIndex(int n)
{
    if (QAbstractButton* b = m_colorGroup->button(n))
        b->setChecked(true);
}

// Fills in the values themselves, not indices, so the result can be used without the tables. A
// stored pen colour index of 3 gives 0xF7B501FF, while 9 is outside the table and gives black,
// 0x000000FF.
void PopupMenu::loadToolDefaults(WbToolDefaults& out, const kowb::BoardBuild& build)
{
    if (build.fixedToolDefaults) {
        // Every session starts with the same tools, whatever a settings file says.
        constexpr uint32_t kSessionColor = 0x929698FFu;
        out.penColor = out.markerColor = out.shapeColor = out.textColor = kSessionColor;
        // The first entries match the buttons that the shape and width rows check with fixed
        // tools: type 8, line and shape width 2, marker width 3.
        out.shapeType = kShapeTypes[0];
        out.lineWidth = kLineWidths[0];
        out.markerWidth = kMarkerWidths[0];
        out.shapeWidth = kLineWidths[0];
        out.textFontSize = 20;
        return;
    }
    const bool a = Annotating();
    out.penColor = Pick(kColors, Aux::UserConfig::GetWbPenColorIndex(a));
    out.markerColor = Pick(kColors, Aux::UserConfig::GetWbMarkerColorIndex(a));
    out.shapeColor = Pick(kColors, Aux::UserConfig::GetWbShapeColorIndex(a));
    out.textColor = Pick(kTextColors, Aux::UserConfig::GetWbTextColorIndex(a));
    out.shapeType = Pick(kShapeTypes, Aux::UserConfig::GetWbShapeIndex(a));
    out.lineWidth = Pick(kLineWidths, Aux::UserConfig::GetWbLineSizeIndex(a));
    out.markerWidth = Pick(kMarkerWidths, Aux::UserConfig::GetWbMarkerSizeIndex(a));
    // Shapes share the pen's width table, as in buildWidthRow; only their stored index is
    // separate.
    out.shapeWidth = Pick(kLineWidths, Aux::UserConfig::GetWbShapeSizeIndex(a));
    out.textFontSize = Aux::UserConfig::GetWbTextFontSize(a);
}

void PopupMenu::paintEvent(QPaintEvent*)
{
    if (m_background.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
}
