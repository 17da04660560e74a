// The chat: the record's codec, the bubble's sizes and looks, the target
// picker and its pop-up, and the panel's sending, receiving and saving.

#include "chatmessagewidget.h"
#include "chatrecord.h"
#include "chatwidget.h"
#include "comboboxforchatuserlist.h"
#include "common/utility.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "paneltestsupport.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Base64 of the raw bytes, for wire texts that chatrecord::Encode would not write: broken JSON,
// types as text, bare words. Passing data and size keeps the real line breaks and tabs inside a
// string as they are.
std::string B64(const std::string& bytes)
{
    return QGlobalFunc::Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// ---- the record ------------------------------------------------------------------

TEST(ChatRecordTest, TextsRoundTripAndTheJsonHoldsNoRawControlCharacter)
{
    // One text for each kind of character that JSON must escape or UTF-8 must carry, plus markup,
    // which has to pass unchanged. The last entry is a null QString; it compares equal to the
    // empty text that comes back.
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("back\\slash \\\\ two"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("line one\nline two\n"),
        QStringLiteral("tab\there"),
        QStringLiteral("bell\x07 and nul-free \x1f"),
        QStringLiteral("中文 消息 ✓"),
        QStringLiteral("<b>not bold</b>"),
        QString(),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        for (int type : {chatrecord::kTypePrivate, chatrecord::kTypeEveryone}) {
            // The JSON is checked before Base64, because the encoded form would hide a raw control
            // character.
            const std::string json = chatrecord::BuildJson(1700000000, "100_dev", "200_dev", text, type);
            // The bytes are read as unsigned. As signed char, the UTF-8 bytes of the Chinese text
            // would be negative and fail the 0x20 check, although they are legal in JSON.
            for (unsigned char c : json)
                EXPECT_GE(c, 0x20) << "raw control character in " << json;
            // Decode has to undo Encode exactly, so the text is compared whole and the type must
            // survive beside it. ForEveryone has to follow from the type alone.
            const chatrecord::Received r = chatrecord::Decode(chatrecord::Encode(1, "100_dev", "0", text, type));
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_EQ(r.message, text);
            EXPECT_EQ(r.type, type);
            EXPECT_EQ(r.ForEveryone(), type == chatrecord::kTypeEveryone);
        }
    }
}

TEST(ChatRecordTest, TheWrittenMembersAreAllThere)
{
    // A negative timestamp shows that the sign is kept. The pieces are searched one by one, so the
    // order of the members is free, but a blank after a colon would fail the search.
    const std::string json = chatrecord::BuildJson(-5, "a", "0", QStringLiteral("m"), 2);
    for (const char* piece : {"\"timestamp\":-5", "\"from\":\"a\"", "\"to\":\"0\"", "\"message\":\"m\"", "\"type\":2"})
        EXPECT_NE(json.find(piece), std::string::npos) << piece << " in " << json;
}

// Records as other clients write them by hand: raw line breaks, types as
// text or missing, cut or foreign Base64.
TEST(ChatRecordTest, ReadingTable)
{
    struct Case {
        const char* name;
        std::string wire;
        bool ok;
        QString message;
        int type;
    };
    // After the C++ escapes the JSON holds a real line break and a real tab inside a string, which
    // strict JSON forbids, while the quotes and the backslash are properly escaped. The message
    // expected back is x, break, y, tab, "q", blank, backslash.
    const std::string handBuilt = "{\"timestamp\":1, \"from\":\"a\", \"to\":\"0\", \"message\":\"x\ny\t\\\"q\\\" \\\\\", \"type\":2}";
    std::string cut = B64("{\"message\":\"abcd\",\"type\":1}");
    while (!cut.empty() && cut.back() == '=')
        cut.pop_back();
    // A missing type reads as 0 and a missing message as empty, both still ok, but a message of
    // another JSON kind fails the whole record. In the row with trailing text the JSON has 24
    // bytes, so its 32 Base64 characters carry no padding of their own, and the appended "==" is
    // where the data must end.
    const Case cases[] = {
        {"hand-built with raw breaks", B64(handBuilt), true, QStringLiteral("x\ny\t\"q\" \\"), 2},
        {"type as text 2", B64("{\"message\":\"m\",\"type\":\"2\"}"), true, QStringLiteral("m"), 2},
        {"type as text with blanks and sign", B64("{\"message\":\"m\",\"type\":\"  -3x\"}"), true, QStringLiteral("m"), -3},
        {"type as text abc", B64("{\"message\":\"m\",\"type\":\"abc\"}"), true, QStringLiteral("m"), 0},
        {"type absent", B64("{\"message\":\"m\"}"), true, QStringLiteral("m"), 0},
        {"type 1", B64("{\"message\":\"m\",\"type\":1}"), true, QStringLiteral("m"), 1},
        {"message absent", B64("{\"type\":2}"), true, QString(), 2},
        {"partial last group", cut, true, QStringLiteral("abcd"), 1},
        {"text after the padding", B64("{\"message\":\"m\",\"type\":2}") + "==garbage", true, QStringLiteral("m"), 2},
        {"not Base64", "!!!!", false, QString(), 0},
        {"empty", "", false, QString(), 0},
        {"Base64 of no JSON", B64("hello there"), false, QString(), 0},
        {"a JSON array", B64("[1,2]"), false, QString(), 0},
        {"message is an object", B64("{\"message\":{\"a\":1},\"type\":2}"), false, QString(), 0},
        {"message is an array", B64("{\"message\":[1],\"type\":2}"), false, QString(), 0},
        {"message is a number", B64("{\"message\":5,\"type\":2}"), false, QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chatrecord::Received r;
        // Bad input has to come back as ok == false with an error text. An exception here would
        // otherwise escape into the code that receives messages from other clients.
        EXPECT_NO_THROW(r = chatrecord::Decode(c.wire));
        EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
        // The message and type columns of a failing row are placeholders and are not compared;
        // what counts there is that the error says something.
        if (c.ok) {
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(r.type, c.type);
        } else {
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
}

TEST(ChatRecordTest, AtoiRule)
{
    // The rule skips leading blanks, takes one sign, then digits up to the first other character:
    // "\t+7z" gives 7. A blank after the sign ends the number, so "- 3" is 0. Values outside int
    // stop at INT_MAX or INT_MIN instead of wrapping round.
    const std::pair<const char*, int> cases[] = {
        {"2", 2}, {" 2", 2}, {"\t+7z", 7}, {"-12", -12}, {"abc", 0}, {"", 0}, {"- 3", 0},
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatrecord::AtoiRule(c.first), c.second) << c.first;
}

// ---- the bubble ------------------------------------------------------------------

TEST(ChatBubbleTest, TextSizes)
{
    // The expected width is measured with the bubble's own font at run time, so the test holds
    // whichever font the machine really supplies.
    const QFontMetrics metrics(GetYaHeiFont(14));
    const QSize one = ChatMessageWidget::CalcTextSize(QStringLiteral("好"), 284);
    // The bubble adds 26 pixels to the measured glyph width; a text this short stays far from the
    // limit of 284.
    EXPECT_EQ(one.width(), metrics.boundingRect(QStringLiteral("好")).width() + 26);

    // Two hundred wide letters without a break cannot fit on one line, so the width settles at the
    // limit and the text has to wrap.
    const QString longText(200, QLatin1Char('w'));
    EXPECT_EQ(ChatMessageWidget::CalcTextSize(longText, 284).width(), 284);
    ChatMessageWidget bubble;
    bubble.setMessage(longText);
    EXPECT_EQ(bubble.GetTextSize(1000).width(), 284) << "the limit is cut to 284";

    // Short lines: the longest line's width, below the limit.
    const QSize lines = ChatMessageWidget::CalcTextSize(QStringLiteral("ab\nabcdef\nabc"), 284);
    // The middle line is the longest, so it alone sets the width. The next check makes sure that
    // this is a measured width and not just the limit, which would also be equal on both sides.
    EXPECT_EQ(lines.width(), ChatMessageWidget::CalcLineWidth(QStringLiteral("abcdef"), 284));
    EXPECT_LT(lines.width(), 284);
    EXPECT_GT(lines.height(), one.height());
}

TEST(ChatBubbleTest, CssValueBySkinAlignmentPopupAndSelf)
{
    struct Case {
        bool newSkin;
        bool right;
        bool popup;
        bool self;
        const char* css;
    };
    // The name is built from the side, with "Popup" added for the floating look. "self" replaces
    // "right" when the skin is new, the bubble is on the right and the message is one's own. The
    // last row shows that the self mark has no effect on the left, the row before it that a right
    // bubble of someone else stays "right".
    const Case cases[] = {
        {false, false, false, false, "left"},    {false, false, true, false, "leftPopup"},
        {false, true, false, true, "right"},     {false, true, true, true, "rightPopup"},
        {true, true, false, true, "self"},       {true, true, true, true, "selfPopup"},
        {true, true, false, false, "right"},     {true, false, true, true, "leftPopup"},
    };
    // The skin is a process-wide setting. It is kept here and put back after the loop, so later
    // tests see the skin they started with.
    const bool skin = IsNewSkin();
    for (const Case& c : cases) {
        // The skin is set before the bubble is built, so construction and later restyling see the
        // same value.
        SetIsNewSkin(c.newSkin);
        ChatMessageWidget bubble;
        bubble.setMessage(QStringLiteral("m"));
        bubble.SetAlign(c.right ? Qt::AlignRight : Qt::AlignLeft, c.self);
        bubble.SetPopup(c.popup);
        // The property is read from the label itself, which proves that the last of the setters
        // passed the value on to the widget that is styled.
        EXPECT_EQ(bubble.labelMessage()->property("css").toString(), QString::fromLatin1(c.css))
            << c.newSkin << c.right << c.popup << c.self;
    }
    SetIsNewSkin(skin);
}

TEST(ChatBubbleTest, NameLinesKeepMarkupAsTextAndMessagesArePlain)
{
    ChatMessageWidget bubble;
    // With both names given the line is rich text, so the names must be escaped or "<b>" would
    // turn into formatting. Type 0 gets the private wording here.
    bubble.SetFromTo(QStringLiteral("<b>E</b>"), QStringLiteral("我"), 0);
    EXPECT_TRUE(bubble.labelFromTo()->text().contains(QStringLiteral("&lt;b&gt;E&lt;/b&gt;")));
    EXPECT_TRUE(bubble.labelFromTo()->text().contains(QStringLiteral("私聊")));
    // Without a target name the label switches to plain text. The name then goes in unescaped, as
    // entities would be shown literally.
    bubble.SetFromTo(QStringLiteral("<i>x</i>"), QString(), 1);
    EXPECT_EQ(bubble.labelFromTo()->textFormat(), Qt::PlainText);
    EXPECT_EQ(bubble.labelFromTo()->text(), QStringLiteral("<i>x</i>："));
    // The same bubble goes back to the two-name form, this time for type 2, and the target name
    // has to be escaped as well as the sender's.
    bubble.SetFromTo(QStringLiteral("主持人"), QStringLiteral("<全体讨论组>"), 2);
    EXPECT_TRUE(bubble.labelFromTo()->text().contains(QStringLiteral("&lt;全体讨论组&gt;")));

    bubble.setMessage(QStringLiteral("<img src=x><b>bold?</b>"));
    // If the message were parsed as HTML, toPlainText would return the text without its tags, so
    // equality proves that it was set as plain text.
    EXPECT_EQ(bubble.labelMessage()->toPlainText(), QStringLiteral("<img src=x><b>bold?</b>"));
}

TEST(ChatBubbleTest, RightBoxesShareOneRightEdge)
{
    QWidget host;
    host.resize(400, 300);
    // The bubbles are children on the stack, so they must be declared after the host. They are
    // then destroyed first and detach themselves; in the other order the host would try to delete
    // them.
    ChatMessageWidget wide(&host), narrow(&host);
    // Qt holds back the resize event of a hidden widget until it is shown. The host is shown first
    // so that the two resizes below lay out the boxes at once.
    host.show();
    wide.setMessage(QString(60, QLatin1Char('w')));
    narrow.setMessage(QStringLiteral("ok"));
    wide.SetAlign(Qt::AlignRight, true);
    narrow.SetAlign(Qt::AlignRight, true);
    // The right edge is a static shared by all bubbles, and earlier ones may have raised it. It
    // starts again from 0 so that the resizes below set it.
    ChatMessageWidget::s_iMaxRight = 0;
    wide.resize(340, 80);
    // This bubble is 40 pixels narrower than the other and its text far shorter, yet its box has
    // to end at the same edge.
    narrow.resize(300, 60);
    const QRect a = wide.labelMessage()->geometry(), b = narrow.labelMessage()->geometry();
    // x plus width is used because QRect::right() gives one less, for historical reasons in Qt.
    EXPECT_EQ(a.x() + a.width(), b.x() + b.width());
    EXPECT_EQ(ChatMessageWidget::s_iMaxRight, a.x() + a.width());
}

// ---- the picker ------------------------------------------------------------------

class ChatPickerTest : public ::testing::Test {
protected:
    // Entries are appended, so filling a box twice adds up. The user data "u0", "u1" and so on
    // stands apart from the shown name.
    void Fill(ComboBoxForChatUserList& box, int n)
    {
        for (int i = 0; i < n; ++i)
            box.addItem(QStringLiteral("user %1").arg(i), QStringLiteral("u%1").arg(i));
    }
    // Owns the boxes the tests create with new, and goes away with the fixture.
    QWidget host;
};

TEST_F(ChatPickerTest, PopupOpensCentredAboveAndIsCappedAt205)
{
    host.resize(400, 400);
    auto* box = new ComboBoxForChatUserList(&host);
    box->setGeometry(100, 300, 121, 32);
    Fill(*box, 3);
    host.show();
    QTest::mouseClick(box, Qt::LeftButton);
    auto* popup = box->Popup();
    ASSERT_TRUE(popup->isVisible());
    // The popup is 5 pixels wider than the box on each side, 121 + 10 = 131, and has 32 pixels for
    // each entry plus 10: 3 * 32 + 10 = 106.
    EXPECT_EQ(popup->size(), QSize(131, 3 * 32 + 10));
    // pos() is relative to the host, so it is the host that maps it to the screen.
    const QPoint corner = host.mapToGlobal(box->pos());
    EXPECT_EQ(popup->x(), corner.x() - 5);
    // The popup ends one pixel above the box, so its top depends on its height and has to be
    // worked out anew when the number of entries changes.
    EXPECT_EQ(popup->y(), corner.y() - popup->height() - 1);
    // Closed first, so that the next click opens it afresh and measures the new entries.
    popup->hide();

    // The box now holds 3 + 10 = 13 entries, which would need 13 * 32 + 10 = 426 pixels, well over
    // the cap.
    Fill(*box, 10);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(popup->height(), 205);
    // Inside the capped popup the list keeps 5 pixels at each side and 7 above and below: 5 + 121
    // + 5 = 131 and 7 + 191 + 7 = 205.
    EXPECT_EQ(popup->ItemList()->geometry(), QRect(5, 7, 121, 191));
}

TEST_F(ChatPickerTest, WheelScrollsAndStopsAtTheLastEntry)
{
    auto* box = new ComboBoxForChatUserList(&host);
    box->resize(121, 32);
    Fill(*box, 10);
    host.show();
    QTest::mouseClick(box, Qt::LeftButton);
    ComboBoxForChatUserItemList* list = box->Popup()->ItemList();
    const QPoint at(10, 10);
    // An angle delta of -120 is one notch towards the user, which moves the list down. The pixel
    // delta is empty, as with an ordinary mouse wheel.
    QWheelEvent down(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list, &down);
    EXPECT_EQ(list->ScrollY(), 15);
    // Forty more notches of 15 pixels would go far past the end. With ten entries the list is 191
    // high, so the limit is 320 - 191 = 129, reached at the ninth notch.
    for (int i = 0; i < 40; ++i) {
        QWheelEvent more(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list, &more);
    }
    EXPECT_EQ(list->ScrollY(), 10 * 32 - list->height());
    // ScrollBy counts the other way from ScrollY: a positive amount moves back towards the first
    // entry, and the position stops at 0.
    list->ScrollBy(10000);
    EXPECT_EQ(list->ScrollY(), 0);
}

TEST_F(ChatPickerTest, APickChangesOnlyItsOwnBoxAndAGapOnlyCloses)
{
    auto* box = new ComboBoxForChatUserList(&host);
    // Both boxes have the same entries and the pick is announced on the shared hub, so a box that
    // did not check whose pick it was would move too.
    auto* other = new ComboBoxForChatUserList(&host);
    box->resize(121, 32);
    Fill(*box, 4);
    Fill(*other, 4);
    host.show();
    QTest::mouseClick(box, Qt::LeftButton);
    ComboBoxForChatUserItemList* list = box->Popup()->ItemList();
    list->grab(); // paints, which records the rows
    ASSERT_GE(list->Items().size(), 4);
    QSignalSpy picks(QGlobalData::Instance(), &QGlobalData::sigMeetingRoomComboxItemClick);
    // Row 2's highlight is (0, 66, w, 28); y 65 is the gap above it.
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(10, 65));
    // A click in the gap between two highlights closes the popup without a signal, and the current
    // entry stays.
    EXPECT_EQ(picks.count(), 0);
    EXPECT_FALSE(box->Popup()->isVisible());
    EXPECT_EQ(box->currentIndex(), 0);

    // The click in the gap closed the popup, so it is opened again, and painted again, before the
    // real pick.
    QTest::mouseClick(box, Qt::LeftButton);
    list->grab(); // paints, which records the rows
    // Row 2's highlight covers y 66 to 93, so 80 is well inside it.
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(10, 80));
    ASSERT_EQ(picks.count(), 1);
    // The fourth argument of the signal carries the index of the picked row.
    EXPECT_EQ(picks[0][3].toInt(), 2);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(other->currentIndex(), 0);
    EXPECT_FALSE(box->Popup()->isVisible());
}

TEST_F(ChatPickerTest, PopupStaysOnTopWithItsHost)
{
    auto* box = new ComboBoxForChatUserList(&host);
    QWidget top(nullptr, Qt::WindowStaysOnTopHint);
    // The popup is a window of its own, so it would fall behind a host that stays on top unless it
    // takes over that window's flag.
    box->SetPopupTopHint(&top);
    EXPECT_TRUE(box->Popup()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    box->SetPopupTopHint(&host);
    EXPECT_FALSE(box->Popup()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Setting window flags replaces the whole set, so dropping the top flag must not lose the
    // frameless one.
    EXPECT_TRUE(box->Popup()->windowFlags().testFlag(Qt::FramelessWindowHint));
}

// ---- the panel ---------------------------------------------------------------------

class ChatPanelTest : public ::testing::Test, public ClientFixture {
protected:
    // The hub is shared by the whole process, while the panel is a member and already built when
    // this runs. The participants are therefore set first and the picker is filled from them at
    // the end.
    void SetUp() override
    {
        TipHook::Clear();
        hub->GetMyVideoCtrl()->m_strUserId = "1_me";
        hub->GetMyVideoCtrl()->m_qstrName = QStringLiteral("Me");
        // Bob is the ordinary case, "<E>" has a name that looks like markup, and the entry with
        // the sharescreen prefix is a share that the picker must leave out.
        AddHubParticipant("2_bob", "Bob");
        AddHubParticipant("3_eve", "<E>");
        AddHubParticipant("sharescreen_2_bob", "Bob's share");
        // Saved chats go to a temporary directory, and a required free space of 0 keeps a nearly
        // full disk from failing the tests. This also undoes the huge value one test sets.
        CGlobal::Instance().SetStoreDirectory(QString::fromStdString(store.path()));
        CGlobal::Instance().SetStoreMinFreeSpace(0);
        chat.UpdateCustomersList(panelparticipants::FromHub());
    }
    void TearDown() override
    {
        // The hub outlives the test, so the added participants go and the own entry is set back to
        // a default one in place.
        hub->DeleteAllVideoCtrls();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
    }

    // Hands a wire record to the panel as the room would. The sender and receiver are passed
    // beside the record, and the name lines follow them: some records in these tests have no
    // "from" or "to" at all.
    void Receive(const std::string& wire, const char* from, const char* to)
    {
        QString msg = QString::fromStdString(wire), f = QString::fromUtf8(from), t = QString::fromUtf8(to);
        chat.SetReceivedMessage(msg, f, t, false);
    }
    QStringList Rows() const { return ItemTexts(chat.comboBoxName()); }
    QGlobalData* hub = QGlobalData::Instance();
    km::test::TempDir store;
    ChatWidget chat;
};

TEST_F(ChatPanelTest, PickerRowsLeaveOutSharesAndUnjoinedAndKeepTheChoice)
{
    // The row for everyone comes first, then the participants. The own user and the share have no
    // row.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("所有人"), QStringLiteral("Bob"), QStringLiteral("<E>")}));
    EXPECT_EQ(chat.SelectedUserId(), QStringLiteral("all"));
    EXPECT_TRUE(chat.SelectTargetUser(std::string("3_eve")));
    EXPECT_EQ(chat.SelectedUserId(), QStringLiteral("3_eve"));
    EXPECT_FALSE(chat.SelectTargetUser(std::string("3_EVE"))) << "exact match only";
    EXPECT_FALSE(chat.SelectTargetUser(std::string("9_nobody")));
    EXPECT_EQ(chat.SelectedUserId(), QStringLiteral("3_eve"));

    // The name of 3_eve changes from "<E>" to "Eve" in this rebuild, so the choice can only
    // survive if it is kept by id and not by text. The unjoined entry gets no row.
    chat.UpdateCustomersList(std::vector<PanelParticipant>{
        {"2_bob", QStringLiteral("Bob")}, {"3_eve", QStringLiteral("Eve")}, {"unjoined_7", QStringLiteral("Guest")}});
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("所有人"), QStringLiteral("Bob"), QStringLiteral("Eve")}));
    EXPECT_EQ(chat.SelectedUserId(), QStringLiteral("3_eve")) << "the choice survives a rebuild";
    chat.UpdateCustomersList(std::vector<PanelParticipant>{{"2_bob", QStringLiteral("Bob")}});
    EXPECT_EQ(chat.SelectedUserId(), QStringLiteral("all")) << "gone participant: back to everyone";
    EXPECT_EQ(chat.comboBoxName()->currentIndex(), 0);
}

TEST_F(ChatPanelTest, ReceivedRecordsShowWithTheirNameLines)
{
    // The panel has not been shown yet, so each record it accepts should raise this signal.
    QSignalSpy hidden(&chat, &ChatWidget::sigHadRecvMessage);
    Receive(chatrecord::Encode(1, "2_bob", "1_me", QStringLiteral("psst"), 1), "2_bob", "1_me");
    Receive(B64("{\"message\":\"hi all\",\"type\":\"2\"}"), "3_eve", "0");
    // This record has no type, so it reads as 0 and takes the two-name form, which is why the
    // check of its label below looks for the escaped name.
    Receive(B64("{\"message\":\"<b>x</b>\"}"), "3_eve", "1_me");
    ASSERT_EQ(chat.Bubbles().size(), 3);
    const QStringList& h = chat.History();
    // Each message adds two entries to the history, the name line and then the text, so message i
    // is found at 2 * i and 2 * i + 1.
    ASSERT_EQ(h.size(), 6);
    EXPECT_TRUE(h[0].startsWith(QStringLiteral("Bob私聊我： "))) << h[0].toStdString();
    EXPECT_EQ(h[1], QStringLiteral("psst"));
    // The private form has a blank after the full-width colon, the form for everyone has none.
    // That tells the two apart here.
    EXPECT_TRUE(h[2].startsWith(QStringLiteral("<E>：")) && !h[2].contains(QStringLiteral("： ")));
    EXPECT_EQ(h[3], QStringLiteral("hi all"));
    EXPECT_EQ(h[5], QStringLiteral("<b>x</b>"));
    EXPECT_EQ(chat.Bubbles()[2]->labelMessage()->toPlainText(), QStringLiteral("<b>x</b>"));
    EXPECT_TRUE(chat.Bubbles()[2]->labelFromTo()->text().contains(QStringLiteral("&lt;E&gt;")));
    EXPECT_EQ(hidden.count(), 3) << "each arrived while the panel was hidden";

    chat.resize(400, 600);
    chat.show();
    Receive(chatrecord::Encode(1, "2_bob", "0", QStringLiteral("seen"), 2), "2_bob", "0");
    EXPECT_EQ(hidden.count(), 3) << "none while shown";
    EXPECT_EQ(chat.Bubbles().size(), 4);
}

// A message handler is a plain function and cannot capture anything, so what it collects and the
// handler to restore are kept at namespace level.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void KeepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
    // Passed on to the earlier handler, so the messages still reach the test's output.
    g_previousHandler(type, context, text);
}

