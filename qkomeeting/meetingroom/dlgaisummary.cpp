/*
 * Shows the AI summary in a frameless dialog and implements the copy, save and summarise-again
 * actions as free functions that work on the shared summary text, not on the dialog. The dialog's
 * buttons forward to those functions, while signals of the QGlobalData hub drive its visibility,
 * the tip label and the button states. The page reports its height, and the dialog scrolls along
 * for as long as the user stays at the end. Whether the summary flow has ended is read under the
 * subtitle mutex.
 */
#include "dlgaisummary.h"

#include "aisummaryfile.h"
#include "common/utility.h"
#include "meetingcontroller.h"
#include "meetingroomdialog.h"
#include "meetingroomsidewndaisummary.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

void Tip(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

// The flag is copied into the return value before the lock is released, so callers hold no lock
// and get a snapshot.
bool FlowEnded()
{
    QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
    return CGlobalSubtitleData::bAISummaryFlowEnd;
}

} // namespace

namespace aisummary {

QString ChooseWithFileDialog(QWidget* view, const QString& proposal)
{
    const QString path = QFileDialog::getSaveFileName(view, QObject::tr("保存文件"), proposal,
                                                      QObject::tr("文本文件 (*.txt);;所有文件 (*.*)"));
    if (path.isEmpty())
        qInfo() << "用户取消了选择";
    else
        qInfo() << "选择的保存路径: " << path;
    return path;
}

void CopySummary()
{
    const QString text = Text();
    // Leaving here keeps whatever the user already had on the clipboard.
    if (text.isEmpty()) {
        Tip(QObject::tr("总结内容为空"));
        return;
    }
    QApplication::clipboard()->setText(text);
    Tip(QObject::tr("复制成功"));
}

void SaveSummary(QWidget* view, const PathChooser& choose)
{
    // Taken once, so the text written is the one tested here even if the summary changes while the
    // chooser is open.
    const QString text = Text();
    if (text.isEmpty()) {
        Tip(QObject::tr("总结内容为空"));
        return;
    }
    CGlobal& g = CGlobal::Instance();
    const QString store = g.GetStoreDirectory();
    const qint64 free = FreeMegabytes(store);
    // A negative figure does not count as full, and the save goes on. The test comes before the
    // chooser, so a full store ends the save without asking for a path.
    if (free >= 0 && free < g.GetStoreMinFreeSpace()) {
        Tip(QObject::tr("存储空间已满，请删除其他文件后再试"));
        return;
    }
    const QString theme = QString::fromStdString(CKoSignalHelper::GetInstance().GetCurrentMeetingTheme());
    const QString folder = store + QStringLiteral("/chat/");
    const QString name = ProposeFileName(folder, theme, QDate::currentDate());
    const QString path = choose(view, folder + QLatin1Char('/') + name);
    // Cancelling is the user's own choice and gets no tip.
    if (path.isEmpty())
        return;
    QString error;
    if (!WriteSummary(path, text, &error)) {
        qWarning() << "Error: Open file failed!  " << path << error;
        // The user learns it, not only the log.
        Tip(QObject::tr("保存失败，请检查文件是否可写"));
        return;
    }
    Tip(QObject::tr("保存成功"));
}

// Clears the old summary, announces the new round through the hub, and sends the request itself
// later.
void SummariseAgain(QWidget* view, QLabel* tip)
{
    // With no summary there is nothing to redo. This also stops a second press that comes after
    // the text was cleared and before new text arrives.
    if (Text().isEmpty())
        return;
    SetText(QString());
    if (tip)
        tip->hide();
    emit QGlobalData::Instance()->sigAISummaryAgain();
    // With view as the context object, the request is dropped if the view is destroyed within the
    // two seconds.
    QTimer::singleShot(2000, view, [] { CKoSignalHelper::GetInstance().UpdateGetAISummary(); });
}

} // namespace aisummary

