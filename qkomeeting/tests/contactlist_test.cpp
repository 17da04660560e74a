#include "contactlist.h"
#include "enterprisecontact.h"
#include "mainuicontactlistfrm.h"
#include "namecirclewidget.h"
#include "pinyinfortests.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The hub's contact list for one test, in the hub's order.
class PickerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        QList<EnterpriseContact*>& list = *QGlobalData::Instance()->GetContactList();
        qDeleteAll(list);
        list.clear();
    }
    void SetContacts(const QStringList& names)
    {
        QList<EnterpriseContact*>& list = *QGlobalData::Instance()->GetContactList();
        qDeleteAll(list);
        list.clear();
        int id = 100;
        for (const QString& name : names)
            list.append(new EnterpriseContact(1, id++, name, QString(), QString()));
    }
    // A load, run until its fill ends.
    void Load(ContactList& picker)
    {
        QSignalSpy done(&picker, &ContactList::addLabelFinish);
        picker.setContactList();
        ASSERT_TRUE(SpinUntil([&] { return done.count() > 0; }));
    }
    ScopedPinyin m_pinyin;
};

QWidget* Area(ContactList& picker)
{
    return picker.findChild<QWidget*>(QStringLiteral("frameListScrollArea"));
}

// The rows or headers shown, top to bottom.
template <typename T>
QList<T*> ShownInList(ContactList& picker)
{
    QList<T*> shown;
    for (T* w : Area(picker)->findChildren<T*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            shown.append(w);
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return shown;
}

QList<NameCircleWidget*> ShownRows(ContactList& picker)
{
    return ShownInList<NameCircleWidget>(picker);
}

QStringList ShownNames(ContactList& picker)
{
    QStringList names;
    for (NameCircleWidget* row : ShownRows(picker))
        names << row->getContact()->GetFullName();
    return names;
}

QList<QLabel*> ShownHeaders(ContactList& picker)
{
    return ShownInList<QLabel>(picker);
}

QStringList IndexButtons(ContactList& picker)
{
    QList<QPushButton*> buttons;
    for (QPushButton* b : picker.findChild<QWidget*>(QStringLiteral("frameAlphabetAZ"))->findChildren<QPushButton*>())
        if (!b->isHidden())
            buttons.append(b);
    std::sort(buttons.begin(), buttons.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    QStringList texts;
    for (QPushButton* b : buttons)
        texts << b->text();
    return texts;
}

NameCircleWidget* RowNamed(ContactList& picker, const QString& name)
{
    for (NameCircleWidget* row : ShownRows(picker))
        if (row->getContact()->GetFullName() == name)
            return row;
    return nullptr;
}

void Toggle(NameCircleWidget* row)
{
    ASSERT_NE(row, nullptr);
    row->findChild<QToolButton*>(QStringLiteral("toolButtonCheckbox"))->click();
}

void Search(ContactList& picker, const QString& text)
{
    picker.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(text);
}

void Wheel(QWidget* target, int delta)
{
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

} // namespace

TEST_F(PickerTest, GroupsUnderLettersWithHashLast)
{
    // The hub's descending order; one contact twice under the same id.
    SetContacts({QStringLiteral("_under"), QStringLiteral("007 Team"), QStringLiteral("Zed"), QStringLiteral("Carl"),
                 QStringLiteral("Bert"), QStringLiteral("Anna"), QStringLiteral("Amy")});
    QList<EnterpriseContact*>& hub = *QGlobalData::Instance()->GetContactList();
    hub.append(new EnterpriseContact(*hub[2]));
    ContactList picker;
    Load(picker);

    EXPECT_EQ(ShownNames(picker), (QStringList{QStringLiteral("Anna"), QStringLiteral("Amy"), QStringLiteral("Bert"),
                                               QStringLiteral("Carl"), QStringLiteral("Zed"),
                                               QStringLiteral("_under"), QStringLiteral("007 Team")}));
    QStringList headers;
    for (QLabel* h : ShownHeaders(picker))
        headers << h->text();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("Z"),
                                    QStringLiteral("#")}));
    EXPECT_EQ(IndexButtons(picker), headers); // "_" is listed under "#"

    // Header, then its rows, 5 px apart from y 5.
    const QList<QLabel*> h = ShownHeaders(picker);
    const QList<NameCircleWidget*> rows = ShownRows(picker);
    EXPECT_EQ(h[0]->pos(), QPoint(20, 5));
    EXPECT_EQ(rows[0]->pos(), QPoint(20, 26));
    EXPECT_EQ(rows[1]->pos(), QPoint(20, 73));
    EXPECT_EQ(h[1]->pos(), QPoint(20, 120));
    EXPECT_EQ(Area(picker)->height(), 5 + 5 * 21 + 7 * 47);
    EXPECT_EQ(h[0]->textFormat(), Qt::PlainText);
}

