/*
 * Checks the rules that turn a name into a full name, initials, sort key and index letter, first
 * on MyContact and then on EnterpriseContact. The hub test then feeds web API records to the hub
 * and reads back the sorted contact list, where those sort keys decide the order. Both groups
 * share a fixture that holds the pinyin helper for the length of a test. The last two tests stand
 * apart: one passes key events to an event filter, the other compares pixels of a drawn label.
 */
#include "enterprisecontact.h"
#include "keyreceiver.h"
#include "labelforimage.h"
#include "pinyinfortests.h"
#include "qglobaldata.h"

#include <KoMeetingApi/KoMeetingApi.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class PinyinFixture : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this is constructed before the test body
    // and destroyed after it. The expected keys such as ZHANGSAN depend on it.
    ScopedPinyin m_pinyin;
};

// Builds one web API entry by value. Both texts must be non-null because strncpy reads them; pass
// "" for a missing one.
MeetingContact Entry(int32_t entry, int64_t customer, const char* nickname, const char* second)
{
    MeetingContact m{};
    m.entry_id = entry;
    m.customer_id = customer;
    // Copies at most one byte less than the array. The struct was zeroed above, so the last byte
    // stays 0 and a longer text is cut but still terminated.
    std::strncpy(m.nickname, nickname, sizeof(m.nickname) - 1);
    std::strncpy(m.second_text, second, sizeof(m.second_text) - 1);
    return m;
}

} // namespace

using ContactNamingTest = PinyinFixture;

