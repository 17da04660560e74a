// The rename dialog: length limits, emoji, paste, empty names and what the
// opener is told.
#include "common/utility.h"
#include "invitewidget.h"
#include "layoutcontactframe.h"
#include "meetingmodifynamedlg.h"
#include "tiphook.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsEffect>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <vector>

namespace {

struct Answer {
    int result;
    QString name;
};

class RenameDialogTest : public ::testing::Test {
protected:
    void SetUp() override { TipHook::Clear(); }
    MeetingModifyNameDlg* Open(const QString& name, int maxLength)
    {
        auto* dlg = new MeetingModifyNameDlg(
            &owner, [this](int result, QString n) { answers.push_back({result, n}); }, name, maxLength);
        dialog = dlg;
        return dlg;
    }
    void Removed()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
    QWidget owner;
    QPointer<MeetingModifyNameDlg> dialog;
    std::vector<Answer> answers;
};

TEST_F(RenameDialogTest, TheOpenersLimitCutsTheName)
{
    const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
    EXPECT_EQ(Open(twenty, 16)->nameEdit()->text(), twenty.left(16));
    delete dialog;
    EXPECT_EQ(Open(twenty, 30)->nameEdit()->text(), twenty);
    delete dialog;
    EXPECT_TRUE(answers.empty()); // destroyed otherwise: nobody is told
}

TEST_F(RenameDialogTest, EmojiNeverEnterTheName)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    MeetingModifyNameDlg* dlg = Open(QStringLiteral("张") + smile + QStringLiteral("三"), 16);
    EXPECT_EQ(dlg->nameEdit()->text(), QStringLiteral("张三"));
    dlg->nameEdit()->setText(QStringLiteral("张三") + smile);
    EXPECT_EQ(dlg->nameEdit()->text(), QStringLiteral("张三"));
    dlg->nameEdit()->setText(QStringLiteral("李四"));
    EXPECT_EQ(dlg->Name(), QStringLiteral("李四"));
}

TEST_F(RenameDialogTest, PasteIsBlockedAndThereIsNoContextMenu)
{
    MeetingModifyNameDlg* dlg = Open(QStringLiteral("ab"), 16);
    EXPECT_EQ(dlg->nameEdit()->contextMenuPolicy(), Qt::NoContextMenu);
    struct Case {
        Qt::KeyboardModifiers mods;
        bool blocked;
    };
    const Case cases[] = {{Qt::ControlModifier, true},
                          {Qt::ControlModifier | Qt::ShiftModifier, true},
                          {Qt::NoModifier, false},
                          {Qt::ShiftModifier, false}};
    for (const Case& c : cases) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_V, c.mods, c.mods & Qt::ControlModifier ? QString() : "v");
        const bool filtered = QApplication::sendEvent(dlg->nameEdit(), &key) && !key.isAccepted();
        EXPECT_EQ(filtered, c.blocked) << int(c.mods);
    }
    // Plain keys still type.
    EXPECT_EQ(dlg->nameEdit()->text().count('v'), 2);
}

TEST_F(RenameDialogTest, AcceptButtonFollowsTheFieldAndBlanksAreRefused)
{
    MeetingModifyNameDlg* dlg = Open(QStringLiteral("abc"), 16);
    EXPECT_TRUE(dlg->acceptButton()->isEnabled());
    dlg->nameEdit()->clear();
    EXPECT_FALSE(dlg->acceptButton()->isEnabled());
    dlg->nameEdit()->setText(QStringLiteral("x"));
    EXPECT_TRUE(dlg->acceptButton()->isEnabled());

    dlg->nameEdit()->setText(QStringLiteral("   "));
    EXPECT_TRUE(dlg->acceptButton()->isEnabled());
    dlg->acceptButton()->click();
    EXPECT_TRUE(answers.empty());
    const QList<TipRecord> tips = TipHook::Records();
    ASSERT_EQ(tips.size(), 1);
    EXPECT_EQ(tips[0].text, QStringLiteral("昵称不能为空"));
    EXPECT_EQ(tips[0].timeoutMs, 3000);
    EXPECT_EQ(tips[0].parent, dlg);

    dlg->nameEdit()->setText(QStringLiteral("  新名字 "));
    dlg->acceptButton()->click();
    dlg->acceptButton()->click(); // a second click tells nobody again
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, 1);
    EXPECT_EQ(answers[0].name, QStringLiteral("新名字"));
    Removed();
}

TEST_F(RenameDialogTest, CloseAndCancelReportZeroWithTheLastValidText)
{
    for (int button = 0; button < 2; ++button) {
        answers.clear();
        MeetingModifyNameDlg* dlg = Open(QStringLiteral("old"), 16);
        dlg->nameEdit()->setText(QStringLiteral("typed"));
        (button == 0 ? dlg->closeButton() : dlg->cancelButton())->click();
        ASSERT_EQ(answers.size(), 1u) << button;
        EXPECT_EQ(answers[0].result, 0);
        EXPECT_EQ(answers[0].name, QStringLiteral("typed"));
        Removed();
    }
    // No callback: only closes.
    QPointer<MeetingModifyNameDlg> bare = new MeetingModifyNameDlg(&owner, nullptr, QStringLiteral("n"), 16);
    bare->cancelButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bare.isNull());
}

