/*
 * Shows the caption settings and writes each accepted choice straight into the static fields of
 * CGlobalSubtitleData, which the font preview also reads when it paints. The handlers set
 * m_bChanged, and SaveConfigIfChanged stores the configuration once when the page hides, is
 * destroyed or is asked to save. InitUi carries values the other way, from the global fields into
 * the controls, at construction and on every show.
 */
#include "mainuisubtitle.h"

#include "comboboxlistformainui.h"
#include "common/utility.h"
#include "mainuisettingresources.h"
#include "qglobaldata.h"
#include "toast.h"

#include <komeetingdll/globalsubtitledata.h>

#include <QCheckBox>
#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {

// A second display in use: more than one screen in the session.
bool HasSecondScreen()
{
    return QGuiApplication::screens().size() > 1;
}

// Turns a position in the size list into pixels: 0, 1 and 2 give 24, 20 and 16. Other values pass
// through unchanged, so 18 stays 18.
int PixelsOf(int index)
{
    switch (index) {
    case 0: return 24;
    case 1: return 20;
    case 2: return 16;
    default: return index;
    }
}

// The way back for the three listed sizes: 20 gives 1 and 16 gives 2. Every other size, 24
// included, selects entry 0.
int IndexOf(int pixels)
{
    return pixels == 20 ? 1 : (pixels == 16 ? 2 : 0);
}

// Built anew on each call from the current global size, so measuring and painting follow a change
// without a cached font to refresh.
QFont CaptionFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(CGlobalSubtitleData::iFontSizeType);
    return font;
}

} // namespace

MainUiSubtitle::MainUiSubtitle(int offset, QWidget* parent) : QWidget(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUiSubtitle"));
    resize(866, 641);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frameSubtitle"));
    frame->setGeometry(0, 0, 861, 641);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* title = new QLabel(tr("字幕"), frame);
    title->setObjectName(QStringLiteral("labelMainUiSubtitle"));
    title->setGeometry(40, 22, 181, 22);
    title->setMinimumSize(32, 22);
    struct Row {
        const char* label;
        QString text;
        int y;
    };
    const Row rows[] = {{"labelSrcLanguage", tr("声源语言"), 97},
                        {"labelShowDulLanguage", tr("字幕同时显示双语"), 150},
                        {"labelShowPosition", tr("显示位置"), 203},
                        {"labelShowScreen", tr("显示屏幕"), 253},
                        {"labelFontSize", tr("字号大小"), 309}};
    QList<QWidget*> shifted;
    for (const Row& r : rows) {
        auto* label = new QLabel(r.text, frame);
        label->setObjectName(QLatin1String(r.label));
        label->setGeometry(40, r.y, 111, 20);
        label->setMinimumSize(56, 20);
        shifted << label;
    }
    auto combo = [&](const char* name, const QStringList& items, int y) {
        auto* box = new ComboBoxListForMainUi(frame);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(392, y, 240, 34);
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QFont f = box->font();
        f.setPixelSize(14);
        box->setFont(f);
        box->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
        box->setFrame(true);
        box->addItems(items);
        shifted << box;
        return box;
    };
    comboBox_srcLanguage = combo("comboBox_srcLanguage", {tr("简体中文"), QStringLiteral("English")}, 90);
    checkBox_showDulLanguage = new QCheckBox(frame);
    checkBox_showDulLanguage->setObjectName(QStringLiteral("checkBox_showDulLanguage"));
    checkBox_showDulLanguage->setGeometry(584, 148, 48, 24);
    shifted << checkBox_showDulLanguage;
    comboBox_showPosition = combo("comboBox_showPosition", {tr("悬浮显示"), tr("侧边显示")}, 196);
    comboBox_showScreen = combo("comboBox_showScreen", {tr("主屏"), tr("扩展屏"), tr("同时显示")}, 246);
    comboBox_fontSize = combo("comboBox_fontSize", {tr("大"), tr("中"), tr("小")}, 296);
    widgetFontExample = new MainUiSubtitleFontExample(frame);
    widgetFontExample->setObjectName(QStringLiteral("widgetFontExample"));
    widgetFontExample->setGeometry(40, 346, 592, 84);
    shifted << widgetFontExample;

    SetThemeStyleSheet(this, QStringLiteral(":/qss/MainUiSubtitle.qss"));
    // The positions above are written for a page without a header over it; each listed widget
    // moves up by the offset. With 28, the first label goes from 97 to 69. The title is not in the
    // list and keeps its place.
    for (QWidget* w : shifted)
        w->move(w->x(), w->y() - offset);
    // Comes before the connections, so loading the stored values does not run the handlers and the
    // page starts out unchanged.
    InitUi();

    connect(comboBox_fontSize, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        // The preview writes the new size into the global field itself, which is why this handler
        // does not.
        widgetFontExample->SetFontSizeType(index);
        m_bChanged = true;
    });
    connect(comboBox_showPosition, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        CGlobalSubtitleData::iPosition = index;
        m_bChanged = true;
    });
    connect(comboBox_srcLanguage, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        CGlobalSubtitleData::iSrcLanguageType = index;
        m_bChanged = true;
        emit QGlobalData::Instance()->sigSubtitleHadUpdate();
    });
    connect(comboBox_showScreen, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        // The main screen is accepted at any time; the other two choices need a second display.
        // Returning early leaves the stored value and the changed flag as they were.
        if (index != 0 && !HasSecondScreen()) {
            Toast::showTipNew(this, tr("未检测到扩展屏设备"), Toast::POS_CENTER, 0, 0,
                              QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
            return;
        }
        CGlobalSubtitleData::iShowScreenType = index;
        m_bChanged = true;
    });
    connect(checkBox_showDulLanguage, &QCheckBox::stateChanged, this, [this](int state) {
        CGlobalSubtitleData::bOpenDulLanguage = state == Qt::Checked;
        m_bChanged = true;
    });
}

