/*
 * Lays out and runs a question box with up to three buttons. SetMsgTip() or ShowConfirm() fills in
 * the texts and sets the vertical positions, then showEvent() centres the lines and the button row
 * once the box appears. The middle and main buttons end in Finish(), which hands the result to the
 * stored callback or, without one, to done(). In modal mode the main button first goes through a
 * second message box, whose answer comes back as a hub signal.
 */
#include "confirmwidget3.h"

#include "dialogsetup.h"
#include "qdlgmessagebox.h"
#include "shadowborder.h"
#include "ui_confirmwidget3.h"

#include "qglobaldata.h"

#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Marks the second question as this box's own, since the answers arrive on a signal of the shared
// hub.
constexpr int kEndDlgMsgTag = 36;
constexpr int kButtonGap = 12;

int TextWidth(const QWidget* label, const QString& text)
{
    return QFontMetrics(label->font()).horizontalAdvance(text);
}

} // namespace

// The size from the form is the frame's size, and the window grows by the shadow on each side:
// with a shadow of 10, a 400 px wide frame gives a 420 px wide window.
ConfirmWidget3::ConfirmWidget3(bool dark, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ConfirmWidget3)
{
    ui->setupUi(this);
    SetUpFramelessDialog(this, dark ? QStringLiteral(":/qss/meetingroom/ConfirmWidget3.qss")
                                    : QStringLiteral(":/qss/meetingroom/ConfirmWidget3_white.qss"));
    // Meeting topics and names are outside text.
    ui->label->setTextFormat(Qt::PlainText);
    ui->labelMsg->setTextFormat(Qt::PlainText);
    ui->labelMsg_2->setTextFormat(Qt::PlainText);

    // Room for the painted shadow around the frame; the frame keeps its size.
    m_shadow = DialogShadowWidth();
    const QSize frameSize = size();
    ui->gridLayout->setContentsMargins(m_shadow, m_shadow, m_shadow, m_shadow);
    resize(frameSize.width() + 2 * m_shadow, frameSize.height() + 2 * m_shadow);
    ui->gridLayout->activate();
    // Set directly so that the frame has its final size before the first show; the layout code
    // measures against it.
    ui->frame->setGeometry(m_shadow, m_shadow, frameSize.width(), frameSize.height());
    // Polishing applies the style sheet's fonts now. SetMsgTip() measures text before the box is
    // shown and would otherwise use the unstyled font.
    ensurePolished();
    ui->frame->ensurePolished();
    for (QWidget* w : ui->frame->findChildren<QWidget*>())
        w->ensurePolished();
}

ConfirmWidget3::~ConfirmWidget3()
{
    delete ui;
}

int ConfirmWidget3::TitleBottom() const
{
    return ui->label->y() + ui->label->height();
}

// Call it before the box is shown: showEvent() hides the second line unless m_bTwoLines is set.
void ConfirmWidget3::SetMsgTip(QString& meetingNumber, QString& topic)
{
    m_bTwoLines = true;
    ui->label->setText(QStringLiteral("您有会议正在进行中"));

    const QFontMetrics metrics(ui->labelMsg->font());
    // The topic is shortened against the label's present width, less 40 px for the prefix, so this
    // has to come before the label is fitted to its text.
    const QString shortTopic = metrics.elidedText(topic, Qt::ElideRight, ui->labelMsg->width() - 40);
    ui->labelMsg->setText(QStringLiteral("会议主题：%1").arg(shortTopic));
    ui->labelMsg_2->setText(QStringLiteral("会议号：%1").arg(meetingNumber));

    ui->labelMsg->setFixedWidth(TextWidth(ui->labelMsg, ui->labelMsg->text()) + 24);
    ui->labelMsg_2->setFixedWidth(TextWidth(ui->labelMsg_2, ui->labelMsg_2->text()) + 16);
    qDebug() << "[APP]labelMsg width:" << ui->labelMsg->width() << ui->labelMsg->text() << ui->labelMsg_2->width()
             << ui->labelMsg_2->text();

    const int top = TitleBottom();
    // Centres both lines as one block between title and buttons. With the title ending at 50, the
    // buttons at 150 and two lines of 20, y is 50 + (100 - 40) / 2 = 80 and the second line sits
    // at 100.
    const int y = top + (ui->pushButtonYes->y() - top - ui->labelMsg->height() - ui->labelMsg_2->height()) / 2;
    ui->labelMsg->move(ui->labelMsg->x(), y);
    ui->labelMsg_2->move(ui->labelMsg_2->x(), y + ui->labelMsg->height());
}

void ConfirmWidget3::SetModal()
{
    m_bModal = true;
    setWindowModality(Qt::WindowModal);
}

// An empty button text hides that button. Without a callback the box is only prepared, and the
// caller has to run it.
void ConfirmWidget3::ShowConfirm(QString message, QString mainText, QString middleText, QString cancelText,
                                 QString title, std::function<void(int)> callback)
{
    m_callback = std::move(callback);
    ui->pushButtonYes->setText(mainText);
    ui->pushButtonYes->setVisible(!mainText.isEmpty());
    ui->toolButtonReturn->setText(middleText);
    ui->toolButtonReturn->setVisible(!middleText.isEmpty());
    ui->toolButtonCancel->setText(cancelText);
    ui->toolButtonCancel->setVisible(!cancelText.isEmpty());
    ui->labelMsg->setText(message);

    if (ShareManager::GetInstance().GetShareStatus() == ShareManager::ShareWhiteboard) {
        const QRect desk = QGlobalData::Instance()->GetCurDesktopRect(this);
        move(desk.left() + (desk.width() - width()) / 2, desk.top() + (desk.height() - height()) / 2);
    }
    // The message is already set at this point because showing a hidden box runs showEvent() at
    // once, and that fits the label to its text.
    if (m_callback) {
        showNormal();
        raise();
    }

    ui->label->setText(title);
    LayOutTitle();
    const int top = TitleBottom();
    ui->labelMsg->move(ui->labelMsg->x(), top + (ui->pushButtonYes->y() - top - ui->labelMsg->height()) / 2);
}

