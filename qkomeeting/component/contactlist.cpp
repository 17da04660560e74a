/*
 * Builds one check row per contact, files the rows under letter headers and shows the ticked
 * contacts as chips. setContactList starts a timed fill that adds rows through slotAddOneLabel and
 * ends in onAddLabelFinish; a search rebuilds its rows at once in on_lineEdit_textChanged. Both
 * empty the list with clearList and finish in refreshUI, which gives the rows their final places.
 * Rows, chips and contacts are matched by customer id, not by pointer. The selection holds its own
 * copies, so clearing or searching the list leaves it alone.
 */
#include "contactlist.h"

#include "commonresources.h"
#include "common/utility.h"
#include "enterprisecontact.h"
#include "namecirclewidget.h"
#include "qglobaldata.h"
#include "ui_contactlist.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Group order of the list and the index bar; "^" (shown as "#") is last.
const QString kLetterOrder = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ^");
constexpr int kFirstFillDelayMs = 100;
constexpr int kFillStepMs = 5;
constexpr int kGap = 5;           // px between headers and rows
constexpr int kChipColumns = 5;
constexpr int kChipPitchX = 75;   // px
constexpr int kChipPitchY = 80;   // px
// With all 27 groups present the index bar is 27 * 12 = 324 px high.
constexpr int kIndexButtonPitch = 12; // px

QString ShownLetter(const QString& letter)
{
    return letter == QLatin1String("^") ? QStringLiteral("#") : letter;
}

// The group a contact is listed under: its index letter when that is one
// of A to Z, else "#" ("^"), so that no contact is left out of the list.
QString GroupLetter(const EnterpriseContact* contact)
{
    const QString letter = contact->GetIndexLetter();
    // Takes a single upper-case letter only: "a", "AB" and an empty string all go to the last
    // group.
    if (letter.size() == 1 && letter.at(0) >= QLatin1Char('A') && letter.at(0) <= QLatin1Char('Z'))
        return letter;
    // "^" also sorts after "Z" as a QMap key, which the comparison in alphabetClicked relies on.
    return QStringLiteral("^");
}

// Gives the hub's own list, not a copy, so each call sees its present contents. The hub must
// already have a list, as the pointer is dereferenced here.
QList<EnterpriseContact*>& HubContacts()
{
    return *QGlobalData::Instance()->GetContactList();
}

} // namespace

ContactList::ContactList(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ContactList)
{
    InitCommonResources();
    // Lets a queued connection carry the list pointer of contactSelectFinished; a direct
    // connection does not need it.
    qRegisterMetaType<QList<EnterpriseContact*>*>("QList<EnterpriseContact*>*");
    ui->setupUi(this);
    ui->lineEdit->resize(266, ui->lineEdit->height());
    // Stays hidden as a pattern: slotAddOneLabel copies its size and style sheet to every group
    // header.
    ui->labelSingleLetter->hide();
    ui->nameCircle->hide();
    // Also a hidden pattern: buildAlphabetBar copies this style and the button's size to the index
    // buttons.
    ui->pushButtonA->setStyleSheet(
        QStringLiteral("QPushButton{font-size: 10px; color: #808080; margin-bottom: 5px; }"));
    ui->pushButtonA->hide();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/contactlist.qss"));

    m_pSelectedScroll = new QScrollArea(ui->frameSelectedContactContainer);
    m_pSelectedScroll->setGeometry(0, 0, 385, 330);
    m_pSelectedScroll->setWidget(ui->frameSelectedContact);
    // Five chips need 4 * 75 + 50 = 350 px, so a full row fits into the 367 px.
    ui->frameSelectedContact->setGeometry(0, 0, 367, 327);

    m_pNoSearchResult = new QLabel(ui->frameList);
    m_pNoSearchResult->setObjectName(QStringLiteral("no_search_result"));
    m_pNoSearchResult->setGeometry(40, 140, 230, 30);
    m_pNoSearchResult->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    m_pNoSearchResult->setFont(font);
    m_pNoSearchResult->setText(QStringLiteral("没有搜索结果"));
    m_pNoSearchResult->hide();

    ui->frameListScrollArea->installEventFilter(this);

    // Sender and receiver live in the same thread, so these connections are direct: a row is
    // complete when the emit returns.
    connect(this, &ContactList::sigAddOneLabel, this, &ContactList::slotAddOneLabel);
    connect(this, &ContactList::addLabelFinish, this, &ContactList::onAddLabelFinish);
}

