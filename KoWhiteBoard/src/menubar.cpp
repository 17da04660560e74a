/*
 * Builds the whiteboard's floating tool bar, with its popups and its confirmation box, and turns
 * clicks into signals for the controller. Each button's slot leads to onButton, which switches the
 * current tool, then emits the button's signal or opens its popup; a choice made in a popup comes
 * back through onSetLine, onSetColor or onSetShape. m_nCurIndex holds the last button handled and
 * decides whether a press is a repeat. Placement works in screen coordinates for a bar without a
 * parent and in the parent's coordinates otherwise, and a drag by the user stops most later
 * automatic moves.
 */
#include "menubar.h"

#include "clearmenu.h"
#include "floating.h"
#include "globals.h"

#include <Slatehost/roomprotocol.h>

#include <Common/log.h>
#include <platform/msgbus.h>
#include <Common/path.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

namespace kowb {

namespace {
int g_skin = 0;
// One row per SkinRole and one column per skin, so the row order must follow the enum. The strings
// are pasted into style sheets, which is why a word such as transparent can stand beside hex
// colours.
const char* const kSkin[12][2] = {
    {"#5998FF", "#00AAA6"}, {"#5998FF", "#14B0AC"}, {"#5998FF", "#009895"}, {"#FFFFFF", "#FFFFFF"},
    {"#565E6C", "transparent"}, {"#FFFFFF", " #595959"}, {"#565E6C", " #F7F7F7"}, {"#565E6C", " #F0F0F0"},
    {"#383C44", "#FFFFFF"}, {"#5998FF", "#009895"}, {"#565E6C", "#E0E0E0"}, {"#FFFFFF", "#1D1D1D"},
};
} // namespace

QString SkinColor(SkinRole role)
{
    // Skin 1 takes the second column and every other index the first, so an unknown index cannot
    // read past the row.
    return QString::fromLatin1(kSkin[role][g_skin == 1 ? 1 : 0]);
}

// Colours are read when a sheet is built, so a change reaches only the sheets made after it.
void SetSkinIndex(int index)
{
    g_skin = index;
}

} // namespace kowb

using namespace kowb;

// A zero shift keeps icon and text still while a button is held down; other metrics come from the
// wrapped style.
int ButtonProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == QStyle::PM_ButtonShiftHorizontal || metric == QStyle::PM_ButtonShiftVertical)
        return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// ---- MsgBox ----

MsgBox::MsgBox(QWidget* parent) : RoundCornerDialog(parent)
{
    setMinimumWidth(scale(580));
    setMinimumHeight(scale(270));
    // A widget that already has a layout refuses another one, so the one it may have from the base
    // goes first. Deleting null is harmless.
    delete layout();
    auto* main = new QVBoxLayout();
    m_pLabel = new QLabel();
    m_pLabel->setStyleSheet(QStringLiteral("font-family: Microsoft Yahei; font-size: %1px; color: %2; text-align: center;")
                                .arg(scale(22))
                                .arg(SkinColor(kSkinLabelText)));
    m_pBtnOk = new QPushButton(QStringLiteral("确定"));
    m_pBtnOk->setDefault(true);
    m_pBtnCancel = new QPushButton(QStringLiteral("取消"));
    for (QPushButton* b : {m_pBtnOk, m_pBtnCancel})
        b->setFixedSize(scale(120), scale(48));
    connect(m_pBtnOk, &QPushButton::clicked, this, &MsgBox::accept);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &MsgBox::reject);
    m_pBtnOk->setStyleSheet(
        QStringLiteral("QPushButton{color:%1; background-color:%2; font-family:Microsoft Yahei; font-size:%3px; "
                       "border-radius:%4px; text-align:center;}QPushButton::hover{background:%5;}"
                       "QPushButton::pressed{background:%6;}")
            .arg(SkinColor(kSkinLightText), SkinColor(kSkinOk))
            .arg(scale(22))
            .arg(scale(8))
            .arg(SkinColor(kSkinOkHover), SkinColor(kSkinOkPressed)));
    m_pBtnCancel->setStyleSheet(
        QStringLiteral("QPushButton{color:%1; font-family:Microsoft Yahei; font-size:%2px; border:1px solid %3; "
                       "border-radius:%4px; text-align:center; background-color:%5;}QPushButton::hover{background:%6;}"
                       "QPushButton::pressed{background:%7;}")
            .arg(SkinColor(kSkinCancelText))
            .arg(scale(22))
            .arg(SkinColor(kSkinCancelBorder))
            .arg(scale(8))
            .arg(SkinColor(kSkinCancel), SkinColor(kSkinCancelHover), SkinColor(kSkinCancelPressed)));
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(m_pBtnOk);
    row->addSpacing(scale(20));
    row->addWidget(m_pBtnCancel);
    row->addStretch();
    main->addWidget(m_pLabel, 0, Qt::AlignHCenter);
    main->addSpacing(scale(56));
    main->addLayout(row);
    main->setContentsMargins(scale(94), scale(56), scale(94), scale(40));
    setLayout(main);
    // While annotating, the box raises itself every 100 ms to stay above other windows; see
    // timerEvent.
    if (Globals::GetStartParam().isAnnotate != 0)
        m_timer = startTimer(100, Qt::CoarseTimer);
}

