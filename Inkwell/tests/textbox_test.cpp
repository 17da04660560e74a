#include "contextfixture.h"
#include "modelfixture.h"

#include "model/qtclipboardhost.h"
#include "model/textbox.h"
#include "model/texteditevents.h"

#include <Common/path.h>
#include <Common/overrides.h>
#include <platform/text.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

std::u16string U(const char* utf8) { return platform::Utf8ToUtf16(utf8); }

IntermediateObjectText TextRecord(int64_t tick, const char* text)
{
    IntermediateObjectText r(IntermediateObjectID(100, 1));
    r.begin_tick = r.end_tick = tick;
    r.text = StringOpt(1, text);
    r.color = StringOpt(1, "#204060");
    r.op_uid = 100;
    return r;
}

// A text box on a real board (Qt back end, offscreen), with the Qt clipboard
// host, a recording worker and key states set through a real Qt window.
class TextBoxTest : public ContextFixture {
protected:
    void SetUp() override
    {
        ContextFixture::SetUp();
        Util::Path::SetCurrentUIDInt(100);
        Util::Tick::OverrideTickSource(&FakeTick);
        Util::Clipboard::SetHost(&clipboard);
        SetCurHostWork(&work);
        keys.resize(10, 10);
        keys.show();
    }
    void TearDown() override
    {
        Modifiers(Qt::NoModifier);
        box.reset();
        SetCurHostWork(nullptr);
        Util::Clipboard::SetHost(nullptr);
        Util::Tick::OverrideTickSource(nullptr);
        ContextFixture::TearDown();
    }
    // The box, editing, holding text with the caret at its end.
    CTextBox& Editing(const char* text)
    {
        box = std::make_unique<CTextBox>(wid_t{1, 1}, IntermediateObjectID(100, 1), nullptr);
        box->SetAttr(TextRecord(10, text), 2);
        box->SetFocus(1);
        return *box;
    }
    // Key states come from Qt's modifiers, as the last input event left them.
    void Modifiers(Qt::KeyboardModifiers mods)
    {
        QTest::keyPress(&keys, Qt::Key_F20, mods);
        QTest::keyRelease(&keys, Qt::Key_F20, mods);
    }
    void Keys(std::initializer_list<int32_t> vks, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Modifiers(mods);
        for (const int32_t vk : vks)
            box->KeyDown(vk);
        Modifiers(Qt::NoModifier);
    }

    CQtClipboardHost clipboard;
    RecordingHostWork work;
    QWindow keys;
    std::unique_ptr<CTextBox> box;
};

} // namespace

TEST_F(TextBoxTest, SurrogatePairsAndCrLfMoveAndDeleteAsOne)
{
    // a, U+1F600 (two units), b, CR LF, c: seven units.
    Editing("a\xF0\x9F\x98\x80" "b\r\nc");
    ASSERT_EQ(box->GetText16().size(), 7u);
    EXPECT_EQ(box->GetCaret(), 7u) << "the first record puts the caret at the end";
    std::vector<uint32_t> lefts;
    for (int i = 0; i < 6; ++i) {
        Keys({TBK_LEFT});
        lefts.push_back(box->GetCaret());
    }
    EXPECT_EQ(lefts, (std::vector<uint32_t>{6, 4, 3, 1, 0, 0}));
    std::vector<uint32_t> rights;
    for (int i = 0; i < 6; ++i) {
        Keys({TBK_RIGHT});
        rights.push_back(box->GetCaret());
    }
    EXPECT_EQ(rights, (std::vector<uint32_t>{1, 3, 4, 6, 7, 7}));
    std::vector<size_t> sizes;
    for (int i = 0; i < 5; ++i) {
        Keys({TBK_BACK});
        sizes.push_back(box->GetText16().size());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{6, 4, 3, 1, 0}));
}