// Frees only what has no Qt parent. m_lsSearchContact is left out because its entries belong
// either to the hub or to m_lsSearchCopies; rows, headers and chips go with their parent widgets.
ContactList::~ContactList()
{
    qDeleteAll(m_lsSearchCopies);
    qDeleteAll(m_lsSelectedContact);
    delete ui;
}

// Empties the rows, headers and search copies and sets the running position back to the top. The
// selection, the search text, the index bar and the fill counters stay as they are.
void ContactList::clearList()
{
    m_lsSearchContact.clear();
    qDeleteAll(m_lsSearchCopies);
    m_lsSearchCopies.clear();
    qDeleteAll(m_mapFullnameCheckWidget);
    m_mapFullnameCheckWidget.clear();
    qDeleteAll(m_mapAlphabetLabel);
    m_mapAlphabetLabel.clear();
    m_qstrCurrentLetter.clear();
    m_mapAlphabetPos.clear();
    m_iRunningPos = 0;
}

// Registers the ids and schedules the fill; the rows themselves come later. With an empty hub list
// it stops after clearing, so no fill starts and addLabelFinish is not emitted.
void ContactList::setContactList()
{
    clearList();
    // A fill still running belongs to the load before: it stops at its next step.
    ++m_iFillGeneration;
    m_iFillIndex = 0;
    const QList<EnterpriseContact*>& contacts = HubContacts();
    if (contacts.isEmpty()) {
        qDebug() << "[APP]0 == pListEnterpriseContact->count()";
        return;
    }
    for (EnterpriseContact* contact : contacts) {
        if (m_mapFullnameCheckWidget.contains(contact->GetCustomerID()))
            continue;
        // The null placeholder marks the id as taken, so a later contact with the same id is
        // skipped, while slotAddOneLabel still sees that the row has to be built.
        m_mapFullnameCheckWidget.insert(contact->GetCustomerID(), nullptr);
        m_lsSearchContact.append(contact);
    }
    qDebug() << "[APP]setContactList m_mapFullnameCheckWidget size:" << m_mapFullnameCheckWidget.size()
             << ",m_lsSearchContact size:" << m_lsSearchContact.size();
    m_bFilling = true;
    const int generation = m_iFillGeneration;
    // The step remembers its load: if it was scheduled under generation 1 and a new load has made
    // that 2, it returns without adding a row or scheduling another step.
    QTimer::singleShot(kFirstFillDelayMs, this, [this, generation] {
        if (generation == m_iFillGeneration)
            onTimerAddContactLabel();
    });
}

// One step of the fill: adds the contact at m_iFillIndex and schedules the next step. The index is
// checked against the hub list's present size each time, and a duplicate uses up a step without
// giving a row.
void ContactList::onTimerAddContactLabel()
{
    const QList<EnterpriseContact*>& contacts = HubContacts();
    if (m_iFillIndex < contacts.size()) {
        emit sigAddOneLabel(contacts.at(m_iFillIndex));
        ++m_iFillIndex;
        const int generation = m_iFillGeneration;
        QTimer::singleShot(kFillStepMs, this, [this, generation] {
            if (generation == m_iFillGeneration)
                onTimerAddContactLabel();
        });
        return;
    }
    // Cleared before the signal, so that whatever runs on addLabelFinish finds the fill ended.
    m_bFilling = false;
    emit addLabelFinish();
    m_iFillIndex = 0;
}