MsgBox::~MsgBox()
{
    disconnect();
}

void MsgBox::setText(const QString& text)
{
    m_pLabel->setText(text);
}

// Shows the box and runs events here until m_nResult leaves -1, the mark for "no answer yet".
// Timers and slots of other objects run meanwhile, so a caller must expect state to have changed
// when this returns.
int MsgBox::exec()
{
    setModal(true);
    show();
    // winId() makes sure the native window exists before its handle is handed over.
    Globals::UnShareWindow(static_cast<uint64_t>(winId()), L"MsgBox", slatehost::room::WB2MT_UNSHARE_WND);
    m_nResult = -1;
    while (m_nResult == -1)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return m_nResult;
}

void MsgBox::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer && isVisible())
        raise();
}

// Blocks until answered. Only the result 1 counts as consent; anything else is a no.
bool ConfirmByMsgBox(QWidget* parent, const QString& text)
{
    MsgBox box(parent);
    box.setText(text);
    return box.exec() == 1;
}

// ---- MenuBar ----

MenuBar::MenuBar(QWidget* parent)
    : MenuBarBuildBase(parent), m_texts(ButtonTexts()), m_group(new QButtonGroup(this))
{
    // Every button is created, even those this session leaves out, so that calls such as
    // setUndoEnabled can index m_btns without a null check.
    for (auto& b : m_btns)
        b = NewButton();
    m_group->setExclusive(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    delete layout();
    auto* row = new QHBoxLayout();
    const KoBoardStartParm& start = Globals::GetStartParam();
    const bool annotate = start.isAnnotate != 0;
    for (int i = 0; i < kButtonCount; ++i) {
        // Where the bar has no redo button, kRedoButton is negative and no index matches it.
        if (i == kRedoButton && !Util::Path::GetIsKoIMChannel())
            continue;
        if (i == kText && Globals::IsTVVersion())
            continue;
        if (i == kComment && (start.isInitiator == 0 || annotate))
            continue;
        if (i == kExit && annotate)
            continue;
        // The range test relies on the enum keeping the tools from kSelect to kErase together.
        // Only these stay pressed, and the exclusive group releases the previous one.
        if (i >= kSelect && i <= kErase) {
            m_btns[i]->setCheckable(true);
            m_group->addButton(m_btns[i]);
        }
        setupButton(i);
        // m_present marks the buttons that got a parent. The destructor, isPresent and
        // setExitVisible depend on it.
        m_present[i] = true;
        row->addWidget(m_btns[i], 0, Qt::AlignHCenter);
    }
    m_btns[kPen]->setChecked(true);
    // Must follow setupButton, which gives each button the normal sheet and would undo the greyed
    // look.
    setUndoEnabled(false);
    setRedoEnabled(false);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(105, 105, 105, 25));
    shadow->setBlurRadius(12);
    // With a parent, the bar itself is the white rounded box. Without one it is a transparent
    // window around an inner frame, and the extra size leaves room for the shadow.
    if (parent) {
        setObjectName(QStringLiteral("ShadowWidget"));
        setStyleSheet(QStringLiteral(
            "#ShadowWidget{background: white;  border: 1px solid #D8D8D8; border-radius: 8px;}"));
        setGraphicsEffect(shadow);
        setLayout(row);
        setGeometry(0, 0, scale(812), scale(76));
    } else {
        m_nFrameMargin = 5;
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("ShadowFrame"));
        frame->setGeometry(5, 0, scale(812), scale(76));
        frame->setGraphicsEffect(shadow);
        // The layout makes the frame the buttons' parent, so their pos() is now relative to the
        // frame. placePopup adds m_nFrameMargin, equal to the frame's x of 5, to make up for that.
        frame->setLayout(row);
        setStyleSheet(QStringLiteral("#ShadowFrame{background: white; border: 1px solid #D8D8D8; border-radius: 8px;}"));
        setGeometry(0, 0, scale(822), scale(95));
    }
    using Slot = void (MenuBar::*)(bool);
    static const struct {
        Button index;
        const char* name;
        Slot slot;
    } kSlots[] = {
        {kFold, "btnFold", &MenuBar::on_btnFold},       {kSelect, "btnSelect", &MenuBar::on_btnSelect},
        {kPen, "btnPen", &MenuBar::on_btnPen},          {kEpointer, "btnEpointer", &MenuBar::on_btnEpointer},
        {kLaserPen, "btnLaserPen", &MenuBar::on_btnLaserPen}, {kText, "btnText", &MenuBar::on_btnText},
        {kShape, "btnShape", &MenuBar::on_btnShape},    {kErase, "btnErase", &MenuBar::on_btnErase},
        {kUndo, "btnUndo", &MenuBar::on_btnUndo},
        {kClean, "btnClean", &MenuBar::on_btnClean},    {kSave, "btnSave", &MenuBar::on_btnSave},
        {kComment, "btnComment", &MenuBar::on_btnComment}, {kExit, "btnExit", &MenuBar::on_btnExit},
    };
    // The bar's own buttons (redo) are connected by its base.
    static_assert(sizeof(kSlots) / sizeof(kSlots[0]) == kButtonCount - (kRedoButton >= 0 ? 1 : 0),
                  "one slot per button");
    // Buttons left out of the layout are connected too; they are never shown, so they are never
    // clicked.
    for (const auto& entry : kSlots) {
        MenuBarButton* b = m_btns[entry.index];
        b->setObjectName(QLatin1String(entry.name));
        connect(b, &QToolButton::clicked, this, entry.slot);
    }
    connectOwnButtons(m_btns);
    placeSoon();
}

