/*
 * Lays out one widget in several forms from its stored contact, mode, check state and flags.
 * Setters with a relayout argument store a value and call updateLayout on request, so several
 * values can be set before a single layout. A resize runs updateLayout too, and updateLayout
 * itself resizes; this ends because a resize to the present size sends no event. Clicks on the
 * media and more buttons go out as signals with a pointer to the widget's own contact.
 */
#include "namecirclewidget.h"

#include "commonresources.h"
#include "common/utility.h"
#include "stylesheethelper.h"
#include "ui_namecirclewidget.h"

#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <iterator>

namespace {

// Layout of the participant rows: spacing, right offset of the raise-hand
// marker and of the more button (px).
struct ParticipantGeometry {
    int spacing;
    int offset;
    int moreOffset;
};
// In mode 2 with a row 300 px wide, the right edges fall at 172 for the raise-hand marker, 208 for
// the microphone, 244 for the camera and 280 for the more button.
constexpr ParticipantGeometry kParticipantRow[2] = {{36, 128, 20}, {33, 112, 14}}; // modes 2 and 3

// The position is the index setHeadColor takes, and entry 1 is its fallback: keep the order.
const char* const kHeadImages[] = {
    ":/Image/login/headcolorpurple.png",
    ":/Image/login/headcolorblue.png",
    ":/Image/login/headcolorgreen.png",
    ":/Image/login/headcolorpink.png",
};

// The shared sheet, read once per process.
const QString& SharedStyleSheet()
{
    // Built at the first call and fixed from then on; a local static is initialised once even with
    // several threads.
    static const QString sheet = [] {
        InitCommonResources();
        return ReplaceThemeKeys(QStringLiteral(":/qss/namecirclewgt.qss"));
    }();
    return sheet;
}

QIcon ScaledIcon(const QString& path, int size)
{
    // Stretches to an exact square; an image that can't be loaded ends as an empty icon.
    return QIcon(QPixmap::fromImage(
        QImage(path).scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

} // namespace

NameCircleWidget::NameCircleWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::NameCircleWidget)
{
    InitCommonResources();
    ui->setupUi(this);
    setStyleSheet(SharedStyleSheet());
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    // The widget filters its own events, so Enter and Leave pass through eventFilter before their
    // normal handling.
    installEventFilter(this);
    updateLayout();
}

NameCircleWidget::~NameCircleWidget()
{
    delete ui;
}

void NameCircleWidget::setContact(const EnterpriseContact& contact, bool relayout)
{
    // A copy: pointers from getContact and from the click signals stay valid as long as the widget
    // lives, but show the new contact after another call.
    m_contact = contact;
    setName(m_contact.GetFullName(), relayout);
    setSurname(m_contact.GetSurname(), relayout);
}

void NameCircleWidget::setName(const QString& text, bool relayout)
{
    // layoutAsChip draws this text; updateLayout takes the name from m_contact.
    m_qstrName = text;
    ui->labelName->setText(text);
    if (relayout)
        updateLayout();
}

void NameCircleWidget::setSurname(const QString& text, bool relayout)
{
    ui->labelSurname->setText(text);
    if (relayout)
        updateLayout();
}

void NameCircleWidget::setMode(int mode, bool relayout)
{
    m_iMode = mode;
    if (relayout)
        updateLayout();
}

void NameCircleWidget::setCheckState(int state, bool relayout)
{
    m_iCheckState = state;
    if (relayout)
        updateLayout();
}

void NameCircleWidget::setHeadColor(int index)
{
    // An index outside 0 to 3 draws entry 1 but is stored as given: after setHeadColor(7) the
    // circle is blue and headColor() returns 7.
    const bool known = index >= 0 && index < static_cast<int>(std::size(kHeadImages));
    ui->toolButton->setIcon(ScaledIcon(QLatin1String(kHeadImages[known ? index : 1]), 32));
    m_iHeadColor = index;
}

void NameCircleWidget::setBackgroundCss(const QString& css)
{
    SetCssProperty(ui->frameBackground, css);
}

void NameCircleWidget::updateLayout()
{
    ui->frameBackground->setGeometry(0, 0, width(), height());
    ui->frameBackground->lower();
    // Back to the full name: the chip and the participant row leave a shortened one in the label.
    ui->labelName->setText(m_contact.GetFullName());
    ui->labelSurname->setText(m_contact.GetSurname().toUpper());

    switch (m_iMode) {
    case 0:
        hideParticipantParts();
        resize(300, 42);
        ui->frameBackground->setGeometry(0, 0, width(), height());
        if (m_iCheckState == Qt::Checked) {
            ui->toolButtonCheckbox->setIcon(QIcon(QStringLiteral(":/Image/video/duoxuanbeifen_3x.png")));
            setBackgroundCss(QStringLiteral("checked"));
        } else {
            ui->toolButtonCheckbox->setIcon(QIcon(QStringLiteral(":/Image/login/weixuan_2x.svg")));
            setBackgroundCss(QString());
        }
        ui->toolButtonCheckbox->move(7, 13);
        ui->toolButtonCheckbox->show();
        ui->toolButton->move(35, 5);
        ui->labelName->setGeometry(79, 11, 168, 20);
        ui->labelName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The initials lie over the circle's button, so their own background has to let it show
        // through.
        ui->labelSurname->setStyleSheet(QStringLiteral("background:rgba(0,0,0,0);"));
        break;
    case 2:
    case 3:
        layoutParticipantRow();
        break;
    default: // 1, the chip
        hideParticipantParts();
        resize(75, 80);
        ui->frameBackground->setGeometry(0, 0, width(), height());
        ui->labelName->setText(GetDisplayShortStr(m_contact.GetFullName(), 75, ui->labelName->font()));
        ui->toolButtonCheckbox->hide();
        ui->labelName->setGeometry(0, 50, width(), 20);
        ui->labelName->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        ui->toolButton->move(22, 10);
        break;
    }
    // The initials sit on the circle.
    ui->labelSurname->setGeometry(ui->toolButton->geometry());
    ui->labelSurname->raise();
}

void NameCircleWidget::hideParticipantParts()
{
    // Modes 0 and 1 call this to remove what an earlier participant row may have left visible. The
    // casts give the list elements one common type.
    for (QWidget* w : {static_cast<QWidget*>(ui->toolButtonRaiseHand), static_cast<QWidget*>(ui->toolButtonMic),
                       static_cast<QWidget*>(ui->toolButtonCamera), static_cast<QWidget*>(ui->toolButtonMore),
                       static_cast<QWidget*>(ui->labelRole)})
        w->hide();
}

void NameCircleWidget::layoutParticipantRow()
{
    setBackgroundCss(QStringLiteral("miccameramore"));
    resize(width(), 42);
    ui->frameBackground->setGeometry(0, 0, width(), height());
    const int y = (height() - 20) / 2;
    ui->toolButtonCheckbox->hide();
    if (m_qstrRole.isEmpty()) {
        ui->labelName->setGeometry(64, y, 168, 20);
        SetCssProperty(ui->labelName, QStringLiteral("miccameramore"));
        ui->labelName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        ui->labelRole->hide();
        ui->labelRole->clear();
    } else {
        // Name (20 px) and role (17 px) are centred as one block of 37: in a height of 42 that
        // gives b = 2, with the role from 22 to 39.
        const int b = (height() - 37) / 2;
        ui->labelName->move(64, b);
        ui->labelRole->setText(m_qstrRole);
        ui->labelRole->setGeometry(64, b + 20, 168, 17);
        ui->labelRole->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        ui->labelRole->show();
    }
    ui->toolButton->setGeometry(20, 5, 32, 32);
    ui->toolButton->show();

    const ParticipantGeometry& g = kParticipantRow[m_iMode == 2 ? 0 : 1];
    const int W = width();
    ui->toolButtonRaiseHand->move(W - g.offset - ui->toolButtonRaiseHand->width(), y);
    ui->toolButtonMic->move(W - g.offset + g.spacing - ui->toolButtonMic->width(), y);
    ui->toolButtonCamera->move(W - g.offset + 2 * g.spacing - ui->toolButtonCamera->width(), y);
    ui->toolButtonMore->move(W - g.moreOffset - ui->toolButtonMore->width(), y);
    // The buttons must be in place first, as the name ends 5 px before one of them. In mode 2 at
    // 300 px, a microphone button 20 px wide starts at 188, so the name gets 188 - 64 - 5 = 119
    // px. Its place counts even while m_bShowMedia hides it.
    const int nameEnd = m_bHandRaised ? ui->toolButtonRaiseHand->x() : ui->toolButtonMic->x();
    const int nameWidth = nameEnd - ui->labelName->x() - 5;
    ui->labelName->resize(nameWidth, ui->labelName->height());
    ui->labelName->setText(GetDisplayShortStr(m_contact.GetFullName(), nameWidth, ui->labelName->font()));
    ui->toolButtonRaiseHand->setVisible(m_bHandRaised);
    ui->toolButtonMic->setIcon(QIcon(m_bMicOn ? QStringLiteral(":/Image/mnuBottom/quxiaojingyin_2x.png")
                                              : QStringLiteral(":/Image/mnuBottom/quxiaojingyinbeifen_2x.png")));
    ui->toolButtonCamera->setIcon(QIcon(m_bCameraOn ? QStringLiteral(":/Image/mnuBottom/kaiqishexiangtou_2x.png")
                                                    : QStringLiteral(":/Image/mnuBottom/kaiqishexiangtoubeifen_2x.png")));
    ui->toolButtonMic->setVisible(m_bShowMedia);
    ui->toolButtonCamera->setVisible(m_bShowMedia);
    ui->toolButtonMore->show();
    // Laying out a participant row also shows the widget; modes 0 and 1 leave its visibility
    // alone.
    show();
}

void NameCircleWidget::layoutAsChip(int width)
{
    // On a visible widget this resize runs updateLayout, which writes the same labels, so the
    // chip's own values have to come after it.
    resize(width, 80);
    ui->frameBackground->setGeometry(0, 0, width, 80);
    ui->labelName->setText(GetDisplayShortStr(m_qstrName, width, ui->labelName->font()));
    ui->toolButtonCheckbox->hide();
    ui->labelName->setGeometry(0, 50, width, 20);
    ui->labelName->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ui->toolButton->move(22, 10);
    ui->labelSurname->setGeometry(ui->toolButton->geometry());
}

void NameCircleWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

void NameCircleWidget::setHoverBackground(const QString& color)
{
    // The hover colour goes into a rule of the row's own background, kept
    // after the shared sheet; the checked rule is more specific and wins.
    StyleSheetHelper helper;
    helper.setStyleSheet(m_qstrHoverRule.isEmpty() ? QStringLiteral("QFrame#frameBackground{background: transparent;}")
                                                   : m_qstrHoverRule);
    helper.addProp(QStringLiteral("background"), color);
    m_qstrHoverRule = helper.styleSheet();
    setStyleSheet(SharedStyleSheet() + QLatin1Char('\n') + m_qstrHoverRule);
}

bool NameCircleWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Hovering recolours mode 0 rows alone. The event is not consumed and goes on to its normal
    // handling.
    if (watched == this && m_iMode == 0) {
        if (event->type() == QEvent::Enter)
            setHoverBackground(QStringLiteral("#f5f5f5"));
        else if (event->type() == QEvent::Leave)
            setHoverBackground(QStringLiteral("#ffffff"));
    }
    return QWidget::eventFilter(watched, event);
}

// A state other than Checked becomes Checked. Slots on stateChanged read the new checkState()
// while the old picture still shows, and must not delete the widget on the spot, since
// updateLayout runs on it afterwards. setupUi connects this slot by its name, so renaming it or
// the button cuts the connection.
void NameCircleWidget::on_toolButtonCheckbox_clicked()
{
    m_iCheckState = m_iCheckState == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    emit stateChanged();
    updateLayout();
}

void NameCircleWidget::on_toolButtonRaiseHand_clicked()
{
    // Asks for the opposite state without changing m_bHandRaised, so the row keeps its look until
    // the flag changes and a layout follows. The microphone and camera slots work the same way.
    emit raiseHandClicked(&m_contact, !m_bHandRaised);
}

void NameCircleWidget::on_toolButtonMic_clicked()
{
    emit micClicked(&m_contact, !m_bMicOn);
}

void NameCircleWidget::on_toolButtonCamera_clicked()
{
    emit cameraClicked(&m_contact, !m_bCameraOn);
}

void NameCircleWidget::on_toolButtonMore_clicked()
{
    emit moreClicked(&m_contact);
}