// Builds the row of one contact, and a header when the letter changes, at the running position.
// Each row moves that position on by 42 + 5 = 47 px; refreshUI later replaces these places with
// the sorted ones.
void ContactList::slotAddOneLabel(EnterpriseContact* pEC)
{
    // value() is null for an unknown id as well as for a placeholder, so both get a row; an id
    // that has its row already stops here.
    if (!pEC || m_mapFullnameCheckWidget.value(pEC->GetCustomerID()))
        return;
    const QString letter = GroupLetter(pEC);
    // Compares with the previous row only: contacts under A, B, A make three headers, the first of
    // which is deleted below. refreshUI then puts both A rows under the remaining one.
    if (letter != m_qstrCurrentLetter) {
        auto* header = new QLabel(ShownLetter(letter), ui->frameListScrollArea);
        header->setTextFormat(Qt::PlainText);
        header->resize(ui->labelSingleLetter->size());
        header->setStyleSheet(ui->labelSingleLetter->styleSheet());
        header->move(20, m_iRunningPos);
        // A child added to a parent that is already on screen stays hidden until it is shown
        // itself.
        header->show();
        m_mapAlphabetPos.insert(letter, m_iRunningPos);
        qDebug() << "[APP]onAddOneLabel alphabet:" << letter << ",iLabelYPos:" << m_iRunningPos;
        m_iRunningPos += header->height() + kGap;
        m_qstrCurrentLetter = letter;
        // A letter met again after another one gets a new header: the old one goes.
        delete m_mapAlphabetLabel.value(letter);
        m_mapAlphabetLabel.insert(letter, header);
    }
    auto* row = new NameCircleWidget();
    row->setParent(ui->frameListScrollArea);
    row->setContact(EnterpriseContact(pEC));
    row->resize(300, 42);
    row->move(0, m_iRunningPos);
    m_iRunningPos += row->height() + kGap;
    // The hub keys colours on the last argument: the customer id goes there.
    const int id = pEC->GetCustomerID();
    row->setHeadColor(QGlobalData::Instance()->GetHeadColorIndex(id, std::string(), id));
    row->setMode(0);
    // Must come before the connect below: otherwise ticking the row of a contact selected earlier
    // could reach my_contactlist_selectChange and add that contact a second time.
    row->setCheckState(isSelected(pEC->GetCustomerID()) ? Qt::Checked : Qt::Unchecked);
    row->updateLayout();
    row->show();
    m_mapFullnameCheckWidget.insert(pEC->GetCustomerID(), row);
    connect(row, &NameCircleWidget::stateChanged, this, &ContactList::my_contactlist_selectChange);
}

// Sets the list up once its rows exist, both after a complete fill and after a search that cut one
// short. refreshUI has the last word on the height of the list area.
void ContactList::onAddLabelFinish()
{
    ui->frameList->resize(327, 405);
    ui->frameList->move(20, 0);
    ui->frameListScrollArea->move(0, 0);
    ui->frameListScrollArea->resize(ui->frameList->width(), m_iRunningPos);
    ui->frameListScrollArea->installEventFilter(this);
    refreshUI(true);
    // A search that cut the fill short lists only its matches; the bar
    // still offers every letter of the whole list.
    buildAlphabetBar(m_qstrSearchText.isEmpty() ? m_lsSearchContact : HubContacts());
    ui->frameAlphabetAZ->raise();
}

// Keeps the incoming order within each letter. A letter without contacts has no key, so callers
// read it with value() and get an empty list. The pointers are borrowed.
QMap<QString, QList<EnterpriseContact*>> ContactList::groupByLetter(const QList<EnterpriseContact*>& contacts)
{
    QMap<QString, QList<EnterpriseContact*>> groups;
    for (EnterpriseContact* contact : contacts)
        groups[GroupLetter(contact)].append(contact);
    return groups;
}

// Hides every header and row, then shows and stacks only those of m_lsSearchContact, letter by
// letter in kLetterOrder. It creates no widgets, so the rows have to be built before.
void ContactList::refreshUI(bool resizeList)
{
    const QMap<QString, QList<EnterpriseContact*>> groups = groupByLetter(m_lsSearchContact);
    for (QLabel* header : qAsConst(m_mapAlphabetLabel))
        header->hide();
    for (NameCircleWidget* row : qAsConst(m_mapFullnameCheckWidget)) {
        if (row)
            row->hide();
    }
    // With headers 20 px high and two contacts under A, the A header stands at 5, its rows at 30
    // and 77 and the next header at 124, whose stored jump position is 119.
    int p = kGap;
    for (const QChar c : kLetterOrder) {
        const QString letter(c);
        QLabel* header = m_mapAlphabetLabel.value(letter);
        if (groups.value(letter).isEmpty() || !header)
            continue;
        header->move(20, p);
        header->show();
        // The jump of the index bar goes to where the header stands now
        // (contacts may arrive in any order).
        m_mapAlphabetPos.insert(letter, p - kGap);
        p += header->height() + kGap;
        for (EnterpriseContact* contact : groups.value(letter)) {
            NameCircleWidget* row = m_mapFullnameCheckWidget.value(contact->GetCustomerID());
            if (!row || row->isVisible())
                continue;
            row->move(20, p);
            row->show();
            qDebug() << "[APP]refreshUI userName:" << contact->GetFullName() << ",ncPos:" << row->pos();
            p += row->height() + kGap;
        }
    }
    // Needs a search text, so a contact list that is simply empty does not show the message.
    m_pNoSearchResult->setVisible(!m_qstrSearchText.isEmpty() && m_lsSearchContact.isEmpty());
    if (resizeList) {
        ui->frameListScrollArea->move(0, 0);
        ui->frameListScrollArea->resize(ui->frameList->width(), p);
    }
}

