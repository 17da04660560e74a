/*
 * Keeps a scrolling side list of caption sentences, found again by key, and passes each sentence
 * on to the screen module. AddSentence rewrites the row a key already has or appends a new one,
 * and caption_block_wgt lays out that row's name, role, avatar and text. The list takes row
 * heights from its items, not from the row widgets, so heights are copied over when AddSentence
 * changes a text and again in showEvent.
 */
#include "captionrightwgt.h"

#include "common/utility.h"
#include "contactwgt.h"

#include <KOScreenMod2/koscreenwin32.h>
#include <komeetingdll/cglobal.h>

#include <QFontMetrics>
#include <QMutexLocker>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr int kLabelWidth = 301;
// Equals the margin-left of #labelName in the style sheet below. Both must change together, or
// names are shortened to the wrong width.
constexpr int kAvatarMargin = 28;
}  // namespace

caption_block_wgt::caption_block_wgt(QWidget* parent) : QWidget(parent)
{
    resize(319, 71);
    setMinimumWidth(303);
    setMaximumWidth(319);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    int left = 0, top = 0, right = 0, bottom = 0;
    layout->getContentsMargins(&left, &top, &right, &bottom);
    layout->setContentsMargins(left, top, right, 3);
    layout->setAlignment(Qt::AlignLeft);

    m_name = new QLabel(this);
    m_name->setObjectName("labelName");
    m_name->setFixedWidth(kLabelWidth);
    m_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name->setMargin(0);
    m_caption = new QLabel(this);
    m_caption->setObjectName("labelCaption");
    m_caption->setFixedWidth(kLabelWidth);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_caption->setWordWrap(true);
    // Names and texts are the speakers' own words: never rich text.
    m_name->setTextFormat(Qt::PlainText);
    m_caption->setTextFormat(Qt::PlainText);
    layout->addWidget(m_name);
    layout->addWidget(m_caption);
    setStyleSheet(QStringLiteral(
        "#labelName{font-family:\"微软雅黑\";font-size:14px;color:#BCBCBC;margin-left:28px;background:transparent;}"
        "#labelCaption{font-family:\"微软雅黑\";font-size:14px;color:#FFFFFF;background:transparent;}"));
}

QString caption_block_wgt::RoleSuffix(bool self, int role)
{
    if (self) {
        if (role == 1)
            return tr("  (主持人,  我)");
        if (role == 2)
            return tr("  (管理员)");
        return tr("  (我)");
    }
    if (role == 1)
        return tr("  (主持人)");
    if (role == 2)
        return tr("  (管理员)");
    return QString();
}

void caption_block_wgt::SetSentence(const CaptionSentence& sentence)
{
    const QString suffix = RoleSuffix(sentence.bSelf, sentence.iRole);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    m_name->setFont(font);
    // The role suffix is measured first and the name is shortened to what is left, so the suffix
    // stays whole. With a 60 px suffix the name gets 301 - 60 - 28 = 213 px.
    const int suffixWidth = QFontMetrics(m_name->font()).horizontalAdvance(suffix);
    const QString name =
        GetDisplayShortStr(sentence.strName, m_name->width() - suffixWidth - kAvatarMargin, m_name->font());
    m_name->setText(name + suffix);
    m_caption->setText(sentence.strText);
    m_caption->adjustSize();

    // The avatar takes name and colour in its constructor, so it is rebuilt for each sentence. It
    // needs show() because a child added to a visible parent stays hidden.
    delete m_avatar;
    m_avatar = new ContactWgt(24, 0, sentence.strName, this, sentence.iHeadColor);
    m_avatar->move(11, 9);
    m_avatar->show();
}