DlgAISummary::DlgAISummary(QWidget* parent, aisummary::PathChooser choose)
    : QDialog(parent)
    , m_choose(std::move(choose))
{
    setObjectName(QStringLiteral("DlgAISummary"));
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->resize(520, 500);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    label_title = new QLabel(tr("AI总结"), frame);
    label_title->setObjectName(QStringLiteral("label_title"));
    label_title->setGeometry(0, 20, 520, 22);
    label_title->setAlignment(Qt::AlignCenter);
    labelSumarryTip = new QLabel(tr("    砚川大模型生成，仅供参考"), frame);
    labelSumarryTip->setObjectName(QStringLiteral("labelSumarryTip"));
    labelSumarryTip->setGeometry(0, 44, 500, 18);
    labelSumarryTip->setFixedSize(500, 18);
    labelSumarryTip->setAlignment(Qt::AlignCenter);
    scrollArea = new QScrollArea(frame);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setGeometry(0, 78, 520, 348);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    m_page = new MeetingRoomSideWndAISummary;
    m_page->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_page->setGeometry(0, 0, 520, 348);
    m_page->SetPanelStyle(true);
    scrollArea->setWidget(m_page);
    widget_buttons = new QWidget(frame);
    widget_buttons->setObjectName(QStringLiteral("widget_buttons"));
    widget_buttons->setGeometry(0, 426, 520, 74);
    widget_buttons->setMinimumSize(520, 74);
    auto* row = new QHBoxLayout(widget_buttons);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(12);
    // The side margins leave exactly the room the buttons need: 520 - 2 * 116 = 288, which is
    // three buttons of 88 plus two gaps of 12.
    row->setContentsMargins(116, row->contentsMargins().top(), 116, row->contentsMargins().bottom());
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, widget_buttons);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(88, 34);
        row->addWidget(b);
        return b;
    };
    pushButton_copy = button("pushButton_copy", tr("复制"));
    pushButton_save = button("pushButton_save", tr("保存"));
    pushButton_sumarryAgain = button("pushButton_sumarryAgain", tr("再次总结"));
    auto flat = [&](const char* name, int x) {
        auto* b = new QPushButton(frame);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 20, 20, 20);
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    pushButton_side = flat("pushButton_side", 444);
    pushButton_closeX = flat("pushButton_closeX", 480);

    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/DlgAISummary.qss"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowTitle(tr("Kolo会议"));
    setAttribute(Qt::WA_TranslucentBackground);
    QGlobalFunc::AddShadowFrame(this, frame, 8, false, false);
    // Stays hidden until the hub reports text or a running stream.
    labelSumarryTip->hide();

    connect(pushButton_copy, &QPushButton::clicked, this, &DlgAISummary::on_pushButton_copy_clicked);
    connect(pushButton_save, &QPushButton::clicked, this, &DlgAISummary::on_pushButton_save_clicked);
    connect(pushButton_sumarryAgain, &QPushButton::clicked, this, &DlgAISummary::on_pushButton_sumarryAgain_clicked);
    connect(pushButton_side, &QPushButton::clicked, this, &DlgAISummary::on_pushButton_side_clicked);
    connect(pushButton_closeX, &QPushButton::clicked, this, &DlgAISummary::on_pushButton_closeX_clicked);
    QScrollBar* bar = scrollArea->verticalScrollBar();
    // Following lasts while the bar stands at its end. Scrolling up ends it and scrolling back
    // down resumes it. New text raises the maximum but leaves the value alone, so growth by itself
    // does not end it.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) { m_bFollow = v == bar->maximum(); });
    connect(m_page, &MeetingRoomSideWndAISummary::sigUpdateAISummaryHeight, this, [this, bar](int h) {
        // True when the page needs more than the visible height: with the initial 348 pixels, a
        // page of 400 gets a scroll bar and one of 300 does not.
        const bool lower = scrollArea->height() < h;
        if (lower)
            SetCssProperty(bar, QStringLiteral("scroll"));
        m_page->SetScrollBarShown(lower);
        m_page->setMinimumHeight(h);
        if (m_bFollow)
            bar->setValue(bar->maximum());
    });
    QGlobalData* hub = QGlobalData::Instance();
    // An empty text without a stream, as after a reset, must not bring the tip back.
    connect(hub, &QGlobalData::sigShowAISummary, this, [this](QString text, bool stream, bool, int) {
        if (!text.isEmpty() || stream) {
            labelSumarryTip->show();
            labelSumarryTip->raise();
        }
    });
    // Only the closing case matters here. The side button emits this signal with true after it has
    // hidden the dialog itself.
    connect(hub, &QGlobalData::sigClickAISummary, this, [this](bool open) {
        if (!open)
            hide();
    });
    connect(hub, &QGlobalData::sigReJoinMeetingFinish, this, [this] {
        if (CKoSignalHelper::GetInstance().IsInGroupDiscussion() && isVisible())
            hide();
    });
    connect(hub, &QGlobalData::sigUpdateAiSummaryBtnsState, this, &DlgAISummary::OnButtonsState);
    // The signal's value is ignored; UpdateSideButton reads the room's state afresh.
    connect(hub, &QGlobalData::sigReiseMeetingRoom, this, [this](bool) { UpdateSideButton(); });
    // The end of a share does not show the button again here; that is left to the next
    // UpdateSideButton.
    connect(hub, &QGlobalData::sigLocalShare, this, [this](bool show) {
        // No extended dual-screen mode exists yet: a local share always hides it.
        if (show)
            pushButton_side->hide();
    });
}