void ContactList::buildAlphabetBar(const QList<EnterpriseContact*>& contacts)
{
    const QMap<QString, QList<EnterpriseContact*>> groups = groupByLetter(contacts);
    qDeleteAll(m_lsAlphabetButtons);
    m_lsAlphabetButtons.clear();
    ui->pushButtonA->hide();
    for (const QChar c : kLetterOrder) {
        const QString letter(c);
        if (groups.value(letter).isEmpty())
            continue;
        auto* button = new QPushButton(ShownLetter(letter), ui->frameAlphabetAZ);
        button->resize(ui->pushButtonA->size());
        button->setStyleSheet(ui->pushButtonA->styleSheet());
        // Counts the buttons made so far, not the letters, so absent letters leave no gap: A, C
        // and # stand at 0, 12 and 24 in a bar 36 px high.
        button->move(0, kIndexButtonPitch * m_lsAlphabetButtons.size());
        button->show();
        connect(button, &QPushButton::clicked, this, &ContactList::alphabetClicked);
        m_lsAlphabetButtons.append(button);
    }
    ui->frameAlphabetAZ->resize(20, kIndexButtonPitch * m_lsAlphabetButtons.size());
    ui->frameAlphabetAZ->move(ui->frameList->width() - ui->frameAlphabetAZ->width(), 60);
}

// Drops any search first, because the jump needs the positions of the whole list, which the
// rebuild stores anew in m_mapAlphabetPos.
void ContactList::alphabetClicked()
{
    qDebug() << "[APP]alphabetClicked";
    auto* button = qobject_cast<QPushButton*>(sender());
    {
        // Without the block, clear() would run on_lineEdit_textChanged through its by-name
        // connection, and the call below would rebuild the list again. That call is explicit
        // because clearing an empty field sends no signal.
        const QSignalBlocker block(ui->lineEdit);
        ui->lineEdit->clear();
    }
    on_lineEdit_textChanged(QString());
    if (!button)
        return;
    QString clicked = button->text();
    if (clicked == QLatin1String("#"))
        clicked = QStringLiteral("^");
    // Keys come in ascending order, so this finds the last header at or before the clicked letter:
    // with A at 0 and D at 119, B gives 0 and D gives 119.
    int lastY = 0;
    for (auto it = m_mapAlphabetPos.constBegin(); it != m_mapAlphabetPos.constEnd(); ++it) {
        if (it.key() > clicked)
            break;
        lastY = it.value();
    }
    qDebug() << "[APP]alphabetClicked lastY:" << lastY;
    // Leaves a little space above the header: position 119 moves the area to -109, and position 0
    // keeps it at the top.
    ui->frameListScrollArea->move(0, -std::max(0, lastY - 10));
}

// Rebuilds the list for the text within this one call, without the timer. An empty text takes
// every contact, which is how the whole list returns after a search.
void ContactList::on_lineEdit_textChanged(QString text)
{
    qDebug() << "ContactList textChanged " << text;
    m_qstrSearchText = text;
    ui->frameAlphabetAZ->setVisible(text.isEmpty());
    clearList();
    // A fill still running would add rows the search did not choose: it
    // ends here, and the list is set up as at the end of a fill.
    const bool fillCut = m_bFilling;
    if (fillCut) {
        // The pending timer step still holds the old number and therefore does nothing when it
        // fires.
        ++m_iFillGeneration;
        m_bFilling = false;
        m_iFillIndex = 0;
    }
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    const QString upper = text.toUpper();
    for (EnterpriseContact* contact : HubContacts()) {
        qDebug() << contact->GetFullName() << ", " << contact->GetSortKey();
        bool take = text.isEmpty();
        // A single space matches nobody. Other text is sought as typed in the full name and
        // upper-cased in the sort key without its blanks, so "lim" finds the key "LI MING", but
        // "li m" does not.
        if (!take && text != QLatin1String(" ")) {
            take = contact->GetFullName().contains(text, Qt::CaseSensitive) ||
                   contact->GetSortKey().remove(blanks).contains(upper, Qt::CaseSensitive);
        }
        if (!take)
            continue;
        // m_lsSearchCopies owns the copy until the next clearList; m_lsSearchContact only refers
        // to it.
        auto* copy = new EnterpriseContact(contact);
        m_lsSearchCopies.append(copy);
        m_lsSearchContact.append(copy);
        slotAddOneLabel(copy);
    }
    emit textChanged(text);
    ui->frameListScrollArea->move(0, 0);
    if (fillCut) {
        onAddLabelFinish();
        return;
    }
    refreshUI(true);
}