TEST_F(PickerTest, SearchByNameOrSortKey)
{
    SetContacts({QStringLiteral("张三"), QStringLiteral("Zhu Li"), QStringLiteral("3zhu"), QStringLiteral("Anna"),
                 QStringLiteral("<b>x</b>")});
    ContactList picker;
    Load(picker);
    QLabel* noResult = picker.findChild<QLabel*>(QStringLiteral("no_search_result"));
    QWidget* bar = picker.findChild<QWidget*>(QStringLiteral("frameAlphabetAZ"));
    struct Case {
        QString text;
        QStringList shown; // in the order shown
    };
    const Case cases[] = {
        {QStringLiteral("zh"), {QStringLiteral("张三"), QStringLiteral("Zhu Li"), QStringLiteral("3zhu")}},
        {QStringLiteral("ZH"), {QStringLiteral("张三"), QStringLiteral("Zhu Li")}}, // 3zhu only by its name
        {QStringLiteral("Zhu"), {QStringLiteral("Zhu Li")}},
        {QStringLiteral("hul"), {QStringLiteral("Zhu Li")}}, // the key without blanks
        {QStringLiteral("三"), {QStringLiteral("张三")}},
        {QStringLiteral("<b>"), {QStringLiteral("<b>x</b>")}},
        {QStringLiteral(" "), {}},
        {QStringLiteral("qq"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QSignalSpy changed(&picker, &ContactList::textChanged);
        Search(picker, c.text);
        EXPECT_EQ(ShownNames(picker), c.shown);
        EXPECT_EQ(noResult->isVisibleTo(&picker), c.shown.isEmpty());
        EXPECT_FALSE(bar->isVisibleTo(&picker));
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.first().first().toString(), c.text);
    }
    Search(picker, QString());
    EXPECT_EQ(ShownNames(picker).size(), 5); // "<b>x</b>" too, under "#"
    EXPECT_FALSE(noResult->isVisibleTo(&picker));
    EXPECT_TRUE(bar->isVisibleTo(&picker));
    QLabel* tagName = RowNamed(picker, QStringLiteral("<b>x</b>"))->findChild<QLabel*>(QStringLiteral("labelName"));
    EXPECT_EQ(tagName->textFormat(), Qt::PlainText);
    EXPECT_EQ(tagName->text(), QStringLiteral("<b>x</b>"));
}

TEST_F(PickerTest, SelectionShowsChipsFivePerRow)
{
    SetContacts({QStringLiteral("Fay"), QStringLiteral("Eve"), QStringLiteral("Dan"), QStringLiteral("Cid"),
                 QStringLiteral("Bob"), QStringLiteral("Ann")});
    ContactList picker;
    Load(picker);
    const QStringList order{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cid"),
                            QStringLiteral("Dan"), QStringLiteral("Eve"), QStringLiteral("Fay")};
    for (const QString& name : order)
        Toggle(RowNamed(picker, name));
    QLabel* counter = picker.findChild<QLabel*>(QStringLiteral("labelSelectedNum"));
    EXPECT_EQ(counter->text(), QStringLiteral("已选择（6人）"));
    QWidget* pane = picker.findChild<QWidget*>(QStringLiteral("frameSelectedContact"));
    EXPECT_EQ(pane->height(), 160);
    auto chipOf = [&](const QString& name) -> NameCircleWidget* {
        for (NameCircleWidget* chip : pane->findChildren<NameCircleWidget*>())
            if (chip->getContact()->GetFullName() == name && !chip->isHidden())
                return chip;
        return nullptr;
    };
    for (int k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(k);
        NameCircleWidget* chip = chipOf(order[k]);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->pos(), QPoint((k % 5) * 75, (k / 5) * 80));
        EXPECT_EQ(chip->mode(), 1);
    }
    // Each contact has its colour, the same in its row and its chip.
    QSet<int> colours;
    for (const QString& name : order) {
        colours.insert(RowNamed(picker, name)->headColor());
        EXPECT_EQ(chipOf(name)->headColor(), RowNamed(picker, name)->headColor()) << name.toStdString();
    }
    EXPECT_EQ(colours.size(), 4);

    Toggle(RowNamed(picker, QStringLiteral("Ann")));
    EXPECT_EQ(counter->text(), QStringLiteral("已选择（5人）"));
    EXPECT_EQ(chipOf(QStringLiteral("Ann")), nullptr);
    for (int k = 1; k < order.size(); ++k)
        EXPECT_EQ(chipOf(order[k])->pos(), QPoint(((k - 1) % 5) * 75, 0)) << k;
    EXPECT_EQ(pane->height(), 80);

    // A search keeps the selection and the rows show it.
    Search(picker, QStringLiteral("Bo"));
    ASSERT_EQ(ShownRows(picker).size(), 1);
    EXPECT_EQ(ShownRows(picker)[0]->checkState(), Qt::Checked);
    EXPECT_EQ(picker.selectedContacts().size(), 5);
}