MenuBar::~MenuBar()
{
    // Buttons a session does not show never got the bar as their parent.
    for (int i = 0; i < kButtonCount; ++i)
        if (!m_present[i])
            delete m_btns[i];
}

// The range test also covers a negative kRedoButton, for which the answer is false.
bool MenuBar::isPresent(int index) const
{
    return index >= 0 && index < kButtonCount && m_present[index];
}

// Null until the button's popup has been opened for the first time.
PopupMenu* MenuBar::popup(int index) const
{
    auto it = m_mapPopup.find(index);
    return it == m_mapPopup.end() ? nullptr : it->second;
}

QString MenuBar::normalSheet() const
{
    return QStringLiteral("QToolButton{color:#54565A;background-color:#FFFFFF;border:none;font:%1px;width:%2px;"
                          "font-family:Microsoft Yahei;}QToolButton::checked{color:%3;background-color:#FFFFFF;"
                          "border:none;font:%4px;width:%5px;font-family:Microsoft Yahei;}")
        .arg(scale(12))
        .arg(scale(64))
        .arg(SkinColor(kSkinAccentText))
        .arg(scale(12))
        .arg(scale(64));
}

// The sheets fix the text colour, so disabling a button would not grey its caption by itself; the
// sheet has to be swapped along with the state.
QString MenuBar::greyedSheet() const
{
    return QStringLiteral("QToolButton{color:#BCBDBF;background-color:#FFFFFF;border:none;font:%1px;width:%2px;"
                          "font-family:Microsoft Yahei;}QToolButton::checked{color:%3;background-color:#C0C0C0;"
                          "border:none;font:%4px;width:%5px;font-family:Microsoft Yahei;}")
        .arg(scale(12))
        .arg(scale(64))
        .arg(SkinColor(kSkinAccentText))
        .arg(scale(12))
        .arg(scale(64));
}