DlgAISummary::~DlgAISummary()
{
    // QObject's destructor would cut these connections too, but only after the QWidget destructor
    // has deleted the children.
    QObject::disconnect(QGlobalData::Instance(), nullptr, this, nullptr);
}

// Asks for a path and nothing more: the text and free-space tests are in SaveSummary. An empty
// result means cancelled.
QString DlgAISummary::GetSavePath(const QString& folder, const QString& fileName)
{
    return m_choose(this, folder + QLatin1Char('/') + fileName);
}

void DlgAISummary::on_pushButton_copy_clicked(bool) { aisummary::CopySummary(); }

void DlgAISummary::on_pushButton_save_clicked(bool) { aisummary::SaveSummary(this, m_choose); }

void DlgAISummary::on_pushButton_sumarryAgain_clicked(bool)
{
    // The new summary is followed from its start, even if the user had scrolled up in the old one.
    m_bFollow = true;
    aisummary::SummariseAgain(this, labelSumarryTip);
}

void DlgAISummary::on_pushButton_side_clicked(bool)
{
    hide();
    emit QGlobalData::Instance()->sigClickAISummary(true);
}

void DlgAISummary::on_pushButton_closeX_clicked(bool)
{
    emit QGlobalData::Instance()->sigCloseAISummary();
    hide();
}

// Covers the three actions only; the side and close buttons stay usable.
void DlgAISummary::SetAllEnabled(bool enabled)
{
    for (QPushButton* b : {pushButton_copy, pushButton_save, pushButton_sumarryAgain})
        b->setEnabled(enabled);
}

// Copy and save need a finished, real summary, while summarising again depends on loading alone.
// With loading false and the too-little text showing, copy and save are off but a new attempt is
// possible.
void DlgAISummary::OnButtonsState(bool loading)
{
    const QString text = aisummary::Text();
    const bool nothing = text.isEmpty() || text == aisummary::TooLittleText() || !FlowEnded();
    pushButton_copy->setEnabled(!nothing);
    pushButton_save->setEnabled(!nothing);
    pushButton_sumarryAgain->setEnabled(!loading);
}

void DlgAISummary::UpdateSideButton()
{
    auto* room = qobject_cast<MeetingRoomDialog*>(MeetingController::GetInstance()->GetMeetingRoomWidget());
    // Without a room dialog the cast gives null, and the button keeps its present state.
    if (!room)
        return;
    const bool blocked = room->IsFullScreenState() || room->IsMaximizedState() ||
                         QGlobalData::Instance()->IsMySelfShare();
    pushButton_side->setVisible(!blocked);
}

void DlgAISummary::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Sets the buttons by the flow flag alone. An empty text is still caught inside the copy, save
    // and again actions.
    SetAllEnabled(FlowEnded());
    // The room or the share may have changed while the dialog was hidden.
    UpdateSideButton();
}

void DlgAISummary::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Hidden in the middle of a flow, the buttons keep their state; the next show sets them again.
    if (FlowEnded())
        SetAllEnabled(true);
    // The next show starts out following the end again, wherever the user had scrolled to.
    m_bFollow = true;
}

// The caller passes in the mouse events of the drag area. A press records the pointer, and each
// move shifts the dialog by the step since then: from (100, 100) to (110, 105) it moves by (10,
// 5).
void DlgAISummary::HandleDragEvent(QEvent* event)
{
    static QPoint s_lastPos; // one remembered position for the process
    if (event->type() == QEvent::MouseButtonPress) {
        showNormal();
        raise();
        s_lastPos = static_cast<QMouseEvent*>(event)->globalPos();
    } else if (event->type() == QEvent::MouseMove) {
        auto* e = static_cast<QMouseEvent*>(event);
        // Equality, not a bit test: with a second button held as well, the dialog does not move.
        if (e->buttons() == Qt::LeftButton) {
            move(pos() + (e->globalPos() - s_lastPos));
            // Without this the distance already covered would be added again on each move, and the
            // dialog would run ahead of the pointer.
            s_lastPos = e->globalPos();
        }
    }
}