TEST_F(PickerTest, OkAndCancelReport)
{
    SetContacts({QStringLiteral("Bob"), QStringLiteral("Ann")});
    ContactList picker;
    Load(picker);
    Toggle(RowNamed(picker, QStringLiteral("Bob")));
    QSignalSpy ok(&picker, &ContactList::contactSelectFinished);
    QSignalSpy cancel(&picker, &ContactList::contactSelectCancel);
    picker.findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
    picker.findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->click();
    ASSERT_EQ(ok.count(), 1);
    EXPECT_EQ(cancel.count(), 1);
    auto* list = ok.first().first().value<QList<EnterpriseContact*>*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->at(0)->GetFullName(), QStringLiteral("Bob"));
    EXPECT_FALSE(QGlobalData::Instance()->GetContactList()->contains(list->at(0))); // the picker's own copy
    EXPECT_EQ(picker.selectedContacts().size(), 1); // neither button clears the selection
}

TEST_F(PickerTest, WheelScrollsWithinTheList)
{
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names << QStringLiteral("Name%1").arg(QChar('Z' - i));
    SetContacts(names);
    ContactList picker;
    Load(picker);
    QWidget* area = Area(picker);
    QWidget* frame = picker.findChild<QWidget*>(QStringLiteral("frameList"));
    ASSERT_GT(area->height(), frame->height());
    Wheel(area, -120);
    EXPECT_EQ(area->y(), -15);
    Wheel(area, 360);
    EXPECT_EQ(area->y(), 0);
    for (int i = 0; i < 200; ++i)
        Wheel(area, -120);
    EXPECT_EQ(area->y(), frame->height() - area->height());

    // A short list never moves.
    SetContacts({QStringLiteral("Ann")});
    Load(picker);
    Wheel(area, -120);
    EXPECT_EQ(area->y(), 0);
}

TEST_F(PickerTest, IndexButtonPutsItsHeaderNearTheTop)
{
    QStringList names;
    for (char c = 'Z'; c >= 'A'; --c)
        names << QStringLiteral("%1ndy").arg(QChar(c));
    SetContacts(names);
    ContactList picker;
    Load(picker);
    QPushButton* k = nullptr;
    QPushButton* a = nullptr;
    for (QPushButton* b : picker.findChild<QWidget*>(QStringLiteral("frameAlphabetAZ"))->findChildren<QPushButton*>()) {
        if (!b->isHidden() && b->text() == QLatin1String("K"))
            k = b;
        if (!b->isHidden() && b->text() == QLatin1String("A"))
            a = b;
    }
    ASSERT_NE(k, nullptr);
    ASSERT_NE(a, nullptr);
    Search(picker, QStringLiteral("Kn"));
    k->click();
    EXPECT_EQ(ShownNames(picker).size(), 26); // the search is emptied first
    QLabel* header = nullptr;
    for (QLabel* h : ShownHeaders(picker))
        if (h->text() == QLatin1String("K"))
            header = h;
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->y() + Area(picker)->y(), 15);
    a->click();
    EXPECT_EQ(Area(picker)->y(), 0);
}