TEST(LayoutContactFrameTest, ChipShowsTheColourInitialAndName)
{
    struct Case {
        int index;
        const char* colour;
    };
    const Case cases[] = {{0, "#7D63EE"}, {1, "#76AAFF"}, {2, "#5FCB92"}, {3, "#C36DF1"}, {4, "#76AAFF"}, {-1, "#76AAFF"}};
    for (const Case& c : cases) {
        LayoutContactFrame chip;
        chip.SetContact(QStringLiteral("王五(主持人)"), c.index);
        EXPECT_EQ(chip.labelColor()->styleSheet(),
                  QStringLiteral("background:%1;border-radius: 12px;").arg(QLatin1String(c.colour)))
            << c.index;
        EXPECT_EQ(chip.initialLabel()->text(), QStringLiteral("王"));
        EXPECT_EQ(chip.nameLabel()->text(), QStringLiteral("王五(主持人)"));
    }
    // An empty name keeps the last initial and clears the name.
    LayoutContactFrame chip;
    chip.SetContact(QStringLiteral("ab"), 0);
    chip.SetContact(QString(), 1);
    EXPECT_EQ(chip.initialLabel()->text(), QStringLiteral("a"));
    EXPECT_TRUE(chip.nameLabel()->text().isEmpty());
}

TEST(InviteWidgetTest, TabsSwitchPanelsAndCopyPutsTheTextOnTheClipboard)
{
    InviteWidget w;
    w.show();
    struct Case {
        QPushButton* click;
        bool company;
    };
    const Case cases[] = {{nullptr, true}, {w.pushButtonInviteOther, false}, {w.pushButtonCompanyContact, true}};
    for (const Case& c : cases) {
        if (c.click)
            c.click->click();
        EXPECT_EQ(w.companyContactPanel->isVisible(), c.company);
        EXPECT_EQ(w.inviteOtherPanel->isVisible(), !c.company);
        EXPECT_EQ(w.tabIndicator->pos(), QPoint(c.company ? 302 : 398, 44));
        EXPECT_TRUE(w.pushButtonCompanyContact->styleSheet().contains(c.company ? "#5998FF" : "#1C1D20"));
        EXPECT_TRUE(w.pushButtonInviteOther->styleSheet().contains(c.company ? "#1C1D20" : "#5998FF"));
        EXPECT_TRUE(w.pushButtonInviteOther->styleSheet().startsWith("#pushButtonInviteOther{"));
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    w.SetInviteText(QStringLiteral("会议号：912 345 678"));
    w.pushButtonCopy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("会议号：912 345 678"));
}

} // namespace

namespace {

// The form sits inside the drop shadow's margin, the dialog grown round it,
// and its buttons stay inside the form.
TEST_F(RenameDialogTest, TheFormSitsInsideItsShadow)
{
    MeetingModifyNameDlg* dlg = Open(QStringLiteral("张三"), 16);
    QFrame* form = dlg->findChild<QFrame*>(QStringLiteral("frame"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->size(), QSize(400, 210));
    EXPECT_GT(form->x(), 0);
    EXPECT_GT(form->y(), 0);
    EXPECT_EQ(dlg->width(), form->width() + 2 * form->x());
    EXPECT_EQ(dlg->height(), form->height() + 2 * form->y());
    for (const char* name : {"cancelButton", "acceptButton", "label", "nameEdit"}) {
        QWidget* w = dlg->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(form->rect().contains(w->geometry())) << name;
    }
    // The shadow is painted by a backdrop under the form, across the dialog.
    const QWidget* backdrop = dlg->findChild<QWidget*>(QStringLiteral("shadowBackdrop"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(backdrop, nullptr) << "a drop shadow behind the form";
    EXPECT_EQ(backdrop->geometry(), dlg->rect());
    const QObjectList& order = dlg->children();
    EXPECT_LT(order.indexOf(const_cast<QWidget*>(backdrop)), order.indexOf(form)) << "below the form";
    delete dialog;
}

} // namespace

namespace {

bool Near(QRgb got, QColor want)
{
    return std::abs(qRed(got) - want.red()) <= 3 && std::abs(qGreen(got) - want.green()) <= 3 &&
           std::abs(qBlue(got) - want.blue()) <= 3;
}

// Half of the accept colour over the form: the disabled accept button.
QColor HalfBlueOver(const QColor& under)
{
    const QColor blue(0x59, 0x98, 0xFF);
    const double a = 0x80 / 255.0;
    return QColor(int(blue.red() * a + under.red() * (1 - a) + 0.5), int(blue.green() * a + under.green() * (1 - a) + 0.5),
                  int(blue.blue() * a + under.blue() * (1 - a) + 0.5));
}

// The form is painted in the skin's pop-up colour, and a disabled accept
// button in the half-transparent blue, under both skins.
TEST_F(RenameDialogTest, TheFormAndADisabledAcceptFollowTheSkin)
{
    const bool skin = IsNewSkin();
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "chat-app skin" : "dark skin");
        SetIsNewSkin(light);
        MeetingModifyNameDlg* dlg = Open(QStringLiteral("张三"), 16);
        dlg->nameEdit()->clear();
        ASSERT_FALSE(dlg->acceptButton()->isEnabled());
        QFrame* form = dlg->findChild<QFrame*>(QStringLiteral("frame"));
        ASSERT_NE(form, nullptr);
        const QImage shot = form->grab().toImage();
        const QColor background(GetPopDlgBkColor());
        // Between the name field and the buttons nothing but the form.
        const QPoint bare(form->width() / 2, (dlg->nameEdit()->geometry().bottom() + dlg->acceptButton()->y()) / 2);
        EXPECT_TRUE(Near(shot.pixel(bare), background)) << QColor(shot.pixel(bare)).name().toStdString();
        const QPoint inAccept = dlg->acceptButton()->geometry().topLeft() + QPoint(6, 6);
        EXPECT_TRUE(Near(shot.pixel(inAccept), HalfBlueOver(background)))
            << QColor(shot.pixel(inAccept)).name().toStdString();
        delete dialog;
    }
    SetIsNewSkin(skin);
}

} // namespace
