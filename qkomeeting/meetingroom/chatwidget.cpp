/*
 * Runs the chat panel: it picks a target, sends and receives messages, lists them as bubbles and
 * saves the history to a text file. Sent and received messages meet in addMessage, which writes
 * the history and builds the bubble row. The picker's row 0 stands for everyone; other rows map to
 * user ids through m_mapIndexUserID, and m_strSelectedUserID keeps the choice across refills. A
 * blank tail row is put back after each added message, and its pointer must be dropped whenever
 * the list is cleared.
 */
#include "chatwidget.h"

#include "panelresources.h"

#include "chatmessagewidget.h"
#include "chatrecord.h"
#include "comboboxforchatuserlist.h"
#include "common/utility.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyleOption>
#include <QTextStream>
#include <QTimer>

namespace {

constexpr int kMaxChars = 2000;
constexpr int kBottomHeight = 160;
constexpr int kBubbleTextLimit = 305;

const char* kThinScrollBar =
    "QScrollBar:vertical{width:7px;background:transparent;margin:0px;}"
    "QScrollBar::handle:vertical{background:#32FFFFFF;border-radius:3px;min-height:20px;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}";

QString ShortName(const QString& name)
{
    return name.size() > 10 ? name.left(10) + QStringLiteral("...") : name;
}

} // namespace

ChatWidget::ChatWidget(QWidget* parent)
    : QDialog(parent)
{
    InitPanelResources();
    // The widgets have to exist before the style, view and signal set-up below. The object names
    // given there are what selectors such as #frameBottom match.
    BuildForm();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/chatwgt_mac.qss"));
    // setStyleSheet replaces the whole sheet, so the theme's text is kept and this rule is added
    // at its end, where it wins over an equal selector.
    setStyleSheet(styleSheet() + QStringLiteral("#ChatWidget{\n\tbackground-color: #00FFFFFF;\n}"));

    m_comboBoxName->setStyleSheet(QStringLiteral("QComboBox{padding-left:10px;}"));
    auto* view = new QListView(m_comboBoxName);
    m_comboBoxName->setView(view);
    view->window()->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    view->window()->setAttribute(Qt::WA_TranslucentBackground);
    m_comboBoxName->setAttribute(Qt::WA_NoMousePropagation);
    m_labelSendTo->setFont(GetYaHeiFont(14));

    m_pTailItem = new QListWidgetItem(QStringLiteral(" "), m_widgetMsgList);
    SetPanelStyle(false);
    if (!IsNewSkin()) {
        m_widgetMsgList->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kThinScrollBar));
        m_plainTextEdit->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kThinScrollBar));
    }
    m_plainTextEdit->setContextMenuPolicy(Qt::NoContextMenu);
    m_plainTextEdit->installEventFilter(this);
    connect(m_plainTextEdit, &QPlainTextEdit::textChanged, this,
            [this] { QGlobalFunc::SetTextEditMaxLength(m_plainTextEdit, kMaxChars); });
    connect(m_comboBoxName, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int row) { on_comboBoxName_currentIndexChanged(m_comboBoxName->itemText(row)); });
    connect(m_pushButtonSave, &QPushButton::clicked, this, &ChatWidget::on_pushButtonSave_clicked);
    connect(m_pushButtonSend, &QPushButton::clicked, this, &ChatWidget::on_pushButtonSend_clicked);
    // Fills in the "everyone" row, so there is a valid target before any participant list arrives.
    UpdateCustomersList(std::vector<PanelParticipant>());
}

ChatWidget::~ChatWidget()
{
    // The toast lies inside the panel and goes after this destructor.
    if (m_pSaveToast)
        disconnect(m_pSaveToast, nullptr, this, nullptr);
}