QPixmap MenuBar::loadIcon(const QString& path, int side, bool tint)
{
    QPixmap p(path);
    // A missing resource comes back as a null pixmap, which leaves the button without that icon.
    if (p.isNull())
        return p;
    p = p.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    WbSettings s;
    Globals::GetSettings(&s);
    if (tint && s.bThemeTint) {
        // ARGB32 keeps colour and alpha independent, so the colour can be replaced while the
        // alpha, and with it the smooth edges, stays. A premultiplied format would need the colour
        // scaled by alpha.
        QImage img = p.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            // Fully transparent pixels are skipped. The others take 0, 170, 166, which is the
            // #00AAA6 of the first skin row.
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(line[x]) != 0)
                    line[x] = qRgba(0, 170, 166, qAlpha(line[x]));
        }
        p = QPixmap::fromImage(img);
    }
    return p;
}

// The On pixmap shows while the button is checked, and it alone follows the theme tint. Buttons
// that are not checkable therefore keep the plain picture.
void MenuBar::setIcons(QToolButton* b, const QString& plain, const QString& checked)
{
    const int side = scale(28);
    QIcon icon;
    icon.addPixmap(loadIcon(plain, side, false), QIcon::Normal, QIcon::Off);
    icon.addPixmap(loadIcon(checked, side, true), QIcon::Normal, QIcon::On);
    b->setIcon(icon);
    b->setIconSize(QSize(side, side));
}

void MenuBar::setupButton(int index)
{
    WbToolDefaults defaults;
    PopupMenu::loadToolDefaults(defaults);
    // The caption is also the stem of the icon's file name, so changing a caption means renaming
    // its assets as well.
    const QString t = m_texts[index];
    QString plain = QStringLiteral(":/assets/%1.png").arg(t);
    QString checked = QStringLiteral(":/assets/%1备份.png").arg(t);
    // The shape button shows the stored shape: with shapeType 8 the file name is the caption
    // followed by 8, and the checked variant adds its suffix after the number.
    if (index == kShape) {
        plain = QStringLiteral(":/assets/%1%2.png").arg(t).arg(defaults.shapeType);
        checked = QStringLiteral(":/assets/%1%2备份.png").arg(t).arg(defaults.shapeType);
        m_shapeIcon = plain;
    }
    MenuBarButton* b = m_btns[index];
    b->setParent(this);
    setIcons(b, plain, checked);
    b->setText(t);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setStyleSheet(normalSheet());
    auto* style = new ButtonProxyStyle();
    style->setParent(b); // a widget does not own the style it is given
    b->setStyle(style);
}

void MenuBar::on_btnFold(bool) { onButton(kFold); }
void MenuBar::on_btnSelect(bool) { onButton(kSelect); }
void MenuBar::on_btnPen(bool) { onButton(kPen); }
void MenuBar::on_btnEpointer(bool) { onButton(kEpointer); }
void MenuBar::on_btnLaserPen(bool) { onButton(kLaserPen); }
void MenuBar::on_btnText(bool) { onButton(kText); }
void MenuBar::on_btnShape(bool) { onButton(kShape); }
void MenuBar::on_btnErase(bool) { onButton(kErase); }
void MenuBar::on_btnUndo(bool) { onButton(kUndo); }
void MenuBar::on_btnClean(bool) { onButton(kClean); }
void MenuBar::on_btnSave(bool) { onButton(kSave); }
void MenuBar::on_btnComment(bool) { onButton(kComment); }
void MenuBar::on_btnExit(bool) { onButton(kExit); }