MainUiSubtitle::~MainUiSubtitle()
{
    // Needed besides hideEvent: once the base class destructor runs, a hide no longer reaches this
    // class's override.
    SaveConfigIfChanged();
}

void MainUiSubtitle::InitUi()
{
    if (!HasSecondScreen()) {
        qDebug() << "not has dulScreen";
        // Has to precede the loading of the controls, so that the screen list shows the main
        // screen when no second display is there.
        CGlobalSubtitleData::iShowScreenType = 0;
    }
    comboBox_srcLanguage->setCurrentIndex(CGlobalSubtitleData::iSrcLanguageType);
    comboBox_showPosition->setCurrentIndex(CGlobalSubtitleData::iPosition);
    comboBox_showScreen->setCurrentIndex(CGlobalSubtitleData::iShowScreenType);
    comboBox_fontSize->setCurrentIndex(IndexOf(CGlobalSubtitleData::iFontSizeType));
    checkBox_showDulLanguage->setChecked(CGlobalSubtitleData::bOpenDulLanguage);
}

void MainUiSubtitle::SaveConfigIfChanged()
{
    if (!m_bChanged)
        return;
    // Cleared on the first call, so hiding, closing and destroying in a row write the
    // configuration once.
    m_bChanged = false;
    CGlobalSubtitleData::SaveSubtitleConfig();
}

void MainUiSubtitle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The global fields may have changed while the page was hidden. The handlers are connected by
    // now, so a control whose value differs marks the page as changed.
    InitUi();
}

void MainUiSubtitle::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    SaveConfigIfChanged();
}

// ---- preview -------------------------------------------------------------------

MainUiSubtitleFontExample::MainUiSubtitleFontExample(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MainUiSubtitleFontExample::SetFontSizeType(int index)
{
    const int pixels = PixelsOf(index);
    const int before = CGlobalSubtitleData::iFontSizeType;
    CGlobalSubtitleData::iFontSizeType = pixels;
    // Choosing the size already in use neither repaints nor notifies. The field is written before
    // the signal, so receivers read the new size.
    if (pixels != before) {
        update();
        emit QGlobalData::Instance()->sigUpdateV2Subtitle();
    }
}

QPair<int, int> MainUiSubtitleFontExample::Baselines() const
{
    const QFontMetrics metrics(CaptionFont());
    const int h1 = metrics.boundingRect(tr("字幕文字大小示例")).height();
    const int h2 = metrics.boundingRect(tr("Example of subtitle text size")).height();
    // drawText takes a baseline, not a top edge, so the first line lies one text height below the
    // top margin, and a quarter of that height is taken off to lift the pair. With height 84 and
    // both texts 24 high, d is 18 - 6 = 12 and the baselines are 36 and 60.
    const int d = (height() - (h1 + h2)) / 2 - h1 / 4;
    return {h1 + d, h1 + d + h2};
}

void MainUiSubtitleFontExample::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath path;
    path.addRoundedRect(rect(), 8, 8, Qt::AbsoluteSize);
    // Both fills are translucent: a faint white at alpha 20 of 255 in the meeting style, otherwise
    // black at about half.
    painter.fillPath(path, m_bMeetingStyle ? QColor(255, 255, 255, 0x14) : QColor(0, 0, 0, 128));
    painter.setFont(CaptionFont());
    const QPair<int, int> lines = Baselines();
    // The pen was switched off above, and text is not drawn without one, so a colour must be set
    // before the first line.
    painter.setPen(QColor(QStringLiteral("#FFFFFF")));
    painter.drawText(24, lines.first, tr("字幕文字大小示例"));
    painter.setPen(QColor(QStringLiteral("#FFBE32")));
    painter.drawText(24, lines.second, tr("Example of subtitle text size"));
}