void ChatWidget::BuildForm()
{
    setObjectName(QStringLiteral("ChatWidget"));
    setWindowTitle(QStringLiteral("Form"));
    m_frameChat = new QFrame(this);
    m_frameChat->setObjectName(QStringLiteral("frameChat"));
    m_frameChat->setFrameShape(QFrame::NoFrame);
    m_frameChat->setFrameShadow(QFrame::Plain);
    m_widgetMsgList = new QListWidget(m_frameChat);
    m_widgetMsgList->setObjectName(QStringLiteral("widgetMsgList"));
    m_widgetMsgList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_widgetMsgList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_widgetMsgList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_widgetMsgList->setResizeMode(QListView::Adjust);
    m_frameBottom = new QFrame(m_frameChat);
    m_frameBottom->setObjectName(QStringLiteral("frameBottom"));
    m_frameBottom->setFrameShape(QFrame::NoFrame);
    m_labelSendTo = new QLabel(tr("发给："), m_frameBottom);
    m_labelSendTo->setObjectName(QStringLiteral("labelSendTo"));
    m_plainTextEdit = new QPlainTextEdit(m_frameBottom);
    m_plainTextEdit->setObjectName(QStringLiteral("plainTextEdit"));
    m_plainTextEdit->setPlaceholderText(tr("请输入消息..."));
    m_plainTextEdit->setAccessibleName(m_plainTextEdit->placeholderText());
    m_comboBoxName = new ComboBoxForChatUserList(m_frameBottom);
    m_comboBoxName->setObjectName(QStringLiteral("comboBoxName"));
    m_comboBoxName->resize(121, 32);
    m_pushButtonSave = new QPushButton(tr("保存记录"), m_frameBottom);
    m_pushButtonSave->setObjectName(QStringLiteral("pushButtonSave"));
    m_pushButtonSave->resize(72, 32);
    m_pushButtonSend = new QPushButton(tr("发送"), m_frameBottom);
    m_pushButtonSend->setObjectName(QStringLiteral("pushButtonSend"));
    m_pushButtonSend->resize(72, 32);
}

void ChatWidget::UpdateLayout()
{
    const int w = width(), h = height();
    m_frameChat->setGeometry(0, 0, w, h);
    m_frameBottom->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
    m_widgetMsgList->setGeometry(0, 0, w, h - kBottomHeight);
    const int bw = m_frameBottom->width(), bh = m_frameBottom->height();
    m_labelSendTo->move(12, 20);
    m_comboBoxName->move(56, 12);
    m_pushButtonSave->move(bw - m_pushButtonSave->width() - 12, 12);
    m_pushButtonSend->move(bw - m_pushButtonSend->width() - 12, bh - m_pushButtonSend->height() - 12);
    const int y = m_comboBoxName->y() + m_comboBoxName->height() + 10;
    // The editor takes what is left between the picker and the send button. With the sizes from
    // BuildForm, y is 12 + 32 + 10 = 54 and the height is 160 - 54 - 12 - 32 - 10 = 52.
    m_plainTextEdit->setGeometry(9, y, bw - 18, bh - y - 12 - m_pushButtonSend->height() - 10);
}

QString ChatWidget::GetDisplayName(const QString& userId) const
{
    // An empty id counts as everyone, so a received message without a target still gets a name to
    // show.
    if (userId.isEmpty() || userId == QLatin1String("all"))
        return tr("所有人");
    const std::string id = userId.toStdString();
    const std::string me = panelparticipants::LocalUserId();
    if (!me.empty() && id == me)
        return tr("我");
    return panelparticipants::NameOf(id);
}

// ---- picker rows -------------------------------------------------------------

void ChatWidget::UpdateCustomersList(const std::map<std::string, CVideoCtrl*>& users)
{
    UpdateCustomersList(panelparticipants::FromMap(users));
}

void ChatWidget::UpdateCustomersList(const std::vector<PanelParticipant>& users)
{
    // Without the blocker, clear() and the first addItem would fire currentIndexChanged and
    // overwrite m_strSelectedUserID before the loop could compare it with the new rows.
    const QSignalBlocker blocker(m_comboBoxName);
    m_mapIndexUserID.clear();
    m_comboBoxName->clear();
    m_comboBoxName->addItem(tr("所有人"), QStringLiteral("all"));
    int remembered = -1;
    for (const PanelParticipant& user : users) {
        if (panelparticipants::IsShareStream(user.userId) || panelparticipants::IsUnjoined(user.userId))
            continue;
        const QString key = QString::fromStdString(user.userId);
        // Skipped users take no row, so the number comes from the picker itself: with A, a skipped
        // user and B, A gets row 1 and B row 2. Row 0 never enters the map.
        const int row = m_comboBoxName->count();
        // The visible name may be cut to fit, so the full user id is stored as the row's data and
        // used for every lookup.
        m_comboBoxName->addItem(GetDisplayShortStr(user.name, m_comboBoxName->width() - 42, m_comboBoxName->font()),
                                key);
        m_mapIndexUserID[row] = user.userId;
        if (key == m_strSelectedUserID)
            remembered = row;
    }
    // If the chosen user is no longer listed, the choice falls back to everyone. The signals are
    // still blocked, so the id is stored by hand on the next line.
    m_comboBoxName->setCurrentIndex(remembered >= 0 ? remembered : 0);
    m_strSelectedUserID = m_comboBoxName->currentData(Qt::UserRole).toString();
}