TEST_F(TextBoxTest, EnterTabAndTypedCharacters)
{
    Editing("ab");
    EXPECT_TRUE(box->KeyDown(TBK_RETURN));
    EXPECT_TRUE(box->Char(13)) << "the carriage return after Enter is taken";
    EXPECT_TRUE(box->KeyDown(TBK_TAB));
    EXPECT_TRUE(box->Char(9));
    EXPECT_TRUE(box->Char(0x1F600));
    EXPECT_TRUE(box->Char(0x4E2D));
    EXPECT_EQ(box->GetText16(), U("ab\n\t\xF0\x9F\x98\x80\xE4\xB8\xAD"));
    EXPECT_EQ(box->GetCaret(), 7u) << "a code point above 0xFFFF advances by two";
    EXPECT_FALSE(box->KeyDown(113)) << "F2 is not the box's";

    Keys({TBK_HOME});
    EXPECT_TRUE(box->KeyDown(TBK_DELETE));
    EXPECT_EQ(box->GetText16(), U("b\n\t\xF0\x9F\x98\x80\xE4\xB8\xAD"));
    Keys({TBK_RIGHT, TBK_RIGHT, TBK_RIGHT});
    EXPECT_EQ(box->GetCaret(), 3u);
    box->KeyDown(TBK_DELETE);
    EXPECT_EQ(box->GetText16(), U("b\n\t\xE4\xB8\xAD")) << "Delete removes the whole pair";

    box->KillFocus();
    EXPECT_FALSE(box->Char('x')) << "no typing outside editing";
    EXPECT_EQ(box->GetText16(), U("b\n\t\xE4\xB8\xAD"));
}

TEST_F(TextBoxTest, SelectionKeys)
{
    Editing("hello");
    const struct {
        std::initializer_list<int32_t> keys;
        Qt::KeyboardModifiers mods;
        uint32_t anchor, caret;
    } steps[] = {
        {{TBK_LEFT, TBK_LEFT}, Qt::ShiftModifier, 5, 3},
        {{TBK_HOME}, Qt::ShiftModifier, 0, 0}, // Home always collapses
        {{TBK_RIGHT}, Qt::ShiftModifier, 0, 1},
        {{TBK_END}, Qt::NoModifier, 5, 5},
        {{TBK_A}, Qt::ControlModifier, 0, 5},
        {{TBK_LEFT}, Qt::NoModifier, 4, 4},
        {{TBK_A}, Qt::NoModifier, 4, 4}, // A without Ctrl is taken but does nothing
    };
    for (const auto& s : steps) {
        Keys(s.keys, s.mods);
        EXPECT_EQ(box->GetAnchor(), s.anchor);
        EXPECT_EQ(box->GetCaret(), s.caret);
    }
    Keys({TBK_A}, Qt::ControlModifier);
    box->Char('X');
    EXPECT_EQ(box->GetText16(), U("X")) << "typing replaces the selection";
}

TEST_F(TextBoxTest, WordAndLineNavigation)
{
    Editing("hello world foo");
    std::vector<uint32_t> lefts;
    for (int i = 0; i < 4; ++i) {
        Keys({TBK_LEFT}, Qt::ControlModifier);
        lefts.push_back(box->GetCaret());
    }
    EXPECT_EQ(lefts, (std::vector<uint32_t>{12, 6, 0, 0}));
    std::vector<uint32_t> rights;
    for (int i = 0; i < 4; ++i) {
        Keys({TBK_RIGHT}, Qt::ControlModifier);
        rights.push_back(box->GetCaret());
    }
    EXPECT_EQ(rights, (std::vector<uint32_t>{6, 12, 15, 15}));

    Editing("ab\ncd");
    Keys({TBK_DOWN});
    EXPECT_EQ(box->GetCaret(), 5u) << "Down on the last line stays";
    Keys({TBK_UP});
    EXPECT_EQ(box->GetCaret(), 2u) << "Up keeps the column";
    Keys({TBK_LEFT});
    Keys({TBK_UP});
    EXPECT_EQ(box->GetCaret(), 1u) << "Up on the first line stays";
    Keys({TBK_DOWN});
    EXPECT_EQ(box->GetCaret(), 4u);
}

