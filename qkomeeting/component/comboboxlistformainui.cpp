/*
 * A combo box that paints itself and opens a separate list window in place of Qt's pop-up. A mouse
 * press sizes and shows the list; a clicked row comes back through a hub signal to onItemClick,
 * which sets text and index. Event filters on the ancestors keep the open list under the box while
 * a page scrolls. In paste mode Ctrl+V is diverted to a hidden line edit, whose textChanged signal
 * leads to validateAndPaste.
 */
#include "comboboxlistformainui.h"

#include "commonresources.h"
#include "meetingroomcomboxlist.h"
#include "qglobaldata.h"
#include "svgimage.h"
#include "common/utility.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int kMaxMeetingNumberLength = 12; // characters
constexpr int kRowHeight = 32;              // px, one list row

// The primary display's scale against 96 dpi.
double PrimaryDpiScale()
{
    // At 96 dpi with a pixel ratio of 2 this gives 2.0, at 144 dpi with ratio 1 it gives 1.5;
    // without a screen 1.0 is assumed.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    return screen->logicalDotsPerInch() / 96.0 * screen->devicePixelRatio();
}

} // namespace

ComboBoxListForMainUi::ComboBoxListForMainUi(QWidget* parent)
    : QComboBox(parent)
{
    InitCommonResources();
    // Rendered larger than the 15 x 15 or 12 x 8 area it is drawn into, so paintEvent only ever
    // scales it down.
    m_imgArrow = IsNewSkin() ? RenderSvgImage(QStringLiteral(":/Image/video/xialasanjiao_3x.svg"), 40, 40)
                             : RenderSvgImage(QStringLiteral(":/Image/video/xialasanjiao_2x.svg"), 24, 16);

    m_pList = new MeetingRoomComboxList(this);
    m_pList->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_pList->SetPopupParent(parentWidget());
    m_pList->SetColors(QColor(QStringLiteral("#FFFFFF")), QColor(QStringLiteral("#F7F7FA")),
                       QColor(QStringLiteral("#54565A")), true);
    m_pList->SetSelectedIcon(true, QStringLiteral(":/Image/mainUiSvg/comboBox_select_tag.svg"));

    QGlobalData* hub = QGlobalData::Instance();
    // The hub is shared, so clicks meant for other boxes arrive here too; onItemClick sorts them
    // out by the box pointer.
    connect(hub, &QGlobalData::sigMeetingRoomComboxItemClick, this, &ComboBoxListForMainUi::onItemClick);
    connect(hub, &QGlobalData::sigMeetingRoomComboxPopupHide, m_pList, &QWidget::hide);
    connect(this, &ComboBoxListForMainUi::sigDisplayTextMatch, this, [this](QString text) {
        m_pList->FilterItems(text);
        showMyPopup(10);
    });
    // The box filters its own events too, which is how eventFilter can stop the wheel.
    installEventFilter(this);

    m_pPasteEdit = new QLineEdit(this);
    m_pPasteEdit->hide();
    connect(m_pPasteEdit, &QLineEdit::textChanged, this, &ComboBoxListForMainUi::validateAndPaste);
}

ComboBoxListForMainUi::~ComboBoxListForMainUi()
{
    // Disconnected first, so that no late textChanged can reach validateAndPaste while the box is
    // being torn down.
    m_pPasteEdit->disconnect();
    m_pPasteEdit->deleteLater();
    delete m_pList;
}

void ComboBoxListForMainUi::onItemClick(QWidget*, QWidget* comboBox, QString text, int index)
{
    if (comboBox != this)
        return;
    setCurrentText(text);
    if (!m_bIndexOnItemClick)
        return;
    // The row counts in the list as shown, which a typed prefix may have
    // filtered: the entry is found by its text.
    const int entry = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // With entries 111, 222 and 223 and "22" typed, 222 is row 0 of the list but entry 1 of the
    // box. The row number serves only when the text is not found.
    setCurrentIndex(entry >= 0 ? entry : index);
}

// Aligns right edges, less 5 pixels, plus the stored offset: a box at x 100 with a list of equal
// width puts the list at 95, or at 105 with an offset of 10. It reads the list's width, so resize
// the list before calling.
QPoint ComboBoxListForMainUi::PopupPlace() const
{
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    return QPoint(topLeft.x() + width() - m_pList->width() - 5 + m_iPopupXOffset, topLeft.y() + height() + 1);
}

void ComboBoxListForMainUi::FollowBox()
{
    if (!m_pList->isVisible())
        return;
    // Scrolled out of its page's view, the box takes its list with it.
    if (visibleRegion().isEmpty()) {
        m_pList->hide();
        return;
    }
    m_pList->move(PopupPlace());
}

// Goes up to and including the window. Called at each show, it also catches a changed parent
// chain; installing the same filter again does not make events arrive twice.
void ComboBoxListForMainUi::WatchAncestors()
{
    // A scrolling page moves the box's ancestors, never the box itself.
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        w->installEventFilter(this);
}

