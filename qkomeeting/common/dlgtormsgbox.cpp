/*
 * Shows a message box either blocking in exec() or non-modally. An opener builds or reuses a box,
 * reports it through RecordBox and passes texts, look and callback to Fill; OnButton later hands
 * the answer to the callback and disposes of the box. Which disposal applies depends on
 * g_singleBox and m_inExec, so both must be right before a button can be pressed. The two records
 * only point at boxes and do not own them, which is why the destructor also removes a box from
 * them.
 */
#include "dlgtormsgbox.h"

#include "commonresources.h"
#include "shadowborder.h"
#include "tipwindows.h"
#include "ui_dlgtormsgbox.h"

#include "common/utility.h"
#include "qglobaldata.h"

#include <komeetingdll/sharemanager.h>

#ifdef KOMEETING_TIP_HOOK
#include "tiphook.h"
#endif

#include <QDebug>
#include <QGuiApplication>
#include <QMap>
#include <QPainter>
#include <QScreen>

namespace {

// The latest box from ShowSingleMsgBox; null again once that box is answered, dismissed or
// destroyed.
DlgTORMsgBox* g_singleBox = nullptr;
// Holds at most one box per type number. The entry goes when the box is answered or destroyed, so
// the next call for that type builds a new one.
QMap<int, DlgTORMsgBox*> g_typedBoxes;
// Turns true at the first show of any box. From then on g_firstFlags stays fixed and is the base
// from which showEvent works out the flags of later boxes.
bool g_flagsKept = false;
Qt::WindowFlags g_firstFlags;

// Reports a box only in builds with KOMEETING_TIP_HOOK. The record keeps the parent the caller
// named apart from the widget the box really sits on: they differ when DefaultParent stepped in.
// Openers call this before Fill, so the box itself has no texts yet.
void RecordBox(const char* opener, const QString& message, QWidget* parent, QWidget* box)
{
#ifdef KOMEETING_TIP_HOOK
    TipRecord r;
    r.opener = QLatin1String(opener);
    r.text = message;
    r.parent = parent;
    r.placedOver = box ? box->parentWidget() : nullptr;
    r.tip = box;
    TipHook::Record(r);
#else
    (void)opener;
    (void)message;
    (void)parent;
    (void)box;
#endif
}

// Out of both records.
void Unregister(const DlgTORMsgBox* box)
{
    // erase() returns the next entry, so the iterator advances by hand only when nothing was
    // removed.
    for (auto it = g_typedBoxes.begin(); it != g_typedBoxes.end();) {
        if (it.value() == box)
            it = g_typedBoxes.erase(it);
        else
            ++it;
    }
    if (g_singleBox == box)
        g_singleBox = nullptr;
}

// Looked up afresh at each call, for openers whose caller named no parent.
QWidget* DefaultParent()
{
    return FirstTipWindow(CurrentTipWindows());
}

} // namespace