TEST_F(TextBoxTest, CopyAndPasteChineseThroughTheQtClipboard)
{
    Editing("\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C"); // 你好世界
    Keys({TBK_LEFT, TBK_LEFT}, Qt::ShiftModifier);
    Keys({TBK_C}, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("世界"));
    Keys({TBK_HOME});
    Keys({TBK_V}, Qt::ControlModifier);
    EXPECT_EQ(box->GetText16(), U("世界你好世界"));
    EXPECT_EQ(box->GetCaret(), 2u);
    Keys({TBK_END});
    Keys({TBK_LEFT}, Qt::ShiftModifier);
    Keys({TBK_X}, Qt::ControlModifier);
    EXPECT_EQ(box->GetText16(), U("世界你好世"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("界"));

    QGuiApplication::clipboard()->setText(QString::fromUtf8("中文\r\n"));
    Keys({TBK_INSERT}, Qt::ShiftModifier);
    EXPECT_EQ(box->GetText16(), U("世界你好世中文\r\n"));

    box->KillFocus();
    EXPECT_TRUE(box->KeyDown(TBK_C)) << "outside editing C copies the whole text";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("世界你好世中文\r\n"));
    QGuiApplication::clipboard()->clear();
    box->SetFocus(1);
    EXPECT_TRUE(box->KeyDown(TBK_V)) << "V without Ctrl is taken";
    Modifiers(Qt::ControlModifier);
    EXPECT_FALSE(box->KeyDown(TBK_V)) << "nothing to paste";
    Modifiers(Qt::NoModifier);
}

TEST_F(TextBoxTest, TypingEmitsTheWholeStateOneRecordBehind)
{
    Editing("");
    box->Char('h');
    box->Char('i');
    box->FlushActions();
    ASSERT_GE(work.calls.size(), 2u);
    const auto& last = static_cast<const IntermediateActionText&>(*work.calls.back().second.front());
    EXPECT_EQ(last.iat, static_cast<uint32_t>(IT_TEXT));
    EXPECT_EQ(last.text.valid, 1u);
    EXPECT_EQ(last.text.value, "hi");
    EXPECT_EQ(last.color.value, "#204060ff");
    EXPECT_EQ(last.state, 2u);
    EXPECT_FALSE(last.is_move);
}

TEST_F(TextBoxTest, AStaleRecordChangesNothing)
{
    box = std::make_unique<CTextBox>(wid_t{1, 1}, IntermediateObjectID(100, 1), nullptr);
    auto first = TextRecord(20, "new");
    first.xy = PointOpt(0.1f, 0.1f, 0);
    box->SetAttr(first, 2);
    auto stale = TextRecord(20, "old");
    stale.xy = PointOpt(0.3f, 0.3f, 0);
    stale.color = StringOpt(1, "#FF0000");
    box->SetAttr(stale, 2);
    EXPECT_EQ(box->GetText16(), U("new"));
    EXPECT_EQ(box->GetColor(), 0x204060FFu);
    EXPECT_FLOAT_EQ(box->GetRawRect().left, 0.1f);
    SetApplyingRealActions(true);
    box->SetAttr(stale, 2);
    SetApplyingRealActions(false);
    EXPECT_EQ(box->GetText16(), U("old")) << "live actions apply whatever their tick";
    EXPECT_FLOAT_EQ(box->GetRawRect().left, 0.3f);
    EXPECT_EQ(box->GetLastTick(), 20);
}

namespace {

struct EventLog {
    std::vector<std::string> seen;
    void Begin(IntermediateObjectText* record) { seen.push_back(record ? "begin" : "begin(null)"); }
    void End(const IntermediateObjectID&) { seen.push_back("end"); }
    void Moved(const IntermediateObjectID&) { seen.push_back("moved"); }
    void Destroyed(const IntermediateObjectID&) { seen.push_back("destroyed"); }
    void Connect()
    {
        GetTextEditBeginEvent().connect(this, &EventLog::Begin);
        GetTextEditEndEvent().connect(this, &EventLog::End);
        GetTextBoxMovedEvent().connect(this, &EventLog::Moved);
        GetTextBoxDestroyedEvent().connect(this, &EventLog::Destroyed);
    }
    void Disconnect()
    {
        GetTextEditBeginEvent().disconnect(this);
        GetTextEditEndEvent().disconnect(this);
        GetTextBoxMovedEvent().disconnect(this);
        GetTextBoxDestroyedEvent().disconnect(this);
    }
};

// Disconnects itself and the next listener from inside its own call.
struct Quitter {
    EventLog* next = nullptr;
    int calls = 0;
    void End(const IntermediateObjectID&)
    {
        ++calls;
        GetTextEditEndEvent().disconnect(this);
        next->Disconnect();
    }
};

} // namespace