// Handles a press in two steps: a change of button updates m_nCurIndex and may emit setOpType,
// then the button's own action runs. UpdateConnectStatus also calls it, to fold the bar without a
// click.
void MenuBar::onButton(int index)
{
    // Tools that do nothing when pressed again.
    const bool quietWhenCurrent = index == kSelect || index == kLaserPen || index == kText || index == kErase;
    // Pen, epointer and shape are not quiet: pressing the current one again skips the tool change
    // but still opens its popup.
    if (m_nCurIndex == index && quietWhenCurrent)
        return;
    if (m_nCurIndex != index) {
        // Action buttons are remembered too. After select and then undo, pressing select again
        // counts as a change and emits its tool once more.
        m_nCurIndex = index;
        // The three excluded buttons go on to openPopup, which hides the open menus itself.
        if (index != kPen && index != kEpointer && index != kShape)
            hideMenu();
        int tool = -1;
        switch (index) {
        case kFold: tool = 0; break;
        case kSelect: tool = 1; break;
        case kPen: tool = 2; break;
        case kEpointer: tool = 3; break;
        case kLaserPen: tool = 6; break;
        case kText: tool = 5; break;
        case kErase: tool = 4; break;
        // Shape has no tool number here, since its type is known only once the user picks one;
        // onSetShape then emits it. Undo, clean, save, comment and exit leave the tool alone.
        default: break;
        }
        if (tool >= 0)
            Q_EMIT setOpType(static_cast<WhiteBoardOpType>(tool));
    }
    switch (index) {
    case kFold:
        Q_EMIT fold();
        break;
    case kPen:
    case kEpointer:
    case kShape:
        openPopup(index);
        break;
    case kUndo:
        Q_EMIT undo();
        break;
    case kClean:
        askClean();
        break;
    case kSave:
        Q_EMIT saveCurPage();
        break;
    case kComment:
        Q_EMIT setComments();
        break;
    case kExit:
        Q_EMIT exit();
        break;
    default:
        // Redo ends up here, as do select, laser pen, text and erase, whose setOpType has already
        // been emitted above.
        emitOwnButtonSignal(index);
        break;
    }
}

void MenuBar::openPopup(int index)
{
    PopupMenu* menu = popup(index);
    // Hiding everything first means at most one menu is open at a time.
    hideMenu();
    if (!menu) {
        // Made on first use and kept in m_mapPopup, so the connections and the UnShareWindow call
        // happen once per button. It is a child of the bar's parent, not of the bar, which matches
        // the coordinates placePopup works out.
        menu = new PopupMenu(index, parentWidget());
        connect(menu, &PopupMenu::setLine, this, &MenuBar::onSetLine);
        connect(menu, &PopupMenu::selectColor, this, &MenuBar::onSetColor);
        connect(menu, &PopupMenu::setShape, this, &MenuBar::onSetShape);
        m_mapPopup[index] = menu;
        Globals::UnShareWindow(static_cast<uint64_t>(menu->winId()), L"PopupMenu", slatehost::room::WB2MT_UNSHARE_WND);
    }
    placePopup(menu, m_btns[index]);
    menu->showPopup();
}

// Centres the popup over the button with its lower edge on the bar's top. With the bar at y 600,
// the button's centre 38 below that and a popup 200 high, c.y() is 638 and d is 238, so the
// popup's top is 400 and it ends at 600.
void MenuBar::placePopup(QWidget* popup, QWidget* button)
{
    QPoint c = button->pos() + QPoint(button->width() / 2, button->height() / 2);
    const int y0 = c.y();
    c = mapToParent(c);
    int d = popup->height() + y0;
    // A smaller d puts the popup lower, so here and for the shape button it overlaps the bar
    // slightly.
    if (Globals::GetStartParam().isAnnotate != 0)
        d -= scale(2);
    if (static_cast<QToolButton*>(button)->text() == QStringLiteral("形状"))
        d -= 4;
    popup->move(c.x() + m_nFrameMargin - popup->width() / 2, c.y() - d);
}