TEST_F(ContactNamingTest, NamingRuleTable)
{
    struct Case {
        QString name;
        QString fullName, initials, sortKey, letter;
    };
    // Each row gives the input, then the full name, initials, sort key and index letter. Outer
    // blanks go, inner ones stay, and case changes only in the key and letter. Initials take the
    // first character of the first two blank-separated parts, so "007 Team" gives "0T", while the
    // Chinese names here appear whole. A name that starts with a digit gets the key "^", which in
    // ASCII follows "Z" but precedes "_".
    const Case cases[] = {
        {QStringLiteral("张三"), QStringLiteral("张三"), QStringLiteral("张三"), QStringLiteral("ZHANGSAN"),
         QStringLiteral("Z")},
        {QStringLiteral("长三"), QStringLiteral("长三"), QStringLiteral("长三"), QStringLiteral("CHANGSAN"),
         QStringLiteral("C")}, // the first reading of several
        {QStringLiteral("  Blue Sky "), QStringLiteral("Blue Sky"), QStringLiteral("BS"), QStringLiteral("BLUE SKY"),
         QStringLiteral("B")},
        {QStringLiteral("blue"), QStringLiteral("blue"), QStringLiteral("b"), QStringLiteral("BLUE"),
         QStringLiteral("B")},
        {QStringLiteral("blue sky"), QStringLiteral("blue sky"), QStringLiteral("bs"), QStringLiteral("BLUE SKY"),
         QStringLiteral("B")},
        {QStringLiteral("007 Team"), QStringLiteral("007 Team"), QStringLiteral("0T"), QStringLiteral("^"),
         QStringLiteral("^")},
        {QStringLiteral("a  b"), QStringLiteral("a  b"), QStringLiteral("a"), QStringLiteral("A  B"),
         QStringLiteral("A")}, // a double blank: the second part is empty
        {QStringLiteral("_alpha"), QStringLiteral("_alpha"), QStringLiteral("_"), QStringLiteral("_ALPHA"),
         QStringLiteral("_")},
        {QStringLiteral("émile"), QStringLiteral("émile"), QStringLiteral("é"), QStringLiteral("ÉMILE"),
         QStringLiteral("É")},
        {QStringLiteral("王五"), QStringLiteral("王五"), QStringLiteral("王五"), QStringLiteral("^"),
         QStringLiteral("^")}, // no pinyin known
        {QStringLiteral("<b>x</b>"), QStringLiteral("<b>x</b>"), QStringLiteral("<"), QStringLiteral("<B>X</B>"),
         QStringLiteral("<")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const MyContact contact(c.name);
        EXPECT_EQ(contact.GetFullName(), c.fullName);
        EXPECT_EQ(contact.GetSurname(), c.initials);
        EXPECT_EQ(contact.GetSortKey(), c.sortKey);
        EXPECT_EQ(contact.GetIndexLetter(), c.letter);
    }
    // A Chinese name over 64 characters has no pinyin.
    const MyContact longName(QString(65, QChar(0x5F20)));
    // The repeated character is the 张 that reads ZHANG in the table above, so it is the length of
    // 65, not an unknown reading, that leads to "^".
    EXPECT_EQ(longName.GetSortKey(), QStringLiteral("^"));
}

TEST_F(ContactNamingTest, EmptyNamesFallBack)
{
    struct Case {
        QString name;
        int id;
        QString fallback;
        QString fullName, initials, sortKey;
    };
    // The trimmed name wins, then the fallback text, then the id in decimal. Three blanks with id
    // 42 and fallback "5678" give "5678"; without a fallback the result is "42". Initials and sort
    // key come from whichever text was chosen, so a number keeps only its first digit and sorts
    // under "^".
    const Case cases[] = {
        {QString(), 42, QString(), QStringLiteral("42"), QStringLiteral("4"), QStringLiteral("^")},
        {QStringLiteral("   "), 42, QStringLiteral("5678"), QStringLiteral("5678"), QStringLiteral("5"),
         QStringLiteral("^")},
        {QString(), 7, QStringLiteral("Sam"), QStringLiteral("Sam"), QStringLiteral("S"), QStringLiteral("SAM")},
        {QStringLiteral(" Ann "), 7, QStringLiteral("Sam"), QStringLiteral("Ann"), QStringLiteral("A"),
         QStringLiteral("ANN")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullName.toStdString());
        const MyContact contact(c.name, c.id, c.fallback);
        EXPECT_EQ(contact.GetFullName(), c.fullName);
        EXPECT_EQ(contact.GetSurname(), c.initials);
        EXPECT_EQ(contact.GetSortKey(), c.sortKey);
        EXPECT_EQ(contact.GetIndexLetter(), c.sortKey.left(1));
    }
    // With neither id nor fallback given, a blank name leaves everything empty; the sort key is
    // then empty too, not "^".
    const MyContact empty(QStringLiteral("  "));
    EXPECT_TRUE(empty.GetFullName().isEmpty());
    EXPECT_TRUE(empty.GetSortKey().isEmpty());
    EXPECT_TRUE(empty.GetIndexLetter().isEmpty());
}

TEST_F(ContactNamingTest, EnterpriseContactKeepsItsFields)
{
    // The name is trimmed here as well. The last argument shows up in none of the getters checked
    // below.
    const EnterpriseContact c(9, 1234, QStringLiteral(" 张三 "), QStringLiteral("0011"), QStringLiteral("ignored"));
    EXPECT_EQ(c.GetLeadingNumber(), 9);
    EXPECT_EQ(c.GetCustomerID(), 1234);
    EXPECT_EQ(c.GetName(), QStringLiteral("张三"));
    EXPECT_EQ(c.GetFullName(), QStringLiteral("张三"));
    EXPECT_EQ(c.GetUpperInitials(), QStringLiteral("张三"));
    EXPECT_EQ(c.GetInitialLetter(), QStringLiteral("Z"));
    EXPECT_EQ(c.GetSecondText(), QStringLiteral("0011"));
    EXPECT_EQ(c.m_iAttributeA, 3);

    const EnterpriseContact latin(1, 2, QStringLiteral("blue"), QString(), QString());
    EXPECT_EQ(latin.GetUpperInitials(), QStringLiteral("BL")); // the short name, upper-cased
    // The second text is preferred to the customer id 77 as the full name. GetName and the
    // initials remain empty, so code that shows a contact has to choose between the two names
    // deliberately.
    const EnterpriseContact nameless(1, 77, QString(), QStringLiteral("0022"), QString());
    EXPECT_EQ(nameless.GetFullName(), QStringLiteral("0022")); // the second text stands in
    EXPECT_TRUE(nameless.GetName().isEmpty());
    EXPECT_TRUE(nameless.GetUpperInitials().isEmpty());

    // A contact made from a name alone has customer id 0. The copy must carry over the public
    // fields set after construction as well as the name.
    EnterpriseContact participant(QStringLiteral("Blue Sky"));
    participant.m_qstrUserID = QStringLiteral("u-1");
    participant.m_bFlags[2] = true;
    const EnterpriseContact copy(participant);
    EXPECT_EQ(copy.GetFullName(), QStringLiteral("Blue Sky"));
    EXPECT_EQ(copy.m_qstrUserID, QStringLiteral("u-1"));
    EXPECT_TRUE(copy.m_bFlags[2]);
    EXPECT_EQ(copy.GetCustomerID(), 0);
}

using HubContactsTest = PinyinFixture;

TEST_F(HubContactsTest, WebApiEntriesBecomeContactsInDescendingOrder)
{
    QGlobalData* hub = QGlobalData::Instance();
    // The entries stay the test's: the web API frees only what it made.
    std::vector<MeetingContact> members(4);
    // The cast comes before the shift because shifting a plain 32-bit int by 32 is undefined. The
    // high half holds 5 and the low half 301, so a conversion that keeps the low half yields 301.
    members[0] = Entry(1, (int64_t(5) << 32) + 301, "Anna", "1111");
    members[1] = Entry(2, 302, "Carl", "2222");
    members[2] = Entry(3, 303, "", "3333");
    members[3] = Entry(4, 304, "Bert", "4444");
    // Allocated with new because the hub takes ownership; the test must not delete it or use it
    // after the call.
    auto* info = new MeetingContactsInfo();
    info->num_members = 4;
    info->members = members.data();
    QSignalSpy updated(hub, &QGlobalData::sigUpdateContactList);
    hub->onHandleContactsInfo(info); // takes the record over

    const QList<EnterpriseContact*>& list = *hub->GetContactList();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(updated.count(), 1);
    QStringList names;
    for (const EnterpriseContact* c : list)
        names << c->GetFullName();
    // "3333" (from the second text) sorts as "^", above the letters.
    EXPECT_EQ(names, (QStringList{QStringLiteral("3333"), QStringLiteral("Carl"), QStringLiteral("Bert"),
                                  QStringLiteral("Anna")}));
    // Descending order puts Anna last, so index 3 is the first entry that was fed in.
    EXPECT_EQ(list[3]->GetCustomerID(), 301); // the low 32 bits
    EXPECT_EQ(list[3]->GetLeadingNumber(), 1);
    EXPECT_EQ(list[3]->GetSecondText(), QStringLiteral("1111"));

    // A second record replaces the first.
    auto* again = new MeetingContactsInfo();
    std::vector<MeetingContact> one{Entry(1, 900, "Zoe", "")};
    again->num_members = 1;
    again->members = one.data();
    hub->onHandleContactsInfo(again);
    ASSERT_EQ(hub->GetContactList()->size(), 1);
    // A null record is ignored: the list with Zoe stays, rather than being emptied.
    hub->onHandleContactsInfo(nullptr);
    EXPECT_EQ(hub->GetContactList()->size(), 1);
    // The hub is a process-wide instance, so its contacts would otherwise remain for tests that
    // run later.
    hub->ClearContactList();
    EXPECT_TRUE(hub->GetContactList()->isEmpty());
    EXPECT_FALSE(hub->m_bContactListRequested);
}

TEST(KeyReceiverTest, EnterAndReturnConfirm)
{
    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool confirms;
    };
    // Only the press of Return or Enter confirms, whatever the modifiers in these rows; the
    // release must not, or one keystroke would confirm twice.
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, true},
        {QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, true},
        {QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, true},
        {QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, false},
        {QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, false},
        {QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, false},
    };
    QWidget page;
    KeyReceiver receiver;
    page.installEventFilter(&receiver);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new spy for each row starts counting at zero, so the expected count is 0 or 1
        // regardless of earlier rows.
        QSignalSpy spy(&receiver, &KeyReceiver::enterKey);
        QKeyEvent e(c.type, c.key, c.modifiers);
        e.ignore();
        // Called directly to get at the return value: true stops the event from reaching the page,
        // false lets it through.
        const bool consumed = receiver.eventFilter(&page, &e);
        EXPECT_EQ(spy.count(), c.confirms ? 1 : 0);
        EXPECT_EQ(consumed, c.confirms);
    }
}