// Builds the frame, style and button wiring but no texts; Fill has to run before the box is shown.
DlgTORMsgBox::DlgTORMsgBox(QWidget* parent, bool stayOnTop)
    : QDialog(parent)
    , ui(new Ui::DlgTORMsgBox)
{
    InitCommonResources();
    ui->setupUi(this);
    Qt::WindowFlags flags = Qt::Dialog | Qt::FramelessWindowHint;
    if (stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // Replaces the whole flag set, so the dialog type and the frameless hint have to be listed
    // again beside the optional one.
    setWindowFlags(flags);
    setAttribute(Qt::WA_TranslucentBackground);
    // Texts may carry names typed by others: never read them as markup.
    ui->labelTORMsgBoxTip->setTextFormat(Qt::PlainText);
    ui->labelTORMsgBoxInfo->setTextFormat(Qt::PlainText);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/Common/dlgtormsgbox.qss"));

    connect(ui->pushButtonCancel, &QPushButton::clicked, this, [this] { OnButton(0); });
    connect(ui->pushButtonClose, &QPushButton::clicked, this, [this] { OnButton(0); });
    connect(ui->pushButtonOK, &QPushButton::clicked, this, [this] { OnButton(1); });

    // Room for the painted shadow on every side.
    const int s = DialogShadowWidth();
    // The dialog grows by the shadow width on both sides of the frame: with a shadow of 10, a 400
    // by 200 frame sits at (10, 10) in a 420 by 220 dialog.
    ui->frameTORMsgbox->move(s, s);
    resize(ui->frameTORMsgbox->width() + 2 * s, ui->frameTORMsgbox->height() + 2 * s);
}

// A Qt parent may delete the box at any time, even unanswered; leaving the records here keeps them
// free of dangling pointers.
DlgTORMsgBox::~DlgTORMsgBox()
{
    Unregister(this);
}

// Both branches set the same widgets, because a typed box is reused and may change its look
// between fills. A sheet set in one branch alone would carry the old colours over.
void DlgTORMsgBox::ApplyLook(bool themed)
{
    const QString closeStyle = QStringLiteral(
        "QPushButton{border-image:url(\":/Image/login/guanbi copy 2_2x.svg\");border:none;background-repeat:no-repeat;padding:0px;}");
    if (themed) {
        ui->frameTORMsgbox->setStyleSheet(
            QStringLiteral("QFrame#frameTORMsgbox{background:%1;border-radius:8px;}").arg(GetPopDlgBkColor()));
        ui->labelTORMsgBoxInfo->setStyleSheet(QStringLiteral("font-size:14px;color:%1;").arg(GetLightFontColor()));
        ui->labelTORMsgBoxTip->setStyleSheet(
            QStringLiteral("font-size:16px;font-weight:600;color:%1;").arg(GetFontColor(false)));
        ui->pushButtonCancel->setStyleSheet(
            QStringLiteral("QPushButton{border:1px solid %1;border-radius:4px;font-size:14px;color:%2;background:%3;}"
                           "QPushButton:hover{background:%4;}QPushButton:pressed{background:%5;}")
                .arg(GetBtnCancelBorderColor(), GetLightFontColor(), GetBtnCancelNormalColor(),
                     GetBtnCancelHoverColor(), GetBtnCancelPressedColor()));
        ui->pushButtonOK->setStyleSheet(
            QStringLiteral("QPushButton{border:none;border-radius:4px;font-size:14px;color:#FFFFFF;background:%1;}"
                           "QPushButton:hover{background:%2;}QPushButton:pressed{background:%3;}")
                .arg(GetBtnOkColor(), GetHoverBtnOkColor(), GetPressedBtnOkColor()));
    } else {
        ui->frameTORMsgbox->setStyleSheet(QStringLiteral("QFrame#frameTORMsgbox{background:#ffffff;border-radius:8px;}"));
        ui->labelTORMsgBoxInfo->setStyleSheet(QStringLiteral("font-size:14px;color:#3F434A;"));
        ui->labelTORMsgBoxTip->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:#3F434A;"));
        ui->pushButtonCancel->setStyleSheet(QStringLiteral(
            "QPushButton{border:1px solid #E0E0E0;border-radius:4px;font-size:14px;color:#2B2F37;background:#FFFFFF;}"));
        ui->pushButtonOK->setStyleSheet(QString());
    }
    ui->pushButtonClose->setStyleSheet(closeStyle);
}

// Loads a box for its next showing. It may run again on a typed box that is still open, so it has
// to undo what an earlier fill did; the earlier callback is dropped without being called.
void DlgTORMsgBox::Fill(const QString& title, const QString& message, Callback callback, bool themed,
                        const QString& okText, const QString& cancelText)
{
    ApplyLook(themed);
    m_callback = std::move(callback);

    QPushButton* ok = ui->pushButtonOK;
    QPushButton* cancel = ui->pushButtonCancel;
    ok->setText(okText);
    cancel->setText(cancelText);
    const int frameWidth = ui->frameTORMsgbox->width();
    // No cancel text means a one-button box: OK is centred alone and keeps its present size.
    if (cancelText.isEmpty()) {
        cancel->hide();
        ok->move((frameWidth - ok->width()) / 2, ok->y());
    } else {
        // Needed on reuse, since an earlier fill without cancel text hid the button.
        cancel->show();
        // The length of the OK text alone sets the width of both buttons: up to four characters
        // give 80, five or more give 100.
        const int w = okText.size() < 5 ? 80 : 100;
        ok->resize(w, 34);
        cancel->resize(w, 34);
        // Centres the pair with a gap of 12. In a frame 400 wide with 80-wide buttons, x is (400 -
        // 80 - 12 - 80) / 2 = 114, so Cancel starts at 114 and OK at 206.
        const int x = (frameWidth - cancel->width() - 12 - ok->width()) / 2;
        cancel->move(x, cancel->y());
        ok->move(x + cancel->width() + 12, ok->y());
    }
    // The title is cut to the width of its label, while the message is set in full.
    ui->labelTORMsgBoxTip->setText(
        QGlobalData::GetElidedText(ui->labelTORMsgBoxTip->font(), title, ui->labelTORMsgBoxTip->width()));
    ui->labelTORMsgBoxInfo->setText(message);
}

// Runs the box in a nested event loop. The callback has already run when exec() returns after a
// button press, so callers get the answer there first and then as the return value.
int DlgTORMsgBox::MsgBoxExec(DlgTORMsgBox* box, QString title, QString message, Callback callback, bool themed,
                             QString okText, QString cancelText)
{
    if (!box) {
        qWarning() << "nullptr == pDlgMsgBox";
        return 0;
    }
    box->Fill(title, message, std::move(callback), themed, okText, cancelText);
    // Tells OnButton to end the loop through done() instead of deleting the box, which is still in
    // use here.
    box->m_inExec = true;
    const int result = box->exec();
    box->m_inExec = false;
    // Nobody else would free a box without a parent. One with a parent stays hidden until the
    // parent goes.
    if (!box->parent())
        delete box;
    return result;
}

int DlgTORMsgBox::ShowTORMsgBox(QString title, QString message, Callback callback, QWidget* parent, bool themed,
                                QString okText, QString cancelText, bool stayOnTop)
{
    return ShowTORMsgBoxWithEvents({}, title, message, std::move(callback), parent, themed, okText, cancelText,
                                   stayOnTop);
}

// These modal boxes enter neither record, so CloseAll and EdnDlgCheckInTip do not reach them.
int DlgTORMsgBox::ShowTORMsgBoxWithEvents(const QList<DlgTORMsgBox::_MSB_EVENT>& events, QString title,
                                          QString message, Callback callback, QWidget* parent, bool themed,
                                          QString okText, QString cancelText, bool stayOnTop)
{
    auto* box = new DlgTORMsgBox(parent, stayOnTop);
    // Without events the box never connects to sigMsbEvent and only its buttons or the dialog
    // itself can end it.
    if (!events.isEmpty())
        box->SetCloseEvents(events);
    RecordBox(events.isEmpty() ? "ShowTORMsgBox" : "ShowTORMsgBoxWithEvents", message, parent, box);
    return MsgBoxExec(box, title, message, std::move(callback), themed, okText, cancelText);
}

DlgTORMsgBox* DlgTORMsgBox::ShowSingleMsgBox(QString title, QString message, Callback callback, bool themed,
                                             QString okText, QString cancelText)
{
    if (g_singleBox) {
        // Replaced without an answer: its callback is not called.
        g_singleBox->hide();
        // Deletion is deferred because this call may come from the old box's own callback, with
        // its OnButton still on the stack.
        g_singleBox->deleteLater();
        g_singleBox = nullptr;
    }
    auto* box = new DlgTORMsgBox(DefaultParent(), false);
    g_singleBox = box;
    RecordBox("ShowSingleMsgBox", message, nullptr, box);
    box->Fill(title, message, std::move(callback), themed, okText, cancelText);
    box->ShowOnTop();
    return box;
}

// Unlike ShowSingleMsgBox, this leaves g_singleBox alone: several such boxes can be open together,
// and each lasts until it is answered or its parent is destroyed.
DlgTORMsgBox* DlgTORMsgBox::ShowSingleMsgBoxOn(QString title, QString message, Callback callback, QWidget* parent,
                                               bool themed, QString okText, QString cancelText)
{
    auto* box = new DlgTORMsgBox(parent ? parent : DefaultParent(), false);
    RecordBox("ShowSingleMsgBoxOn", message, parent, box);
    box->Fill(title, message, std::move(callback), themed, okText, cancelText);
    box->ShowOnTop();
    return box;
}

// Reuses the open box of this type, replacing its texts and callback. The parent counts only when
// a box is created: a reused one stays on its first parent.
DlgTORMsgBox* DlgTORMsgBox::ShowTypedMsgBox(int type, QString title, QString message, Callback callback,
                                            QWidget* parent, bool themed, QString okText, QString cancelText)
{
    DlgTORMsgBox* box = g_typedBoxes.value(type, nullptr);
    if (!box) {
        box = new DlgTORMsgBox(parent ? parent : DefaultParent(), false);
        g_typedBoxes.insert(type, box);
    }
    RecordBox("ShowTypedMsgBox", message, parent, box);
    box->Fill(title, message, std::move(callback), themed, okText, cancelText);
    box->ShowOnTop();
    return box;
}

// Deletes the typed boxes at once, without calling their callbacks. Single and free boxes stay
// open.
void DlgTORMsgBox::CloseAll()
{
    const QList<DlgTORMsgBox*> boxes = g_typedBoxes.values();
    // Emptied before the deletion, so that Unregister in each destructor finds no entry to remove
    // while the copied list is being worked through.
    g_typedBoxes.clear();
    qDeleteAll(boxes);
}

// Dismisses the single box without calling its callback.
void DlgTORMsgBox::EdnDlgCheckInTip()
{
    qInfo() << "[APP]EdnDlgCheckInTip";
    if (g_singleBox) {
        g_singleBox->hide();
        g_singleBox->deleteLater();
        // deleteLater() only takes effect back in the event loop; until then the record must no
        // longer offer this box.
        g_singleBox = nullptr;
    }
}

void DlgTORMsgBox::SetCloseEvents(const QList<_MSB_EVENT>& events)
{
    m_closeEvents = events;
    // The unique connection lets a later call swap the event list without making the slot run
    // twice per signal.
    connect(QGlobalData::Instance(), &QGlobalData::sigMsbEvent, this, &DlgTORMsgBox::slMsbEvent,
            Qt::UniqueConnection);
}

DlgTORMsgBox* DlgTORMsgBox::SingleBox()
{
    return g_singleBox;
}

DlgTORMsgBox* DlgTORMsgBox::TypedBox(int type)
{
    return g_typedBoxes.value(type, nullptr);
}

int DlgTORMsgBox::TypedBoxCount()
{
    return g_typedBoxes.size();
}

void DlgTORMsgBox::slMsbEvent(int ev)
{
    // Clicking the close button sends the event down the same path as a user's cancel, so the
    // callback gets 0.
    if (ev == MSB_EVENT_GROUP_DISCUSS_END && m_closeEvents.contains(static_cast<_MSB_EVENT>(ev)))
        ui->pushButtonClose->click();
}

// Common end of all three buttons: the callback first, while the box still exists, then the
// disposal that fits the way it was opened.
void DlgTORMsgBox::OnButton(int result)
{
    if (m_callback)
        m_callback(result, m_userData);
    // Compared after the callback on purpose. If the callback opened a new single box, g_singleBox
    // already points at that one, and this old box falls through to the last branch.
    if (g_singleBox == this) {
        g_singleBox = nullptr;
        hide();
        deleteLater();
    } else if (m_inExec) {
        // Hides the box and makes exec() return the result; MsgBoxExec then decides about
        // deletion.
        done(result);
    } else {
        // Inside our own button's signal: deleting now would pull the
        // button from under its caller.
        hide();
        deleteLater();
        // The deferred deletion leaves the box alive for a while. Without this, a ShowTypedMsgBox
        // call in between would reuse a box about to vanish.
        Unregister(this);
    }
}

// A reused typed box may be minimised or covered: showNormal() restores it and raise() lifts it.
// The stay-on-top flag is left to showEvent.
void DlgTORMsgBox::ShowOnTop()
{
    showNormal();
    raise();
}

void DlgTORMsgBox::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    PaintShadowBorder(this, painter, DialogShadowWidth(), 8, QColor());
}