// The title spans the whole frame width to be truly centred, so it overlaps the close button,
// which is raised to stay clickable.
void ConfirmWidget3::LayOutTitle()
{
    ui->label->setGeometry(0, 16, ui->frame->width(), ui->label->height());
    ui->label->setAlignment(Qt::AlignCenter);
    ui->pushButtonClose->raise();
}

// Announces the box on the hub, with hideEvent() sending the matching false. Only x is changed for
// the text lines; their y comes from the setters.
void ConfirmWidget3::showEvent(QShowEvent* event)
{
    qDebug() << "ConfirmWidget3::showEvent";
    emit QGlobalData::Instance()->sigWBDialogShow(this, true);
    QDialog::showEvent(event);

    LayOutTitle();
    if (!m_bTwoLines) {
        ui->labelMsg_2->hide();
        ui->labelMsg->setFixedWidth(TextWidth(ui->labelMsg, ui->labelMsg->text()) + 24);
    }
    const int frameWidth = ui->frame->width();
    for (QWidget* line : {static_cast<QWidget*>(ui->labelMsg), static_cast<QWidget*>(ui->labelMsg_2)})
        line->move((frameWidth - line->width()) / 2, line->y());

    // Cancel, middle, main: a centred row; hidden buttons keep their place.
    QWidget* main = ui->pushButtonYes;
    QWidget* middle = ui->toolButtonReturn;
    QWidget* cancel = ui->toolButtonCancel;
    // For a 400 px frame and three 100 px buttons, x is (400 - 300 - 24) / 2 = 38, which puts the
    // buttons at 38, 150 and 262.
    const int x = (frameWidth - main->width() - kButtonGap - middle->width() - kButtonGap - cancel->width()) / 2;
    const int y = ui->frame->height() - main->height() - 20;
    cancel->move(x, y);
    middle->move(x + cancel->width() + kButtonGap, y);
    main->move(middle->x() + middle->width() + kButtonGap, y);
}

void ConfirmWidget3::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    emit QGlobalData::Instance()->sigWBDialogShow(this, false);
}

void ConfirmWidget3::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    PaintShadowBorder(this, painter, m_shadow, 8, QColor());
}

void ConfirmWidget3::mousePressEvent(QMouseEvent* event)
{
    m_dragPoint = event->globalPos();
    QDialog::mousePressEvent(event);
}

// Moves the window by the distance since the last event and then takes the new point as reference;
// without that update each step would add the earlier distance again.
void ConfirmWidget3::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        move(pos() + event->globalPos() - m_dragPoint);
        m_dragPoint = event->globalPos();
    }
    QDialog::mouseMoveEvent(event);
}

// Hides first, so the box is already gone when the callback runs and perhaps opens another window.
// The callback is kept, not cleared.
void ConfirmWidget3::Finish(int result)
{
    hide();
    if (m_callback)
        m_callback(result);
    else
        done(result);
}

void ConfirmWidget3::on_toolButtonReturn_clicked()
{
    Finish(ResultMiddle);
}

void ConfirmWidget3::on_toolButtonCancel_clicked()
{
    // Bypasses Finish(); exec() then returns Rejected (0), which is distinct from 101 and 102.
    reject();
}

void ConfirmWidget3::on_pushButtonClose_clicked()
{
    reject();
}

// In modal mode nothing is finished here: the box stays open until onEndDlgMsg() receives the
// answer.
void ConfirmWidget3::on_pushButtonYes_clicked()
{
    if (!m_bModal) {
        Finish(ResultMain);
        return;
    }
    // Exactly one connection, however often the question is asked.
    QGlobalData* hub = QGlobalData::Instance();
    disconnect(hub, &QGlobalData::sigEndDlgMessage, this, &ConfirmWidget3::onEndDlgMsg);
    connect(hub, &QGlobalData::sigEndDlgMessage, this, &ConfirmWidget3::onEndDlgMsg);
    QDlgMessageBox::GetInstance(this, true)
        ->ShowMessageOverParent(QStringLiteral("继续发起会议将结束正在进行的会议，请确定是否继续发起会议"),
                                QStringLiteral("重新发起"), QStringLiteral("取消"), kEndDlgMsgTag, QString());
}

// Ignores answers to other questions by their tag. Any answer but Accept leaves this box open, so
// the user can choose again.
void ConfirmWidget3::onEndDlgMsg(int iEndType, int iMsgTag)
{
    if (iMsgTag != kEndDlgMsgTag)
        return;
    qDebug() << "[APP]ConfirmWidget3::onEndDlgMsg iEndType:" << iEndType << "iMsgTag:" << iMsgTag;
    if (iEndType == QDlgMessageBox::MsgBoxEnd_Accept)
        Finish(ResultMain);
}

void ConfirmWidget3::onClickMacBtn(int iBtnType, QPushButton*)
{
    // close() on a visible dialog ends in reject(), the same outcome as Cancel.
    if (iBtnType == 0)
        close();
}