TEST(LabelForImageTest, PictureIsStretchedOverTheLabel)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Paints the right half blue, leaving columns 0 to 7 red.
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    LabelForImage label;
    label.setText(QStringLiteral("not drawn"));
    label.resize(22, 22);
    label.setAttribute(Qt::WA_TranslucentBackground);
    label.SetImage(image);
    const QImage shown = label.grab().toImage();
    // grab() scales with the device pixel ratio, so this size holds at a ratio of 1.
    ASSERT_EQ(shown.size(), QSize(22, 22));
    // Stretching 16 to 22 pixels moves the colour border from column 8 to 11 (8 × 22 / 16). The
    // samples at 0 and 2 lie left of it, those at 19 and 21 right of it and beyond the picture's
    // original 16 columns, so an unscaled picture would fail.
    EXPECT_EQ(QColor(shown.pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(21, 21)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shown.pixel(2, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(19, 2)), QColor(Qt::blue));

    // A file that cannot be loaded replaces the earlier picture with a null image instead of
    // keeping it.
    label.SetImageFile(QStringLiteral("/nonexistent/picture.png"));
    EXPECT_TRUE(label.Image().isNull());
    label.SetImageFile(QStringLiteral(":/Image/login/headcolorblue.png"));
    // The label keeps the picture at its own size, not scaled to the 22 by 22 label.
    EXPECT_EQ(label.Image().size(), QSize(64, 64));
}