TEST_F(PickerTest, SecondLoadDuringAFillListsEachContactOnce)
{
    QStringList names;
    for (int i = 0; i < 30; ++i)
        names << QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
    SetContacts(names);
    ContactList picker;
    ContactList other; // a fill of another picker does not disturb this one
    QSignalSpy added(&picker, &ContactList::sigAddOneLabel);
    QSignalSpy done(&picker, &ContactList::addLabelFinish);
    other.setContactList();
    picker.setContactList();
    ASSERT_TRUE(SpinUntil([&] { return added.count() >= 10; }));
    picker.setContactList();
    ASSERT_TRUE(SpinUntil([&] { return done.count() > 0; }));
    QStringList shown = ShownNames(picker);
    shown.sort();
    EXPECT_EQ(shown, names);
    EXPECT_EQ(done.count(), 1);
    ASSERT_TRUE(SpinUntil([&] { return ShownNames(other).size() == 30; }));
}

TEST_F(PickerTest, SearchDuringAFillListsItsMatchesOnly)
{
    QStringList names;
    for (char c = 'Z'; c >= 'A'; --c)
        names << QStringLiteral("%1ndy").arg(QChar(c));
    SetContacts(names);
    ContactList picker;
    QSignalSpy added(&picker, &ContactList::sigAddOneLabel);
    QSignalSpy done(&picker, &ContactList::addLabelFinish);
    picker.setContactList();
    ASSERT_TRUE(SpinUntil([&] { return added.count() >= 3; }));
    Search(picker, QStringLiteral("Kn"));
    SpinUntil([] { return false; }, 300); // a fill that went on would add rows now
    EXPECT_EQ(ShownNames(picker), QStringList{QStringLiteral("Kndy")});
    EXPECT_EQ(done.count(), 0);
    Search(picker, QString());
    EXPECT_EQ(ShownNames(picker).size(), 26);
    EXPECT_EQ(IndexButtons(picker).size(), 26); // the bar offers every letter
}

TEST_F(PickerTest, EmptyListStartsNoFill)
{
    SetContacts({});
    ContactList picker;
    QSignalSpy added(&picker, &ContactList::sigAddOneLabel);
    QSignalSpy done(&picker, &ContactList::addLabelFinish);
    picker.setContactList();
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(ShownNames(picker).isEmpty());
}

TEST_F(PickerTest, AddressBookPassesTheAnswerOn)
{
    SetContacts({QStringLiteral("Bob"), QStringLiteral("Ann")});
    MainUIContactListFrm frame;
    EXPECT_EQ(frame.size(), QSize(720, 500));
    QSignalSpy done(frame.contactList(), &ContactList::addLabelFinish);
    frame.RefreshContactList();
    ASSERT_TRUE(SpinUntil([&] { return done.count() > 0; }));
    Toggle(RowNamed(*frame.contactList(), QStringLiteral("Ann")));
    QSignalSpy ok(&frame, &MainUIContactListFrm::contactSelectFinished);
    QSignalSpy cancel(&frame, &MainUIContactListFrm::contactSelectCancel);
    frame.contactList()->findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
    ASSERT_EQ(ok.count(), 1);
    EXPECT_EQ(ok.first().first().value<QList<EnterpriseContact*>*>()->at(0)->GetFullName(), QStringLiteral("Ann"));
    frame.contactList()->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->click();
    frame.findChild<QPushButton*>(QStringLiteral("ContactPushButtonClose"))->click();
    frame.onClickMacBtn(1, nullptr);
    frame.onClickMacBtn(0, nullptr);
    EXPECT_EQ(cancel.count(), 3);
    EXPECT_EQ(ok.count(), 1);
    EXPECT_FALSE(frame.findChild<QPushButton*>(QStringLiteral("ContactPushButtonClose"))->icon().isNull());
}

TEST_F(PickerTest, AddressBookDragsAndRestores)
{
    MainUIContactListFrm frame;
    frame.move(100, 100);
    frame.show();
    QTest::mousePress(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    QMouseEvent move(QEvent::MouseMove, QPointF(340, 50), frame.mapToGlobal(QPoint(340, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &move);
    EXPECT_EQ(frame.pos(), QPoint(140, 120));
    QMouseEvent hover(QEvent::MouseMove, QPointF(10, 10), frame.mapToGlobal(QPoint(10, 10)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &hover);
    EXPECT_EQ(frame.pos(), QPoint(140, 120)); // no button held: no move
    frame.showMaximized();
    QTest::mousePress(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    EXPECT_FALSE(frame.isMaximized());
}