TEST_F(ChatPanelTest, BadRecordsAreLoggedAndUnknownTargetsShowNothing)
{
    // The list outlives a single test, so it is emptied before counting.
    g_warnings.clear();
    g_previousHandler = qInstallMessageHandler(&KeepWarnings);
    Receive("@@@", "2_bob", "1_me");
    Receive(B64("not json"), "2_bob", "1_me");
    Receive(B64("{\"message\":{\"nested\":true},\"type\":2}"), "2_bob", "1_me");
    // This record decodes well, but its receiver is neither the own id nor everyone, so it must
    // leave no bubble and no warning.
    Receive(chatrecord::Encode(1, "2_bob", "5_x", QStringLiteral("lost"), 1), "2_bob", "5_x");
    // The earlier handler is put back before the checks start, so no failing check can leave the
    // collecting one installed.
    qInstallMessageHandler(g_previousHandler);
    EXPECT_TRUE(chat.Bubbles().isEmpty());
    EXPECT_TRUE(chat.History().isEmpty());
    EXPECT_EQ(g_warnings.filter(QStringLiteral("[CHAT]received record dropped")).size(), 3) << "the unknown target is dropped silently";
}

TEST_F(ChatPanelTest, SendingRulesAndTheLocalEcho)
{
    chat.pushButtonSend()->click();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("发送内容不能为空")});
    EXPECT_TRUE(chat.Bubbles().isEmpty());

    // Exactly 2000 characters is the longest text the input takes, and it must fit uncut.
    chat.plainTextEdit()->setPlainText(QString(2000, QLatin1Char('a')));
    EXPECT_EQ(chat.plainTextEdit()->toPlainText().size(), 2000);
    // setPlainText leaves the cursor at the start. It is moved to the end so that the two extra
    // characters are the ones to be dropped.
    chat.plainTextEdit()->moveCursor(QTextCursor::End);
    chat.plainTextEdit()->insertPlainText(QStringLiteral("bc"));
    EXPECT_EQ(chat.plainTextEdit()->toPlainText().size(), 2000) << "the excess at the cursor is lost";
    chat.pushButtonSend()->click();
    ASSERT_EQ(chat.Bubbles().size(), 1);
    EXPECT_EQ(chat.History()[1].size(), 2000);
    // The local echo has the own side as "我" and, when sent to everyone, no target name.
    EXPECT_TRUE(chat.History()[0].startsWith(QStringLiteral("我：")));
    EXPECT_TRUE(chat.plainTextEdit()->toPlainText().isEmpty());

    ASSERT_TRUE(chat.SelectTargetUser(std::string("2_bob")));
    chat.plainTextEdit()->setPlainText(QStringLiteral("only you"));
    chat.pushButtonSend()->click();
    // The first message filled entries 0 and 1, so this name line is entry 2. It names the chosen
    // target, as the message is private.
    EXPECT_TRUE(chat.History()[2].startsWith(QStringLiteral("我私聊Bob： ")));
    EXPECT_EQ(chat.Bubbles().last()->CssValue(), IsNewSkin() ? QStringLiteral("self") : QStringLiteral("right"));
}