// Asks before anything is cleared, in one of four ways: a single question for the whole page (kind
// 0), a menu of kinds for the initiator, or, for other participants, a question about their own
// marks (kind 1) in the blocking box on TV and in the shared box elsewhere.
void MenuBar::askClean()
{
    if (!kCleanPicksKind) {
        // One question clears the whole page (there is no clear menu).
        hideMenu();
        if (ConfirmByMsgBox(parentWidget(),
                            QStringLiteral("是否要清除当前%1上的所有批注？").arg(Globals::GetBoardTypeName())))
            emitClean(0);
        return;
    }
    const QString question = QStringLiteral("是否要%1？").arg(QStringLiteral("清除本端批注"));
    if (Globals::GetStartParam().isInitiator != 0) {
        hideMenu();
        if (!m_pClearMenu) {
            m_pClearMenu = new ClearMenu(parentWidget());
            connect(m_pClearMenu, &ClearMenu::sgClearContent, this, [this](int kind) { emitClean(kind); });
        }
        placePopup(m_pClearMenu, m_btns[kClean]);
        m_pClearMenu->show();
        Globals::UnShareWindow(static_cast<uint64_t>(m_pClearMenu->winId()), L"ClearMenu",
                               slatehost::room::WB2MT_UNSHARE_WND);
        return;
    }
    if (Globals::IsTVVersion()) {
        if (ConfirmByMsgBox(parentWidget(), question))
            emitClean(1);
        return;
    }
    // The answer comes through the callback, which uses the bar, so the bar must still exist when
    // it runs.
    ShowSharedMsgBox(QStringLiteral("提示"), question,
                     [this](int result, void*) {
                         if (result == 1)
                             emitClean(1);
                     },
                     parentWidget(), QStringLiteral("确定"), QStringLiteral("取消"));
}

// Swaps both icons to the picked shape before emitting its type, so the button shows what will be
// drawn.
void MenuBar::onSetShape(WhiteBoardOpType type)
{
    m_shapeIcon = QStringLiteral(":/assets/%1%2.png").arg(m_texts[kShape]).arg(static_cast<int>(type));
    setIcons(m_btns[kShape], m_shapeIcon,
             QStringLiteral(":/assets/%1%2备份.png").arg(m_texts[kShape]).arg(static_cast<int>(type)));
    Q_EMIT setOpType(type);
}

void MenuBar::onSetLine(int nPenSize)
{
    Q_EMIT setLine(nPenSize);
}

void MenuBar::onSetColor(uint nColor)
{
    Q_EMIT selectColor(nColor);
}

// Only hides: popups and clear menu are kept for the next opening.
void MenuBar::hideMenu()
{
    for (auto& [index, menu] : m_mapPopup)
        menu->hide();
    if (m_pClearMenu)
        m_pClearMenu->hide();
}

// Brings the pressed button in line with a tool type, the reverse of the mapping in onButton.
// Types 8 to 14 are all shapes, so type 9 checks the shape button; a type without a case leaves
// the buttons as they are. setChecked does not emit clicked, so nothing loops back into onButton.
void MenuBar::checkOpTypeButton(int type)
{
    int index = -1;
    switch (type) {
    case 1: index = kSelect; break;
    case 2: index = kPen; break;
    case 3: index = kEpointer; break;
    case 4: index = kErase; break;
    case 5: index = kText; break;
    default:
        if (type >= 8 && type <= 14)
            index = kShape;
        break;
    }
    if (index >= 0)
        m_btns[index]->setChecked(true);
}

void MenuBar::setUndoEnabled(bool enabled)
{
    m_btns[kUndo]->setEnabled(enabled);
    m_btns[kUndo]->setStyleSheet(enabled ? normalSheet() : greyedSheet());
}