bool ChatWidget::SelectTargetUser(const std::string& userId)
{
    const int row = m_comboBoxName->findData(QString::fromStdString(userId), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An unknown or empty id leaves the current choice as it was.
    if (userId.empty() || row < 0)
        return false;
    m_comboBoxName->setCurrentIndex(row);
    // setCurrentIndex signals only when the row changes, so the id is stored here as well.
    m_strSelectedUserID = m_comboBoxName->itemData(row, Qt::UserRole).toString();
    return true;
}

bool ChatWidget::SelectTargetUser(CVideoCtrl* user)
{
    return SelectTargetUser(panelparticipants::UserIdOf(user));
}

void ChatWidget::on_comboBoxName_currentIndexChanged(QString)
{
    // The text passed in is ignored: names may be shortened or equal, while the row's data holds
    // the id.
    m_strSelectedUserID = m_comboBoxName->currentData(Qt::UserRole).toString();
}

// ---- sending -------------------------------------------------------------------

void ChatWidget::Tip(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

void ChatWidget::on_pushButtonSend_clicked()
{
    GetAndSendMsg();
    m_plainTextEdit->setFocus();
}

void ChatWidget::GetAndSendMsg()
{
    const QString text = m_plainTextEdit->toPlainText();
    const QString targetName = GetDisplayName(m_strSelectedUserID);
    // A target whose name comes back empty is refused with the same tip as an empty text, and the
    // typed text stays in the editor.
    if (text.isEmpty() || targetName.isEmpty()) {
        Tip(tr("发送内容不能为空"));
        return;
    }
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two.
    if (text.size() > kMaxChars) {
        Tip(tr("单条文本不能超过2000个字符"));
        return;
    }
    m_plainTextEdit->clear();
    const int row = m_comboBoxName->currentIndex();
    const bool everyone = row == 0;
    // The display types differ from the record types: here everyone is 1 and private 0, while the
    // record below uses kTypeEveryone = 2 and kTypePrivate = 1. The two must not be mixed. The
    // local bubble appears before the record is sent.
    ShowMessage(tr("我"), targetName, text, everyone ? 1 : 0, 2, true);

    // Row 0 has no entry in the map, so a message to everyone goes out with target "0".
    std::string target = "0";
    const auto it = m_mapIndexUserID.find(row);
    if (it != m_mapIndexUserID.end())
        target = it->second;
    const std::string record = chatrecord::Encode(
        static_cast<int32_t>(QDateTime::currentSecsSinceEpoch()),
        CGlobal::Instance().GetKoAccountHelper().GetMeetingUserId(), target, text,
        everyone ? chatrecord::kTypeEveryone : chatrecord::kTypePrivate);
    CKoRTCHelper::GetInstance().SendMessageW(record.c_str(), target.c_str(), everyone);
}

// ---- receiving -----------------------------------------------------------------

void ChatWidget::SetReceivedMessage(QString& msg, QString& from, QString& to, bool)
{
    const chatrecord::Received record = chatrecord::Decode(msg.toStdString());
    // Logged before the ok test, so a decoded text that is then rejected also reaches the dump.
    if (!record.json.empty())
        CGlobal::Instance().GetKoAccountHelper().DumpJson(record.json, "SetReceivedMessage", false);
    if (!record.ok) {
        qWarning().noquote() << "[CHAT]received record dropped:" << record.error;
        CKoRTCHelper::GetInstance().WriteLog("LPF_RECEIVED_MSG: 消息格式错误！");
        return;
    }
    QString target = GetDisplayName(to);
    int type = 0;
    // The record's type decides, not the delivered target. Any value other than kTypeEveryone,
    // including an absent type read as 0, is shown as private.
    if (record.ForEveryone()) {
        target = tr("所有人");
        type = 1;
    }
    ShowMessage(GetDisplayName(from), target, record.message, type, 1, false);
    // The signal goes out only while the panel is hidden, when the user cannot see the new bubble.
    if (!isVisible())
        emit sigHadRecvMessage();
}

void ChatWidget::SetDiscussAllMessage(const QString& msg, QString& from, QString& to, int type)
{
    // This input is plain Base64 text without the JSON record. The names and the display type are
    // taken as the caller gives them, with no lookup by id.
    const std::string text = QGlobalFunc::Base64Decode(msg.toStdString());
    ShowMessage(from, to, QString::fromStdString(text), type, 1, false);
    if (!isVisible())
        emit sigHadRecvMessage();
}

// ---- the message list ------------------------------------------------------------

void ChatWidget::ShowMessage(const QString& from, const QString& to, const QString& msg, int type, int align,
                             bool self)
{
    if (to.isEmpty())
        return;
    addMessage(from, to, msg, type, align, self);
}

void ChatWidget::addMessage(const QString& from, const QString& to, const QString& msg, int type, int align,
                            bool self)
{
    const bool right = align == 2;
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm"));
    // Each message adds two history entries, this heading and then the text. The heading keeps the
    // full names, while the bubble may show shortened ones.
    if (type == 0)
        m_listHistory << tr("%1私聊%2：").arg(from, to) + QStringLiteral(" ") + time;
    else if (type == 1)
        m_listHistory << from + tr("：") + time;
    else
        m_listHistory << tr("%1对%2说：").arg(from, to) + QStringLiteral(" ") + time;

    // Only the other party's name is cut: the target on a right-hand bubble, the sender on a
    // left-hand one. A name of 12 characters becomes its first 10 and "...".
    const QString shownFrom = right ? from : ShortName(from);
    const QString shownTo = right ? ShortName(to) : to;
    auto* bubble = new ChatMessageWidget(this);
    bubble->SetFromTo(shownFrom, shownTo, type);
    // The text goes in before SetAlign, which places the labels from the width set here, and
    // before GetTextSize, which measures the stored text.
    bubble->setMessage(msg);
    m_listHistory << msg;
    bubble->SetAlign(right ? Qt::AlignRight : Qt::AlignLeft, self);
    bubble->SetPopup(m_bFloat);
    bubble->show();

    auto* row = new QListWidgetItem(m_widgetMsgList);
    // The row has no text of its own, so screen readers get the sender and message from here.
    row->setData(Qt::AccessibleTextRole, shownFrom + tr("：") + msg);
    // The new row was appended after the blank tail, so the old tail is taken out and a fresh one
    // added below the message. takeItem hands over ownership, hence the delete. After
    // RefreshMessages the pointer is null and there is nothing to take out.
    if (m_widgetMsgList->count() > 1 && m_pTailItem) {
        delete m_widgetMsgList->takeItem(m_widgetMsgList->row(m_pTailItem));
        m_pTailItem = nullptr;
    }
    // GetTextSize caps the limit of 305 at its own 284. The row's size hint must match the bubble,
    // or the bubbles would overlap or leave gaps.
    QSize size = bubble->GetTextSize(kBubbleTextLimit);
    size.rheight() += 37;
    bubble->resize(size);
    row->setSizeHint(size);
    m_widgetMsgList->setItemWidget(row, bubble);
    m_pTailItem = new QListWidgetItem(QStringLiteral(" "), m_widgetMsgList);
    m_listMsgWidget.append(bubble);
    m_widgetMsgList->scrollToBottom();
}

void ChatWidget::ReplaceTailRow()
{
    // After RefreshMessages there is no tail row, and this just appends one.
    if (m_widgetMsgList->count() > 1 && m_pTailItem) {
        delete m_widgetMsgList->takeItem(m_widgetMsgList->row(m_pTailItem));
        m_pTailItem = nullptr;
    }
    m_pTailItem = new QListWidgetItem(QStringLiteral(" "), m_widgetMsgList);
}

void ChatWidget::RefreshMessages()
{
    // The bubbles are deleted before the list is cleared, because the list also disposes of its
    // row widgets and m_listMsgWidget would be left pointing at them.
    for (ChatMessageWidget* bubble : m_listMsgWidget) {
        bubble->setParent(nullptr);
        bubble->hide();
        delete bubble;
    }
    m_listMsgWidget.clear();
    m_listHistory.clear();
    m_widgetMsgList->clear();
    // clear() has deleted the tail row too. A stale pointer here would be used by the next
    // addMessage.
    m_pTailItem = nullptr;
}

// ---- saving ----------------------------------------------------------------------

void ChatWidget::on_pushButtonSave_clicked()
{
    SaveMessage();
    // The signal is sent from the event loop after this handler returns, whether or not a file was
    // written.
    QTimer::singleShot(1, this, &ChatWidget::sigSaveChat);
}

void ChatWidget::SaveMessage()
{
    if (m_listHistory.isEmpty()) {
        Tip(QStringLiteral("聊天消息为空"));
        return;
    }
    CGlobal& global = CGlobal::Instance();
    const QString store = global.GetStoreDirectory();
    // The folder is created first so that the storage query has an existing path. An invalid
    // volume counts as 0 MB free, which stops the save when the minimum is above 0.
    QDir().mkpath(store);
    const QStorageInfo storage(store);
    const qint64 freeMb = storage.isValid() ? storage.bytesAvailable() / 1024 / 1024 : 0;
    if (freeMb < global.GetStoreMinFreeSpace()) {
        Tip(tr("存储空间已满，请删除其他文件后再试"));
        return;
    }
    const QString folder = store + QStringLiteral("/chat/");
    QDir().mkpath(folder);
    // The name is exact to the second; two saves within one second share a file, and the later one
    // replaces it.
    const QString path =
        folder + QStringLiteral("%1.txt").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qWarning().noquote() << "Error: Open chat file failed!  " << path;
        return;
    }
    QTextStream out(&file);
    // Without this the stream would use the system's locale encoding, which may not hold Chinese
    // text.
    out.setCodec("UTF-8");
    for (const QString& line : m_listHistory)
        out << line << '\n';
    // The stream buffers its output, so it is flushed while the file is still open.
    out.flush();
    file.close();
    m_strLastSavedFile = path;

    // One toast at a time: a save made while it is up still writes its file but opens no second
    // one. on_toast_close clears the pointer so that the next save can show it again.
    if (!m_pSaveToast) {
        m_pSaveToast = Toast::showTipChart(folder, 0, m_widgetMsgList, 3000);
        if (m_pSaveToast) {
            m_pSaveToast->move(m_pSaveToast->x(), m_pSaveToast->y() + 6);
            m_pSaveToast->setFixedWidth(width());
            connect(m_pSaveToast, &Toast::on_close_event, this, &ChatWidget::on_toast_close);
        }
    }
}

void ChatWidget::on_toast_close()
{
    m_pSaveToast = nullptr;
}

// ---- looks and events ------------------------------------------------------------

void ChatWidget::SetPanelStyle(bool floating)
{
    m_bFloat = floating;
    // Existing bubbles are switched here; later ones pick up m_bFloat in addMessage.
    for (ChatMessageWidget* bubble : m_listMsgWidget)
        bubble->SetPopup(floating);
    if (IsNewSkin())
        m_frameBottom->setStyleSheet(QStringLiteral(
            "#frameBottom{background: #F7F7F7;border-bottom-left-radius:8px;border-bottom-right-radius:8px;}"));
    else if (floating)
        m_frameBottom->setStyleSheet(QStringLiteral(
            "#frameBottom{background: #2F333B;border-bottom-left-radius:8px;border-bottom-right-radius:8px;}"));
    else
        m_frameBottom->setStyleSheet(QStringLiteral(
            "#frameBottom{background: #2F333B;border-bottom-left-radius:0px;border-bottom-right-radius:8px;}"));
}

void ChatWidget::SetAttendeePanel(QWidget* host)
{
    m_comboBoxName->SetPopupTopHint(host);
}

bool ChatWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_plainTextEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ControlModifier) {
                m_plainTextEdit->setPlainText(m_plainTextEdit->toPlainText() + QStringLiteral("\n"));
                m_plainTextEdit->moveCursor(QTextCursor::End);
            } else {
                on_pushButtonSend_clicked();
            }
            // Returning true keeps the key from the editor, which would otherwise add its own line
            // break after the message was sent.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ChatWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // The window background is translucent, so the panel asks the style to draw what the style
    // sheet sets for it.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ChatWidget::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    UpdateLayout();
}

void ChatWidget::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    emit sigShowChatWidget();
    emit sigShowChat(true);
    // Geometry and tail row are settled before scrolling, so the scroll goes to the end of the
    // final layout.
    UpdateLayout();
    ReplaceTailRow();
    m_widgetMsgList->scrollToBottom();
}

void ChatWidget::hideEvent(QHideEvent* event)
{
    emit sigShowChat(false);
    QDialog::hideEvent(event);
}