TEST_F(ChatPanelTest, EnterSendsAndCtrlEnterBreaksTheLine)
{
    chat.plainTextEdit()->setPlainText(QStringLiteral("one"));
    // Return with Ctrl adds a break after the text and sends nothing, so typing goes on in the
    // second line.
    QTest::keyClick(chat.plainTextEdit(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(chat.plainTextEdit()->toPlainText(), QStringLiteral("one\n"));
    QTest::keyClicks(chat.plainTextEdit(), QStringLiteral("two"));
    // Key_Enter is the one on the keypad, Key_Return the main one. Two history entries afterwards
    // mean that one message went out, with its break kept.
    QTest::keyClick(chat.plainTextEdit(), Qt::Key_Enter);
    ASSERT_EQ(chat.History().size(), 2);
    EXPECT_EQ(chat.History()[1], QStringLiteral("one\ntwo"));
}

TEST_F(ChatPanelTest, SaveWritesTheHistoryInUtf8)
{
    QSignalSpy saved(&chat, &ChatWidget::sigSaveChat);
    chat.pushButtonSave()->click();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("聊天消息为空")});
    // The signal comes even though nothing was written, so a listener must not take it as proof of
    // a file. It may arrive later, hence the wait.
    EXPECT_TRUE(SpinUntil([&] { return saved.count() == 1; })) << "raised whatever the save did";

    Receive(chatrecord::Encode(1, "2_bob", "1_me", QStringLiteral("你好\n第二行"), 1), "2_bob", "1_me");
    QString from = QStringLiteral("主持人"), to = QStringLiteral("全体讨论组");
    // A discussion message is Base64 of the bare text, not of a JSON record, and both names are
    // given by the caller.
    chat.SetDiscussAllMessage(QString::fromStdString(B64("讨论开始")), from, to, 2);
    // Drops the tip of the empty save, so the count further down covers just the save that works.
    TipHook::Clear();
    chat.pushButtonSave()->click();
    const QString path = chat.LastSavedFile();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(QString::fromStdString(store.path()) + QStringLiteral("/chat/")));
    // The name is fourteen digits, and two saves within the same second share it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\d{14}\\.txt$")).match(path).hasMatch()) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The two-line message takes up two lines of the file, so there are five in all: name, two of
    // text, name, text. The break after the last line adds an empty sixth piece to the split.
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Bob私聊我： ")));
    EXPECT_EQ(lines[1], QStringLiteral("你好"));
    EXPECT_EQ(lines[2], QStringLiteral("第二行"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("主持人对全体讨论组说： ")));
    EXPECT_EQ(lines[4], QStringLiteral("讨论开始"));
    ASSERT_EQ(TipHook::Records().size(), 1);
    EXPECT_EQ(TipHook::Records()[0].opener, QStringLiteral("showTipChart"));

    // A second save in the same second replaces the file (no second toast while one shows).
    const QString first = chat.LastSavedFile();
    chat.pushButtonSave()->click();
    // The clock may move on to the next second between the saves, which gives another name. One
    // file is expected only if the name stayed the same.
    if (chat.LastSavedFile() == first) {
        EXPECT_EQ(QDir(QString::fromStdString(store.path()) + QStringLiteral("/chat")).entryList(QDir::Files).size(), 1);
    }
    EXPECT_EQ(TipHook::Records().size(), 1);

    // Asking for this much free space makes the panel treat the disk as full, without having to
    // fill one.
    CGlobal::Instance().SetStoreMinFreeSpace(INT_MAX);
    TipHook::Clear();
    chat.pushButtonSave()->click();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("存储空间已满，请删除其他文件后再试")});
}