// Runs the search again even if the text is unchanged, so it picks up contacts the hub has gained
// since.
void ContactList::on_lineEdit_returnPressed()
{
    qDebug() << "ContactList return pressed";
    on_lineEdit_textChanged(ui->lineEdit->text());
}

bool ContactList::isSelected(int customerId) const
{
    for (const EnterpriseContact* contact : m_lsSelectedContact) {
        if (contact->GetCustomerID() == customerId)
            return true;
    }
    return false;
}

// Finds the row through sender(), so it works only as a slot of a row's signal; a direct call
// returns at once. Any state other than Checked removes the contact.
void ContactList::my_contactlist_selectChange()
{
    auto* row = qobject_cast<NameCircleWidget*>(sender());
    if (!row)
        return;
    qDebug() << "ContactList: " << row->getContact()->GetFullName();
    const EnterpriseContact contact(row->getContact());
    if (row->checkState() == Qt::Checked)
        addSelectedContact(contact);
    else
        removeSelectedContact(contact.GetCustomerID());
    updateSelectedPanel();
}

// Expects an id that is not selected yet: the list is not searched for it, while the map holds one
// chip per id. The chip stays hidden until updateSelectedPanel places it.
void ContactList::addSelectedContact(const EnterpriseContact& contact)
{
    m_lsSelectedContact.append(new EnterpriseContact(contact));
    auto* chip = new NameCircleWidget();
    chip->setParent(ui->frameSelectedContact);
    chip->setContact(EnterpriseContact(contact));
    chip->setMode(1);
    chip->hide();
    delete m_mapSelectedWidget.value(contact.GetCustomerID());
    m_mapSelectedWidget.insert(contact.GetCustomerID(), chip);
}

// An id that is not selected changes nothing: the loop finds no match, and deleting the null from
// take() has no effect.
void ContactList::removeSelectedContact(int customerId)
{
    for (int i = 0; i < m_lsSelectedContact.size(); ++i) {
        if (m_lsSelectedContact[i]->GetCustomerID() == customerId) {
            delete m_lsSelectedContact.takeAt(i);
            break;
        }
    }
    delete m_mapSelectedWidget.take(customerId);
}

// Lays all chips out again in the order of selection, so those behind a removed one move up.
void ContactList::updateSelectedPanel()
{
    ui->labelSelectedNum->setText(QStringLiteral("已选择（%1人）").arg(m_lsSelectedContact.size()));
    for (int k = 0; k < m_lsSelectedContact.size(); ++k) {
        const int id = m_lsSelectedContact[k]->GetCustomerID();
        NameCircleWidget* chip = m_mapSelectedWidget.value(id);
        if (!chip)
            continue;
        chip->setHeadColor(QGlobalData::Instance()->GetHeadColorIndex(id, std::string(), id));
        chip->resize(50, 80);
        chip->layoutAsChip(50);
        // The eighth chip, k = 7, lands in column 2 of row 1, at (150, 80).
        chip->move((k % kChipColumns) * kChipPitchX, (k / kChipColumns) * kChipPitchY);
        chip->show();
    }
    // Rounds up: 7 contacts give (7 + 4) / 5 = 2 rows and 160 px, none give 0. The scroll area
    // takes its range from this height.
    const int rows = (m_lsSelectedContact.size() + kChipColumns - 1) / kChipColumns;
    ui->frameSelectedContact->resize(ui->frameSelectedContact->width(), kChipPitchY * rows);
}

// Scrolls by moving the list area inside frameList. A usual wheel notch of 120 moves it 15 px.
// With a frame of 405 px and an area of 1000 px, y stays between -595 and 0; an area that fits is
// held at 0.
void ContactList::scrollByWheel(int delta)
{
    QWidget* area = ui->frameListScrollArea;
    int y = area->y() + delta / 8;
    if (ui->frameList->height() >= area->height())
        y = 0;
    else
        y = std::max(ui->frameList->height() - area->height(), std::min(0, y));
    area->move(area->x(), y);
}

bool ContactList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->frameListScrollArea && event->type() == QEvent::Wheel)
        scrollByWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
    return QWidget::eventFilter(watched, event);
}

// Hands out the live selection, not a copy: the contacts stay owned here, and later ticks change
// the same list.
void ContactList::on_pushButtonOK_clicked()
{
    qDebug() << "[APP]ContactList OK clicked";
    emit contactSelectFinished(&m_lsSelectedContact);
}

// The selection is kept as it stands; cancelling does not restore an earlier one.
void ContactList::on_pushButtonCancel_clicked()
{
    qDebug() << "[APP]ContactList cancel clicked";
    emit contactSelectCancel();
}