// Announces and centres the box, then matches its stay-on-top flag to the sharing state.
void DlgTORMsgBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    emit QGlobalData::Instance()->sigWBDialogShow(this, true);
    MoveToAppCenter(this, CurrentTipWindows(false));

    if (!g_flagsKept) {
        g_firstFlags = windowFlags();
        g_flagsKept = true;
    }
    const ShareManager& share = ShareManager::GetInstance();
    const bool sharing = share.IsShareSameToDesktop() || share.IsShareWhiteboard();
    Qt::WindowFlags want = windowFlags();
    // While sharing, a box that already has the hint keeps its flags, so want stays equal and
    // nothing is re-shown.
    if (sharing && !(windowFlags() & Qt::WindowStaysOnTopHint))
        want = g_firstFlags | Qt::WindowStaysOnTopHint;
    else if (!sharing)
        want = g_firstFlags;
    // Changing the flags hides a window: only when they change, and shown again.
    if (want != windowFlags()) {
        // showNormal() enters showEvent again. That inner pass finds the flags already as wanted
        // and skips this block, which ends the recursion.
        setWindowFlags(want);
        showNormal();
        raise();
    }
    // Again: a flag change above hid and re-showed the box.
    emit QGlobalData::Instance()->sigWBDialogShow(this, true);
}

void DlgTORMsgBox::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    emit QGlobalData::Instance()->sigWBDialogShow(this, false);
}