void ComboBoxListForMainUi::showMyPopup(int xOffset)
{
    // Stored so that FollowBox keeps the same offset when it moves the open list later.
    m_iPopupXOffset = xOffset;
    if (count() == 0) {
        m_pList->hide();
        return;
    }
    qDebug() << "[APP]ComboBoxListForMainUi width:" << width() << ",popup width:" << m_pList->width();
    m_pList->showNormal();
    m_pList->raise();
    m_pList->move(PopupPlace());
    // The box may have entries while the filter leaves no row in the list; an empty frame is not
    // left open.
    if (m_pList->ItemCount() == 0)
        m_pList->hide();
}

// The base class is not called, so Qt's own pop-up stays closed. The list takes the box's width
// first, because PopupPlace works from it.
void ComboBoxListForMainUi::mousePressEvent(QMouseEvent*)
{
    qDebug() << "[APP]MeetingRoomCombox::mousePressEvent:" << width();
    m_pList->setGeometry(m_pList->x(), m_pList->y(), width(), m_pList->height());
    showMyPopup(0);
}

// Compares with '0' to '9' directly, so digits of other scripts are refused as well. Spaces must
// be gone already: "123 456 789" fails here but passes as "123456789".
bool ComboBoxListForMainUi::IsPastableMeetingNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxMeetingNumberLength)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    text.toLongLong(&ok, 10);
    return ok;
}

// Runs on each change of the hidden edit. In mode 1 a valid number replaces the box's text;
// anything else is dropped. The argument is a copy, so removing spaces leaves the edit itself
// untouched.
void ComboBoxListForMainUi::validateAndPaste(QString strAppendText)
{
    if (strAppendText.isEmpty())
        return;
    if (m_iPasteMode == 1) {
        const QString number = strAppendText.remove(QLatin1Char(' '));
        if (IsPastableMeetingNumber(number))
            setCurrentText(number);
    }
    // Empties the edit for the next paste. This emits textChanged again, and the empty check at
    // the top ends that second call.
    m_pPasteEdit->clear();
}

void ComboBoxListForMainUi::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_V && (event->modifiers() & Qt::ControlModifier) && m_iPasteMode != 0) {
        // A new event on the heap is needed, because postEvent takes ownership and delivers it
        // after this handler has returned. The base class is skipped, so the unfiltered key never
        // reaches it.
        QCoreApplication::postEvent(m_pPasteEdit, new QKeyEvent(event->type(), event->key(), event->modifiers(),
                                                                event->text(), event->isAutoRepeat(),
                                                                static_cast<ushort>(event->count())));
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void ComboBoxListForMainUi::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In a box 200 wide the text area ends at x 178, exactly where the arrow begins, so long text
    // cannot run under it.
    const QRect textRect(8, 0, width() - 30, height() - 2);
    const QRect arrowRect = IsNewSkin() ? QRect(width() - 22, (height() - 15) / 2, 15, 15)
                                        : QRect(width() - 22, (height() - 8) / 2, 12, 8);
    // A hidden border is drawn fully transparent, so the outline's shape stays the same either
    // way.
    QPen border(QColor(m_bShowBorder ? QStringLiteral("#E0E0E0") : QStringLiteral("#00E0E0E0")));
    if (PrimaryDpiScale() > 1.0)
        border.setWidth(2);
    painter.setPen(border);
    painter.setBrush(QColor(QStringLiteral("#FFFFFF")));
    painter.drawRoundedRect(rect(), 4, 4);
    painter.drawImage(arrowRect, m_imgArrow);
    // An editable box's line edit shows the text and its own placeholder:
    // painted here as well, the text would show twice, a pixel or two apart.
    if (isEditable() && lineEdit())
        return;
    painter.setFont(GetYaHeiFont(14));
    // With nothing chosen the box says why (its placeholder), in the hint grey.
    const bool empty = currentIndex() < 0 || currentText().isEmpty();
    painter.setPen(QColor(empty ? QStringLiteral("#BCBDBF") : QStringLiteral("#54565A")));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, empty ? placeholderText() : currentText());
}

void ComboBoxListForMainUi::showEvent(QShowEvent* event)
{
    QComboBox::showEvent(event);
    WatchAncestors();
    if (!currentText().isEmpty()) {
        // Height is one row per entry plus 12: five entries give 172. The position is provisional,
        // as showMyPopup moves the list when it opens.
        m_pList->setGeometry(0, 0, width(), count() * kRowHeight + 12);
        m_pList->MarkCurrentItem(currentText());
    }
}

void ComboBoxListForMainUi::hideEvent(QHideEvent* event)
{
    // The list is a window of its own and would stay on screen when the page with the box is
    // hidden.
    m_pList->hide();
    QComboBox::hideEvent(event);
}

bool ComboBoxListForMainUi::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel never changes the entry.
    if (watched == this && event->type() == QEvent::Wheel)
        return true;
    // Ancestor events are only observed here and then passed on, so the pages still handle their
    // own moves and resizes.
    if (watched != this && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        FollowBox();
    return QComboBox::eventFilter(watched, event);
}