TEST_F(TextBoxTest, EventsInOrderAndNoneAfterADisconnectMidRaise)
{
    EventLog log;
    log.Connect();
    box = std::make_unique<CTextBox>(wid_t{1, 1}, IntermediateObjectID(100, 1), nullptr);
    box->SetAttr(TextRecord(10, "x"), 2);
    box->SetActive(1);
    box->SetFocus(1);
    box->MouseMove_Focus(0, Point3D(), CTextBox::PartBorder, Size3D(0.01f, 0, 0));
    box->KillFocus();
    box.reset();
    log.Disconnect();
    EXPECT_EQ(log.seen, (std::vector<std::string>{"moved", "begin", "moved", "end", "destroyed"}));

    Quitter quitter;
    EventLog after;
    quitter.next = &after;
    GetTextEditEndEvent().connect(&quitter, &Quitter::End);
    after.Connect();
    GetTextEditEndEvent().connect(&quitter, &Quitter::End); // a second connect changes nothing
    GetTextEditEndEvent()(IntermediateObjectID(1, 1));
    GetTextEditEndEvent()(IntermediateObjectID(1, 1));
    EXPECT_EQ(quitter.calls, 1);
    EXPECT_TRUE(after.seen.empty()) << "disconnected during the raise, never called";
    GetToolBarRelayoutEvent()();
    GetTextEditCancelEvent()(IntermediateObjectID(1, 1));
}

TEST_F(TextBoxTest, ClicksEnterEditingAndADoubleClickAfterAPressSelectsAll)
{
    box = std::make_unique<CTextBox>(wid_t{1, 1}, IntermediateObjectID(100, 1), nullptr);
    auto record = TextRecord(10, "hello world");
    record.xy = PointOpt(P(100, 100));
    box->SetAttr(record, 2);
    Rect3D r;
    box->GetRect(r);
    ASSERT_GT(r.Width(), 0);
    const Point3D inside((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
    ElemActiveDesc desc;
    ASSERT_TRUE(box->HitTest(1, inside, desc));
    EXPECT_EQ(desc.state, CTextBox::PartBody);
    EXPECT_FALSE(box->HitTest(1, Point3D(r.right + L(20), inside.y, 0), desc));

    EXPECT_TRUE(box->LButtonDown(CTextBox::PartBody, inside));
    EXPECT_EQ(box->GetEditState(), CTextBox::Active);
    EXPECT_TRUE(box->LButtonDBlick(CTextBox::PartBody, inside));
    EXPECT_EQ(box->GetEditState(), CTextBox::Editing);
    EXPECT_EQ(box->GetAnchor(), box->GetCaret()) << "the caret at the click";
    EXPECT_GT(box->GetCaret(), 0u);
    EXPECT_LT(box->GetCaret(), 11u);

    Clock().advance(2000);
    box->LButtonDown(CTextBox::PartBody, inside); // a press while editing
    Clock().advance(300);
    box->LButtonDBlick(CTextBox::PartBody, inside);
    EXPECT_EQ(box->GetAnchor(), 0u);
    EXPECT_EQ(box->GetCaret(), 11u) << "within 1000 ms of the press: select all";

    // While editing, a band of 5 pixels around the text is the border.
    ASSERT_TRUE(box->HitTest(1, Point3D(r.left - L(3), inside.y, 0), desc));
    EXPECT_EQ(desc.state, CTextBox::PartBorder);
    const float left = box->GetRawRect().left;
    box->MouseMove_Focus(1, inside, CTextBox::PartBorder, Size3D(L(10), 0, 0));
    EXPECT_FLOAT_EQ(box->GetRawRect().left, left + L(10)) << "the border drags the box";
}