TEST_F(ChatPanelTest, EmptyingKeepsThePickerAndShowingTellsTheRoom)
{
    QSignalSpy shown(&chat, &ChatWidget::sigShowChat);
    QSignalSpy tipBar(&chat, &ChatWidget::sigShowChatWidget);
    Receive(chatrecord::Encode(1, "2_bob", "0", QStringLiteral("a"), 2), "2_bob", "0");
    chat.SelectTargetUser(std::string("2_bob"));
    // Empties the bubbles, the history and the list together, as they describe the same messages.
    // The chosen target and the picker's rows belong to the room and stay.
    chat.RefreshMessages();
    EXPECT_TRUE(chat.Bubbles().isEmpty());
    EXPECT_TRUE(chat.History().isEmpty());
    EXPECT_EQ(chat.widgetMsgList()->count(), 0);
    EXPECT_EQ(chat.SelectedUserId(), QStringLiteral("2_bob"));
    EXPECT_EQ(Rows().size(), 3);

    chat.show();
    chat.hide();
    // sigShowChat comes for both showing and hiding, with the new state as its argument, while
    // sigShowChatWidget is raised once for the pair.
    ASSERT_EQ(shown.count(), 2);
    EXPECT_TRUE(shown[0][0].toBool());
    EXPECT_FALSE(shown[1][0].toBool());
    EXPECT_EQ(tipBar.count(), 1);
    EXPECT_EQ(chat.widgetMsgList()->count(), 1) << "a blank tail row after showing";
}

TEST_F(ChatPanelTest, FloatingStyleReachesEveryBubble)
{
    Receive(chatrecord::Encode(1, "2_bob", "0", QStringLiteral("a"), 2), "2_bob", "0");
    // The bubble exists before the style changes, so the panel has to restyle what is already in
    // its list, and restyle it again on the way back.
    chat.SetPanelStyle(true);
    EXPECT_EQ(chat.Bubbles()[0]->CssValue(), QStringLiteral("leftPopup"));
    EXPECT_TRUE(chat.frameBottom()->styleSheet().contains(QStringLiteral("border-bottom-left-radius:8px")));
    chat.SetPanelStyle(false);
    EXPECT_EQ(chat.Bubbles()[0]->CssValue(), QStringLiteral("left"));
}

} // namespace