Caption_Right_Wgt::Caption_Right_Wgt(QWidget* parent) : QWidget(parent)
{
    resize(320, 1043);
    setFocusPolicy(Qt::NoFocus);
    m_container = new QWidget(this);
    m_container->setObjectName("Caption_Right_List");
    m_container->setGeometry(0, 0, 320, 1039);
    m_container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* title = new QLabel(QStringLiteral("字幕"), m_container);
    title->setObjectName("labelword");
    title->setGeometry(11, 12, 301, 16);
    m_list = new QListWidget(m_container);
    m_list->setObjectName("listWidget");
    m_list->setGeometry(0, 40, 320, 1003);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{width:6px;background:transparent;}"
        "QScrollBar::handle:vertical{background:#565E6C;border-radius:3px;min-height:20px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"));
    SetThemeStyleSheet(this, QStringLiteral(":/qss/caption_right_wgt.qss"));
}

std::vector<int> Caption_Right_Wgt::Keys() const
{
    std::vector<int> keys;
    for (const auto& entry : m_mapSentenceItems)
        keys.push_back(entry.first);
    return keys;
}

// A key of 0 or more that is still mapped updates its row, so a sentence can change in place. A
// negative key is never looked up and gets a new row each time.
void Caption_Right_Wgt::AddSentence(const CaptionSentence& sentence, int key)
{
    // Must be read before a row is added. The list follows the newest sentence only if its last
    // row is current: with 5 rows, current row 4 follows and row 2 keeps its place. An empty list
    // gives -1 + 1 == 0 and follows.
    const bool follow = m_list->currentRow() + 1 == m_list->count();
    if (follow)
        m_list->scrollToBottom();

    QListWidgetItem* item = nullptr;
    caption_block_wgt* line = nullptr;
    if (key >= 0) {
        const auto it = m_mapSentenceItems.find(key);
        if (it != m_mapSentenceItems.end()) {
            item = it->second;
            line = qobject_cast<caption_block_wgt*>(m_list->itemWidget(item));
        }
    }
    if (!item || !line) {
        line = new caption_block_wgt(this);
        item = new QListWidgetItem(m_list);
        m_mapSentenceItems.emplace(key, item);
        // Caps the map, not the list: the row of a dropped key stays visible, but a later sentence
        // with that key starts a new row.
        if (m_mapSentenceItems.size() > size_t(kMaxKeys))
            m_mapSentenceItems.erase(m_mapSentenceItems.begin());
    }
    line->SetSentence(sentence);
    line->adjustSize();
    item->setSizeHint(line->size());
    m_list->setItemWidget(item, line);

    if (follow) {
        m_list->setCurrentRow(m_list->count() - 1);
        m_list->scrollToBottom();
    }
    m_list->update();

    // The screen module takes UTF-8, as every text crossing into it.
    QByteArray name = sentence.strName.toUtf8();
    QByteArray text = sentence.strText.toUtf8();
    CGlobal& g = CGlobal::Instance();
    // The mutex is held over both the handle test and the call, so code taking the same lock
    // cannot change the handle in between.
    QMutexLocker lock(&g.m_mutexScreenMod);
    if (g.m_hScreenMod)
        KOScreen_AddSentence(g.m_hScreenMod, key, sentence.iHeadColor, name.data(), text.data());
}

void Caption_Right_Wgt::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_container->resize(event->size());
    // 48 is the 40 px title area above the list plus 8 px more: a widget 1043 px high gets a list
    // of 995 px.
    m_list->resize(event->size().width(), event->size().height() - 48);
}

// Gives each item the height its widget needs now, plus extraHeight. Making the last row current
// also turns following back on for the next AddSentence.
void Caption_Right_Wgt::FitRows(int extraHeight)
{
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        if (QWidget* line = m_list->itemWidget(item)) {
            line->adjustSize();
            item->setSizeHint(QSize(line->width(), line->height() + extraHeight));
        }
    }
    m_list->setCurrentRow(m_list->count() - 1);
    m_list->scrollToBottom();
}

void Caption_Right_Wgt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Twice: the first pass lets the lines wrap at their final width.
    FitRows(1);
    FitRows(0);
}
