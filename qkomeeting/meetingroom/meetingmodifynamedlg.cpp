// The rename dialog: emoji never enter the name, pasting is blocked and an
// empty name is refused.
#include "meetingmodifynamedlg.h"

#include "common/utility.h"
#include "qglobalfunc.h"
#include "toast.h"

#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// QString holds UTF-16, where a character above U+FFFF takes two surrogate units. U+1F600 is
// stored as D83D DE00 and is found here, while 改 is a single ordinary unit and passes, as do
// symbols below U+10000.
bool HasSurrogate(const QString& text)
{
    for (const QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}

} // namespace

MeetingModifyNameDlg::MeetingModifyNameDlg(QWidget* parent, Callback callback, QString name, int maxLength)
    : QDialog(nullptr), m_callback(std::move(callback))
{
    resize(400, 210);
    setWindowTitle(QStringLiteral("Dialog"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(m_frame, 0, 0);
    m_label = new QLabel(QStringLiteral("改名"), m_frame);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(16, 16, 331, 22);
    m_pushButtonClose = new QPushButton(m_frame);
    m_pushButtonClose->setObjectName(QStringLiteral("pushButtonClose"));
    m_pushButtonClose->setGeometry(364, 16, 20, 20);
    m_nameEdit = new QLineEdit(m_frame);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setGeometry(16, 80, 368, 34);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), m_frame);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setGeometry(208, 156, 80, 34);
    m_acceptButton = new QPushButton(QStringLiteral("确定"), m_frame);
    m_acceptButton->setObjectName(QStringLiteral("acceptButton"));
    m_acceptButton->setGeometry(300, 156, 80, 34);
    // Binds the on_<object name>_clicked slots, so it must follow the creation and naming of the
    // buttons.
    QMetaObject::connectSlotsByName(this);

    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The one-argument form drops the window type: a frameless child until
    // the opener gives it window flags of its own.
    setParent(parent);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/meetingmodifynamedlg.qss"));
    connect(m_nameEdit, &QLineEdit::textChanged, this, &MeetingModifyNameDlg::OnTextChanged);

    m_strName = QGlobalFunc::RemoveEmoji(name);
    // The limit is set before the text, so a longer name is cut by the field. With a limit of 16,
    // a name of 20 characters arrives in OnTextChanged as its first 16, and m_strName follows,
    // because the signal is already connected.
    m_nameEdit->setMaxLength(maxLength);
    m_nameEdit->setText(m_strName);

    m_nameEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Takes away the field's context menu with its paste entry; eventFilter handles Ctrl+V.
    m_nameEdit->setContextMenuPolicy(Qt::NoContextMenu);
    setTabOrder(m_nameEdit, m_acceptButton);
    m_nameEdit->installEventFilter(this);
    m_acceptButton->setDefault(true);
    // The shadow frame places the form itself, inside a margin that grows
    // the dialog: the form leaves the layout for it.
    delete layout();
    m_frame->setGeometry(0, 0, 400, 210);
    QGlobalFunc::AddShadowFrame(this, m_frame, 4, false, false);
    LayoutControls();
}

// Keeps m_strName at the last text without surrogates and uses it to undo a bad edit: "Ann" plus
// an emoji goes back to "Ann". That setText enters this slot again with the good text, which then
// takes the normal path. The comparison with m_strName stops endless re-entry should the kept text
// itself hold a surrogate.
void MeetingModifyNameDlg::OnTextChanged(const QString& text)
{
    if (HasSurrogate(text)) {
        if (text != m_strName)
            m_nameEdit->setText(m_strName);
        return;
    }
    m_strName = text;
    m_acceptButton->setEnabled(!text.isEmpty());
}

bool MeetingModifyNameDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_nameEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tests the modifier as a bit, so Ctrl+Shift+V is caught too. Returning true keeps the key
        // from reaching the field.
        if (key->key() == Qt::Key_V && (key->modifiers() & Qt::ControlModifier)) {
            event->ignore();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MeetingModifyNameDlg::on_acceptButton_clicked()
{
    const QString trimmed = m_nameEdit->text().trimmed();
    // The button is disabled only for a truly empty field, so a name made of spaces gets this far
    // and is refused here. An accepted "  Ann " is reported as "Ann".
    if (trimmed.isEmpty()) {
        Toast::showTipMeetingRoom(QStringLiteral("昵称不能为空"), this, nullptr, QString(), 3000, true);
        return;
    }
    m_strName = trimmed;
    Finish(1);
}

void MeetingModifyNameDlg::Finish(int result)
{
    // A second click before the removal reports nothing more.
    if (m_bFinished)
        return;
    // Set before the callback runs, so a callback that leads back here does not report twice. On a
    // cancel the callback gets the text as last edited, not the name the dialog opened with.
    m_bFinished = true;
    if (m_callback)
        m_callback(result, m_strName);
    hide();
    // Deletion waits for the event loop, since the call comes from a slot of a child button that
    // is still running. The dialog must therefore live on the heap.
    deleteLater();
}

// Places the controls relative to the form's current rectangle. For a form at 0,0 of 400 by 210,
// bottom() is 209, so the buttons sit at y = 209 - 34 - 32 = 143. Cancel starts at (400 - 80 - 80
// - 48) / 2 = 96 and accept at 96 + 80 + 16 = 192.
void MeetingModifyNameDlg::LayoutControls()
{
    const QRect p = m_frame->geometry();
    const int y = p.bottom() - m_acceptButton->height() - 32;
    const int cancelX = p.x() + (p.width() - m_cancelButton->width() - m_acceptButton->width() - 48) / 2;
    m_cancelButton->move(cancelX, y);
    m_acceptButton->move(cancelX + m_cancelButton->width() + 16, y);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->move(p.x() + (p.width() - m_label->width() - 32) / 2, 16);
}

void MeetingModifyNameDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        // The offset is the cursor's distance from the window's corner. Pressed at 500,300 with
        // the window at 400,250 it is 100,50, so a move to 510,305 puts the window at 410,255.
        m_ptDragOffset = event->globalPos() - pos();
    }
    QDialog::mousePressEvent(event);
}

void MeetingModifyNameDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging) {
        move(event->globalPos() - m_ptDragOffset);
        // Taken again from the real position, in case the window did not land where it was asked
        // to.
        m_ptDragOffset = event->globalPos() - pos();
    }
    QDialog::mouseMoveEvent(event);
}

void MeetingModifyNameDlg::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing whichever button ends the drag, though only the left one starts it.
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

void MeetingModifyNameDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutControls();
}

void MeetingModifyNameDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    LayoutControls();
}