void MenuBar::setRedoEnabled(bool enabled)
{
    // Guards the array access where the bar has no redo button and the index is negative.
    if constexpr (kRedoButton >= 0) {
        m_btns[kRedoButton]->setEnabled(enabled);
        m_btns[kRedoButton]->setStyleSheet(enabled ? normalSheet() : greyedSheet());
    }
}

// Emits the pen's type itself instead of going through onButton, which would open the pen popup
// and send no type if the pen were already current.
void MenuBar::resetToPen()
{
    m_nCurIndex = kPen;
    hideMenu();
    Q_EMIT setOpType(static_cast<WhiteBoardOpType>(2));
    m_btns[kPen]->setChecked(true);
}

void MenuBar::setExitVisible(bool show)
{
    // The exit button has no parent when it was left out, and showing it then would open it as a
    // window of its own; hence the m_present test.
    m_btns[kExit]->setVisible(show && Globals::GetStartParam().isAnnotate == 0 && m_present[kExit]);
}

void MenuBar::setIMDisConnect(bool value)
{
    m_bIMDisConnect = value;
    UpdateConnectStatus();
}

void MenuBar::setWSDisConnect(bool value)
{
    m_bWSDisConnect = value;
    UpdateConnectStatus();
}

void MenuBar::setMeetingDisConnect(bool value)
{
    m_bMeetingDisConnect = value;
    UpdateConnectStatus();
}

// Runs after each of the three setters, even if the flag did not change, so fold can be emitted
// several times during one outage. Nothing here unfolds the bar on reconnection.
void MenuBar::UpdateConnectStatus()
{
    Util::Log::Info(L"MenuBar::UpdateConnectStatus", L"m_bIMDisConnect=%d, m_bWSDisConnect=%d, m_bMeetingDisConnect=%d, ",
                    m_bIMDisConnect ? 1 : 0, m_bWSDisConnect ? 1 : 0, m_bMeetingDisConnect ? 1 : 0);
    if (isDisConnect())
        onButton(kFold);
}

QSize MenuBar::sizeHint() const
{
    return QSize(scale(812), scale(76));
}

void MenuBar::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter p(this);
    // A plain QWidget subclass does not paint its style sheet's background and border by itself;
    // this draws them.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
}

// ---- placement and dragging ----

void MenuBar::placeAtBottom()
{
    // Picks the area to sit in: the screen of the underlay window, else the topmost parent's own
    // rectangle, else the configured screen.
    const KoBoardStartParm& start = Globals::GetStartParam();
    QRect r;
    if (kowb::UnderlayWindow(start)) {
        QScreen* s = Globals::GetScreenByWindow(reinterpret_cast<uint64_t>(kowb::UnderlayWindow(start)));
        r = s ? s->availableGeometry() : QRect();
    } else if (parentWidget()) {
        QWidget* top = parentWidget();
        while (top->parentWidget())
            top = top->parentWidget();
        r = top->rect();
    } else {
        QScreen* s = Globals::GetScreenByNo(start.screenNo);
        r = s ? s->availableGeometry() : QRect();
    }
    // Centres the bar. For an area from 0 to 1919 and a bar 812 wide this gives 959 - 406 = 553.
    const int x = (r.left() + r.right()) / 2 - width() / 2;
    int y = r.bottom() - height();
    WbSettings settings;
    Globals::GetSettings(&settings);
    // A stored position is where the bar's lower edge goes, and it is ignored while the mouse
    // holds the bar. With position 1000, a height of 76 and an area starting at y 40, y is 924
    // when annotating and 884 otherwise.
    if (!m_drag.pressed && settings.nToolbarPos > 0)
        y = start.isAnnotate != 0 ? settings.nToolbarPos - height() : (settings.nToolbarPos - r.top()) - height();
    move(x, y);
    Util::Log::Info(L"MenuBar::move2CurScreen", L"hwnd=0x%llx, rect(%d,%d,%d,%d) move to (%d, %d)",
                    static_cast<unsigned long long>(winId()), r.left(), r.top(), r.right(), r.bottom(), x, y);
}

void MenuBar::move2CurScreenIfNotMoved()
{
    if (!m_bUserMoved)
        placeAtBottom();
}

void MenuBar::move2Pos(int bottom)
{
    // Once the user has dragged the bar, its position is no longer overridden from here.
    if (m_bDragged)
        return;
    const KoBoardStartParm& start = Globals::GetStartParam();
    uint64_t h = reinterpret_cast<uint64_t>(kowb::UnderlayWindow(start));
    // If the underlay window has been closed, its handle no longer leads to a screen, so the
    // canvas window stands in. With no underlay at all, h goes unused and screenNo decides.
    if (!IsWindow(kowb::UnderlayWindow(start)))
        h = Globals::GetCanvasWnd();
    QScreen* s = kowb::UnderlayWindow(start) ? Globals::GetScreenByWindow(h) : Globals::GetScreenByNo(start.screenNo);
    if (!s)
        return;
    const QRect r = s->availableGeometry();
    int x = (r.left() + r.right()) / 2 - width() / 2;
    // A child's position is relative to its parent, so the screen's left offset is dropped.
    if (parent())
        x = (r.width() - width()) / 2;
    hideMenu();
    // The given bottom applies to the primary screen only; on any other the bar goes to that
    // screen's lower edge.
    if (s != QGuiApplication::primaryScreen())
        bottom = r.bottom();
    const int y = start.isAnnotate != 0 ? bottom - height() : (bottom - r.top()) - height();
    move(x, y);
    Util::Log::Info(L"MenuBar::move2Pos", L"hwnd=0x%llx, move to (%d, %d)", static_cast<unsigned long long>(winId()), x,
                    y);
}

void MenuBar::setMoveRange(int left, int top, int right, int bottom)
{
    // An embedded bar ignores the arguments and takes its parent's present size, so the range must
    // be set again after the parent is resized.
    if (parentWidget()) {
        m_rcRange[0] = 0;
        m_rcRange[1] = 0;
        m_rcRange[2] = parentWidget()->width();
        m_rcRange[3] = parentWidget()->height();
        return;
    }
    m_rcRange[0] = left;
    m_rcRange[1] = top;
    m_rcRange[2] = right;
    m_rcRange[3] = bottom;
}

void MenuBar::fixPos()
{
    kowb::ConfineFloating(this, m_rcRange, L"MenuBar::fixPos");
}

void MenuBar::slMove(QPoint delPos, bool bMouseRelease)
{
    // The popups do not follow the bar, so they are closed before it moves.
    hideMenu();
    move(pos() + delPos);
    // The range is enforced only at the end of a drag; until then the bar may leave it.
    if (bMouseRelease)
        fixPos();
}

void MenuBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_drag.press(event->globalPos());
}

void MenuBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint d = m_drag.step(event->globalPos());
    // No movement sets no flags, so a press and release on the spot does not count as a drag.
    if (d.isNull())
        return;
    if (Globals::HasUnderlayDesktop())
        slMove(d, false);
    // m_bDragging lasts until the release. The other two stay set: m_bUserMoved stops
    // move2CurScreenIfNotMoved, and m_bDragged stops move2Pos.
    m_bUserMoved = true;
    m_bDragging = true;
    m_bDragged = true;
}

void MenuBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_drag.pressed = false;
    // Applies the movement left since the last step and then confines the bar to its range.
    if (m_bDragging)
        slMove(event->globalPos() - m_drag.last, true);
    m_bDragging = false;
}

void MenuBar::raiseTopmost()
{
    if (!isVisible())
        return;
    // The bar goes first so that an open popup, raised after it, ends up on top. Hidden menus are
    // left alone.
    raise();
    for (auto& [index, menu] : m_mapPopup)
        if (menu->isVisible())
            menu->raise();
    if (m_pClearMenu && m_pClearMenu->isVisible())
        m_pClearMenu->raise();
}
