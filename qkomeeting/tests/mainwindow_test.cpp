// The main window after login: the home page's action buttons and pages, the
// navigation bar, the window's pop-ups, grey overlay, close rule, tray slots
// and dragging, and the road from a real sign-in to the main window.
#include "appdlgbase.h"
#include "applogindlg.h"
#include "apploginwgt.h"
#include "ckosignallistener.h"
#include "controllerfixture.h"
#include "meetingcontroller.h"
#include "dlgprofileenterprise.h"
#include "labelforimage.h"
#include "mainui_cancelappointment.h"
#include "mainui_close.h"
#include "mainui_meeting_schedulemeetingwgt.h"
#include "mainuidlg.h"
#include "mainuimeetingappointmeeting.h"
#include "mainuimeetingjoinwgt.h"
#include "mainuimeetingmymeetingfrm.h"
#include "mainuimeetingplannedwgt.h"
#include "mainuimeetingsharedlg.h"
#include "mainuimymeetingmanagerfrm.h"
#include "mainuimeetingstartwgt.h"
#include "mainuimeetingwgt.h"
#include "mainuinavwgt.h"
#include "mainuisettinggeneralfrm.h"
#include "mainuisettingwgt.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "selectbutton.h"
#include "testenv.h"
#include "tiphook.h"
#include "velmoraappmanager.h"
#include "meetingcontrolleraccess.h"
#include "testhooks.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace {

// Tests the window shown after login from its smallest part upwards: single action buttons, the
// home page, the navigation bar, the whole window, and at last sign-ins against a local cloud. The
// earlier groups build their widgets directly and drive them with presses, slot calls and emitted
// signals, while the last one takes both windows from VelmoraAppManager. State is shared through
// process-wide objects such as CGlobal, QGlobalData and MeetingController, so tests set the values
// they depend on first and take their own managers, listeners and factories out afterwards.
// Presses are sent without a release, because the action buttons respond to the press itself.
void Press(QWidget* widget, QPoint pos = QPoint(5, 5))
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, pos);
}

// ---- action button ---------------------------------------------------------

TEST(SelectButtonTest, CaptionsAndIconsPerIndex)
{
    QWidget parent;
    struct Case {
        int index;
        const char* caption;
        const char* icon;
    };
    // Indexes 6 and -1 lie outside the six real buttons: they get an empty caption and fall back
    // to the icon of index 0 instead of failing.
    const Case cases[] = {
        {0, "我的会议", "MainSetMyMeeting"},        {1, "加入会议", "MainSetJoinMeeting"},
        {2, "发起会议", "MainSetStartMeeting"},     {3, "预约会议", "MainSetHistoryMeeting"},
        {4, "屏幕共享", "MainSetShareScreen"},      {5, "会控助手", "MainSetMeetingAssistant"},
        {6, "", "MainSetMyMeeting"},                {-1, "", "MainSetMyMeeting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        SelectButton button(&parent, c.index);
        EXPECT_EQ(button.findChild<QLabel*>(QStringLiteral("text"))->text(), QString::fromUtf8(c.caption));
        EXPECT_TRUE(SelectButton::IconPath(c.index).contains(QLatin1String(c.icon)));
        const QImage icon = button.findChild<LabelForImage*>(QStringLiteral("icon"))->Image();
        ASSERT_FALSE(icon.isNull()) << "the icon file renders";
        EXPECT_EQ(icon.size(), QSize(48, 48));
        EXPECT_FALSE(button.IsSelected());
        // The parent is never shown, so isVisible() would be false whatever the line's state.
        // isVisibleTo() tells whether the line would appear once the button did.
        EXPECT_FALSE(button.findChild<QFrame*>(QStringLiteral("line"))->isVisibleTo(&button));
        EXPECT_EQ(button.size(), QSize(184, 42));
    }
}

TEST(SelectButtonTest, IconsAreRenderedOncePerProcess)
{
    QWidget parent;
    SelectButton first(&parent, 0);
    // The count belongs to the process, not to a button. It is 1 whether this test runs alone or
    // after another that built buttons, so the first button must render the icons of all indexes
    // in one pass; the loop over 0 to 5 then adds nothing.
    const int renders = SelectButton::IconRenderCount();
    EXPECT_EQ(renders, 1);
    for (int i = 0; i < 6; ++i)
        SelectButton another(&parent, i);
    EXPECT_EQ(SelectButton::IconRenderCount(), renders);
}

TEST(SelectButtonTest, PressSelectsOnceAndOnlyOthersDeselect)
{
    QWidget parent;
    // Index 6 has no caption of its own, yet selection and the signal work the same and carry that
    // number.
    SelectButton button(&parent, 6);
    QSignalSpy selected(&button, &SelectButton::mySigSelected);
    auto* line = button.findChild<QFrame*>(QStringLiteral("line"));
    auto* back = button.findChild<QFrame*>(QStringLiteral("backFrame"));
    // The background has three states: no style sheet before the first selection, one colour while
    // selected, and an explicit other colour after deselection. It does not return to the empty
    // style sheet.
    EXPECT_TRUE(back->styleSheet().isEmpty()) << "never selected: the parent's background";

    Press(&button);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toUInt(), 6u);
    EXPECT_TRUE(button.IsSelected());
    EXPECT_TRUE(line->isVisibleTo(&button));
    EXPECT_TRUE(back->styleSheet().contains(QStringLiteral("rgba(237,237,242,1)")));

    Press(&button);
    EXPECT_EQ(selected.count(), 1) << "an already selected button says nothing";

    // The slot receives the index that was chosen somewhere in the column. A button keeps its mark
    // for its own index and drops it for another, which is how a group stays exclusive.
    button.mySlotSelected(6);
    EXPECT_TRUE(button.IsSelected()) << "its own index keeps it";
    button.mySlotSelected(2);
    EXPECT_FALSE(button.IsSelected());
    EXPECT_FALSE(line->isVisibleTo(&button));
    EXPECT_TRUE(back->styleSheet().contains(QStringLiteral("#F7F7FA")));
    button.mySlotSelected(2);
    EXPECT_FALSE(button.IsSelected()) << "an unselected button is left alone";

    // markSelected() and selectOther() change the state from code. Only a press reports through
    // mySigSelected, so a page can restore a mark without starting a new page change.
    button.markSelected();
    EXPECT_TRUE(button.IsSelected());
    EXPECT_EQ(selected.count(), 1) << "marking raises no signal";
    button.selectOther();
    EXPECT_FALSE(button.IsSelected());
}

// ---- home page ---------------------------------------------------------------

class HomePageTest : public ::testing::Test {
protected:
    // Built here and not in a member initialiser, so the temporary home and the client fixture are
    // in place before the page is constructed.
    void SetUp() override { page = std::make_unique<MainUiMeetingWgt>(); }
    // Destroys the page while the client fixture and the temporary home still exist.
    void TearDown() override { page.reset(); }
    // The indexes of the marked buttons.
    QList<int> Marked() const
    {
        // A list shows no mark and several marks as clearly as a single one, so comparing it with
        // {3} also proves that the other five buttons are unmarked. Indexes come out in ascending
        // order.
        QList<int> marked;
        for (int i = 0; i < 6; ++i)
            if (page->Button(i)->IsSelected())
                marked << i;
        return marked;
    }

    // Members are built from top to bottom and destroyed in reverse, so the client fixture lives
    // inside the lifetime of the temporary home and the page inside both.
    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<MainUiMeetingWgt> page;
};

TEST_F(HomePageTest, StartsOnMyMeetingsWithTheColumnInItsOrder)
{
    EXPECT_EQ(page->CurrentIndex(), 0);
    EXPECT_EQ(Marked(), QList<int>{0});
    EXPECT_EQ(page->Stack()->currentWidget(), page->Page(0));
    EXPECT_EQ(page->Stack()->count(), 8) << "the form's two empty pages and the six pages";
    // Index order is not screen order: 0 to 3 go down in steps of 51, then comes index 5 at 244
    // and below it index 4 at 294.
    const int ys[6] = {40, 91, 142, 193, 294, 244};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(page->Button(i)->pos(), QPoint(0, ys[i])) << i;
    for (const char* hidden : {"barCode", "scanText1", "scanText2"})
        EXPECT_TRUE(page->findChild<QLabel*>(QLatin1String(hidden))->isHidden()) << hidden;
    EXPECT_EQ(page->Page(1), page->GetJoinWgt());
    EXPECT_EQ(static_cast<QWidget*>(page->GetStartWgt()), page->Page(2));
}

TEST_F(HomePageTest, PressingAButtonShowsItsPageAndUnmarksTheLastOne)
{
    page->show();
    // The trailing 0 and 3 return to pages shown earlier, so a page or mark that works only the
    // first time would be noticed.
    for (int i : {1, 2, 3, 4, 5, 0, 3}) {
        SCOPED_TRACE(i);
        Press(page->Button(i));
        EXPECT_EQ(page->CurrentIndex(), i);
        EXPECT_EQ(page->Stack()->currentWidget(), page->Page(i));
        EXPECT_EQ(Marked(), QList<int>{i});
    }
}

TEST_F(HomePageTest, DirectSelectionsMarkOnlyMyMeetings)
{
    struct Case {
        uint index;
        int shownPage; // index of Page(); -1 for none of them
        QList<int> marked;
    };
    // Index 7 has no page: the stack falls back to Page(0), but CurrentIndex() still answers 7 and
    // no button is marked, so the index does not prove which page is showing. Selecting 2, 5 or 1
    // from code clears the marks without setting one, because those buttons are marked by their
    // press; only 0 is marked here too.
    const Case cases[] = {
        {2, 2, {}}, {7, 0, {}}, {0, 0, {0}}, {5, 5, {}}, {1, 1, {}}, {0, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        page->mySlotWhichItemSelect(c.index);
        EXPECT_EQ(page->CurrentIndex(), static_cast<int>(c.index));
        EXPECT_EQ(page->Stack()->currentWidget(), page->Page(c.shownPage));
        EXPECT_EQ(Marked(), c.marked);
    }
}

TEST_F(HomePageTest, EditShowsTheScheduleFormWhateverTheId)
{
    // Neither id belongs to a meeting made by this test, so the switch to page 3 cannot depend on
    // finding one.
    for (int id : {42, 0}) {
        SCOPED_TRACE(id);
        // Going back to page 0 in each round keeps the second id from passing on what the first
        // one left behind.
        page->mySlotWhichItemSelect(0);
        page->editMetting(id);
        EXPECT_EQ(page->CurrentIndex(), 3);
        EXPECT_EQ(page->Stack()->currentWidget(), page->Page(3));
        EXPECT_EQ(Marked(), QList<int>{}) << "a direct call marks no button";
    }
    page->ResetToMyMeetings();
    EXPECT_EQ(page->CurrentIndex(), 0);
    EXPECT_EQ(Marked(), QList<int>{0});
}

TEST_F(HomePageTest, AScheduledMeetingReturnsToMyMeetingsSilently)
{
    Press(page->Button(3));
    ASSERT_EQ(Marked(), QList<int>{3});
    // Watches button 0 from after the press on button 3. The return must mark it without
    // mySigSelected, since that signal is what a press uses to ask for a page change.
    QSignalSpy selected(page->Button(0), &SelectButton::mySigSelected);
    emit page->GetAppointWgt()->sigAppointMeetingSuccess();
    EXPECT_EQ(page->CurrentIndex(), 0);
    EXPECT_EQ(page->Stack()->currentWidget(), page->Page(0));
    EXPECT_EQ(Marked(), QList<int>{0});
    EXPECT_EQ(selected.count(), 0);
}

TEST_F(HomePageTest, SelectingTheJoinPageAgainRefillsItsName)
{
    page->mySlotWhichItemSelect(1);
    auto* name = page->GetJoinWgt()->findChild<QLineEdit*>(QStringLiteral("leMeetingName"));
    ASSERT_NE(name, nullptr);
    QGlobalFunc::SaveLastJoinNameAsync(QStringLiteral("Bea"));
    // The name is saved asynchronously; selecting the page before it can be read back could refill
    // the field with the older name.
    SpinUntil([&] { return QGlobalFunc::GetLastJoinName() == QStringLiteral("Bea"); });
    // A different text in the field makes the refill visible. The join page is already the current
    // one, so selecting it again must not be skipped as a change to the same page.
    name->setText(QStringLiteral("typed"));
    page->mySlotWhichItemSelect(1);
    EXPECT_EQ(name->text(), QStringLiteral("Bea"));
}

TEST_F(HomePageTest, RelaysPageRequestsAndWindowButtons)
{
    QSignalSpy meeting(page.get(), &MainUiMeetingWgt::MainUiMeetingSignal);
    QSignalSpy grey(page.get(), &MainUiMeetingWgt::showGrayWindow);
    QSignalSpy ungrey(page.get(), &MainUiMeetingWgt::hideGrayWindow);
    QSignalSpy min(page.get(), &MainUiMeetingWgt::mySig_Min);
    QSignalSpy close(page.get(), &MainUiMeetingWgt::mySig_Close);

    // The value needs 37 bits. The relay keeps the lower 32, so 0x1234567890 arrives as 0x34567890
    // and the leading 0x12 is lost; a pointer wider than 32 bits would not survive this path.
    emit page->GetJoinWgt()->MainuiMeetingJoinSignal(2079, uintptr_t(0x1234567890ULL));
    ASSERT_EQ(meeting.count(), 1);
    EXPECT_EQ(meeting.at(0).at(0).toInt(), 2079);
    EXPECT_EQ(meeting.at(0).at(1).toUInt(), 0x34567890u) << "the value as a 32-bit unsigned";
    emit page->GetJoinWgt()->showGrayWindow();
    emit page->GetJoinWgt()->hideGrayWindow();
    EXPECT_EQ(grey.count(), 1);
    EXPECT_EQ(ungrey.count(), 1);

    // A click and a direct call of the slot both have to end in the same signal, hence two of each
    // below.
    page->findChild<QPushButton*>(QStringLiteral("minButton"))->click();
    page->myMinSlot();
    page->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    page->myCloseSlot();
    EXPECT_EQ(min.count(), 2);
    EXPECT_EQ(close.count(), 2);
}

// The picture-only window buttons carry names a screen reader can say.
TEST_F(HomePageTest, WindowButtonsHaveAccessibleNames)
{
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("minButton"))->accessibleName(), QStringLiteral("最小化"));
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("closeButton"))->accessibleName(), QStringLiteral("关闭"));
}

TEST_F(HomePageTest, ContactListIsAskedOnTheFirstShowAfterStartAndAfterLogout)
{
    QGlobalData* hub = QGlobalData::Instance();
    // The flag sits in the process-wide hub and may have been set by an earlier test; without
    // clearing it the first show could stay silent.
    hub->m_bContactListRequested = false;
    QSignalSpy asked(hub, &QGlobalData::sigSDKThreadReqGetContactList);
    page->show();
    page->hide();
    page->show();
    // Two shows, one request: the first sets the flag that silences the second. ClearContactList()
    // is what lets the next show ask again.
    EXPECT_EQ(asked.count(), 1);
    hub->ClearContactList(); // as a logout does
    page->hide();
    page->show();
    EXPECT_EQ(asked.count(), 2);
}

TEST_F(HomePageTest, StackKeepsFifteenPixelsFreeOverRepeatedResizes)
{
    page->resize(860, 602);
    page->show();
    const int first = page->Stack()->height();
    // 602 - 28 - 15 leaves 559 for the stack.
    EXPECT_EQ(first, 602 - 28 - 15);
    // Going down to 600 and back must give 559 again. A height computed from the stack's previous
    // height, and not from the page's, would lose some pixels with every resize.
    page->resize(860, 600);
    page->resize(860, 602);
    EXPECT_EQ(page->Stack()->height(), first);
}

// ---- navigation bar ---------------------------------------------------------

TEST(NavBarTest, ClicksGiveTheirIdsAndSelectTheirButton)
{
    km::test::TempHome home;
    ClientFixture client;
    MainUiNavWgt bar;
    QSignalSpy ids(&bar, &MainUiNavWgt::sigNavButtonClicked);
    EXPECT_FALSE(bar.MeetingButton()->IsSelected());
    EXPECT_FALSE(bar.SettingButton()->IsSelected());
    // -1 stands for no colour, the state in which the head shows the default picture.
    EXPECT_EQ(bar.ProfileButton()->ColorIndex(), -1);

    bar.SettingButton()->click();
    EXPECT_TRUE(bar.SettingButton()->IsSelected());
    EXPECT_FALSE(bar.MeetingButton()->IsSelected());
    bar.MeetingButton()->click();
    bar.MeetingButton()->click();
    EXPECT_TRUE(bar.MeetingButton()->IsSelected());
    EXPECT_FALSE(bar.SettingButton()->IsSelected());
    bar.ProfileButton()->click();
    EXPECT_TRUE(bar.IsProfileChecked()) << "the checked state opens the pop-up";
    QList<int> got;
    for (const auto& call : ids)
        got << call.at(0).toInt();
    // The ids are 2 for settings, 1 for meetings and 0 for the profile. The second click on the
    // already selected meeting button is reported as well, unlike with SelectButton, so a receiver
    // must cope with repeats.
    EXPECT_EQ(got, (QList<int>{2, 1, 1, 0}));

    EXPECT_EQ(bar.ProfileButton()->geometry(), QRect(14, 42, 36, 36));
    EXPECT_EQ(bar.MeetingButton()->geometry(), QRect(0, 1, 63, 58));
    EXPECT_EQ(bar.SettingButton()->geometry(), QRect(0, 89, 63, 58));
    EXPECT_EQ(bar.ProfileButton()->focusPolicy(), Qt::NoFocus);
}

TEST(NavBarTest, LoggedOutHeadIsTheDefaultPicture)
{
    km::test::TempHome home;
    ClientFixture client;
    // The login state belongs to a process-wide helper; with a user left over from another test
    // the head would rightly show that user.
    ASSERT_FALSE(CKoAccountHelper::GetInstance().IsUserLogon());
    MainUiNavWgt bar;
    // A made-up text and colour ensure that the checks below see a real reset and not just the
    // initial state.
    bar.ProfileButton()->setText(QStringLiteral("X"));
    bar.ProfileButton()->SetColorIndex(2);
    emit QGlobalData::Instance()->sigModifyNameSuccess();
    EXPECT_EQ(bar.ProfileButton()->text(), QString());
    EXPECT_EQ(bar.ProfileButton()->ColorIndex(), -1);
}

// ---- main window ------------------------------------------------------------

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both values live in CGlobal and outlast a test. In this combination a close hides the
        // window without asking; tests that want the question switch the first flag on themselves.
        CGlobal::Instance().SetFirstCloseApp(false);
        CGlobal::Instance().m_bMiniOrExit = false;
        window = std::make_unique<MainUiDlg>();
    }
    void TearDown() override
    {
        // The window goes first, while the fixture's members still exist. The pointer is cleared
        // so that later tests do not reach a manager that lived on a test's stack.
        window.reset();
        QGlobalData::Instance()->m_pAppManager = nullptr;
    }
    // Turns a position inside the visible card into window coordinates. The shadow shifts it by 16
    // in both directions, so (800, 500) becomes (816, 516).
    QPoint InCard(QPoint p) const { return window->GrayOverlay()->parentWidget()->mapTo(window.get(), p); }
    // Sends the press to the window itself, past whatever child lies under the point, so it is the
    // window's own position check that gets tested. The global position is filled in as well,
    // because a drag is followed on the screen and not inside the moving window.
    void PressAt(QPoint windowPos, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent press(QEvent::MouseButtonPress, windowPos, window->mapToGlobal(windowPos), button, button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &press);
    }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<MainUiDlg> window;
};

TEST_F(MainWindowTest, BuiltHiddenAsTheGreyProviderWithTheHomePageFirst)
{
    EXPECT_FALSE(window->isVisible());
    // The cast selects the GrayProvider part of the window, whose address need not equal that of
    // the MainUiDlg object.
    EXPECT_EQ(CGlobal::Instance().m_pGrayProvider, static_cast<GrayProvider*>(window.get()));
    EXPECT_EQ(window->PageStack()->currentIndex(), 0);
    EXPECT_EQ(window->PageStack()->widget(0), window->HomePage());
    EXPECT_EQ(window->PageStack()->widget(1), window->SettingPage());
    EXPECT_TRUE(window->NavBar()->MeetingButton()->IsSelected());
    // A shadow of 16 on each side turns the card of 920 by 600 into a window of 952 by 632.
    EXPECT_EQ(window->size(), QSize(920 + 32, 600 + 32)) << "the shadow's margins";
    EXPECT_EQ(InCard(QPoint(0, 0)), QPoint(16, 16));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    ASSERT_NE(window->TrayIcon(), nullptr);
    EXPECT_FALSE(window->CloseDialog()->isVisible());
    // Destroyed early to look at what the destructor leaves behind; the reset in TearDown then
    // finds an empty pointer and does nothing.
    window.reset();
    EXPECT_EQ(CGlobal::Instance().m_pGrayProvider, nullptr) << "no dangling provider";
}

TEST_F(MainWindowTest, NavigationIdsPickThePage)
{
    window->show();
    struct Case {
        int id;
        int page;
    };
    // Id 7 is unknown and leaves the page as it was: it follows id 2, so page 1 stays. The profile
    // pop-up is closed for it all the same.
    const Case cases[] = {{2, 1}, {1, 0}, {2, 1}, {7, 1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Checked anew in each round, since the previous round has just unchecked it.
        window->NavBar()->SetProfileChecked(true);
        window->slotMainNavButtonClicked(c.id);
        EXPECT_EQ(window->PageStack()->currentIndex(), c.page);
        EXPECT_FALSE(window->NavBar()->IsProfileChecked());
        EXPECT_FALSE(window->ProfilePage()->isVisible());
    }
}

TEST_F(MainWindowTest, SettingsEntryShowsTheSettingsWindowOnItsGeneralPage)
{
    window->show();
    window->NavBar()->SettingButton()->click();
    auto* settings = qobject_cast<MainUISettingWgt*>(window->PageStack()->currentWidget());
    ASSERT_NE(settings, nullptr) << "the real settings window, not a stand-in";
    EXPECT_EQ(settings, window->SettingPage());
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(window->HomePage()->isVisible());
    EXPECT_EQ(settings->CurrentIndex(), 0);
    EXPECT_TRUE(settings->GeneralPage()->isVisible());
    window->NavBar()->MeetingButton()->click();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(window->HomePage()->isVisible());
}

// Kept outside the test because qInstallMessageHandler() takes a plain function pointer, which
// cannot carry captured variables.
QStringList g_logLines;
void KeepLogLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_logLines << text;
}

TEST_F(MainWindowTest, SettingsWindowButtonsActOnTheMainWindow)
{
    window->show();
    window->slotMainNavButtonClicked(2);
    MainUISettingWgt* settings = window->SettingPage();

    emit settings->showGrayWindow();
    EXPECT_TRUE(window->GrayOverlay()->isVisible());
    emit settings->hideGrayWindow();
    EXPECT_FALSE(window->GrayOverlay()->isVisible());

    // A drag out of the maximised state is told to the settings window.
    g_logLines.clear();
    // The handler is swapped in just around the emit, so the collected lines come from that
    // moment, and it is put back before the checks so that their own output takes the usual way.
    QtMessageHandler previous = qInstallMessageHandler(KeepLogLine);
    emit window->mySig_ReverseNormal();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_logLines.contains(QStringLiteral("MainUI Setting Reverse Normal Slot"))) << g_logLines.join('|').toStdString();

    CGlobal::Instance().SetFirstCloseApp(false);
    CGlobal::Instance().m_bMiniOrExit = false;
    // The settings page's close button takes the same road as the home page's, so the stored
    // choice decides here too.
    emit settings->mySig_Close();
    EXPECT_FALSE(window->isVisible()) << "hidden to the tray by the stored choice";
}

TEST_F(MainWindowTest, LogoutAndResetReturnTheSettingsToGeneral)
{
    MainUISettingWgt* settings = window->SettingPage();
    settings->mySlotWhichItemSelect(1);
    ASSERT_EQ(settings->CurrentIndex(), 1);
    // The signal is named as a string, so the compiler does not notice a rename; Qt would merely
    // warn and return false, and the check below would then fail.
    QMetaObject::invokeMethod(window->ProfilePage(), "profileFrmSignalLogout");
    EXPECT_EQ(settings->CurrentIndex(), 0);

    // Moved off the general page once more, because the logout has already reset it and
    // ResetPages() must be seen to work on its own.
    settings->mySlotWhichItemSelect(1);
    ASSERT_EQ(settings->CurrentIndex(), 1);
    window->ResetPages();
    EXPECT_EQ(settings->CurrentIndex(), 0);
}

TEST_F(MainWindowTest, ProfileButtonOpensAndClosesThePopUpBesideTheBar)
{
    window->show();
    QPushButton* head = window->NavBar()->ProfileButton();
    head->click();
    ASSERT_TRUE(window->NavBar()->IsProfileChecked());
    QWidget* popup = window->ProfilePage();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_FALSE(window->EnterpriseProfilePage()->isVisible());
    const QPoint bar = window->NavBar()->mapToGlobal(QPoint(0, 0));
    // Compared in screen coordinates, which hold even if the pop-up and the bar do not share a
    // parent.
    EXPECT_EQ(popup->mapToGlobal(QPoint(0, 0)), bar + QPoint(64, 40));

    head->click();
    EXPECT_FALSE(window->NavBar()->IsProfileChecked());
    EXPECT_FALSE(popup->isVisible());

    // A press in the window outside the pop-up closes it too.
    head->click();
    ASSERT_TRUE(popup->isVisible());
    // (800, 500) in the card lies well away from the pop-up beside the bar, so it counts as a
    // press outside.
    PressAt(InCard(QPoint(800, 500)));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(window->NavBar()->IsProfileChecked());
}

TEST_F(MainWindowTest, GreyOverlayLeavesTheBarFreeAndClosesThePopUp)
{
    window->show();
    window->NavBar()->ProfileButton()->click();
    ASSERT_TRUE(window->ProfilePage()->isVisible());
    window->mainUiGrayWindow();
    EXPECT_TRUE(window->GrayOverlay()->isVisible());
    // The overlay begins where the bar of width 64 ends and covers the rest of the card: 920 - 64
    // = 856.
    EXPECT_EQ(window->GrayOverlay()->geometry(), QRect(64, 0, 856, 600));
    EXPECT_FALSE(window->ProfilePage()->isVisible());
    EXPECT_FALSE(window->NavBar()->IsProfileChecked());
    window->mainUiDisableGrayWindow();
    EXPECT_FALSE(window->GrayOverlay()->isVisible());

    // Other windows grey it through the provider.
    CGlobal::Instance().m_pGrayProvider->mainUiGrayWindow();
    EXPECT_TRUE(window->GrayOverlay()->isVisible());
    // The provider interface and the pages' signals work on one overlay, so a page can lift the
    // grey that another window asked for.
    emit window->HomePage()->hideGrayWindow();
    EXPECT_FALSE(window->GrayOverlay()->isVisible());
}

TEST_F(MainWindowTest, CloseAsksFirstThenHidesByTheStoredChoice)
{
    CGlobal& global = CGlobal::Instance();
    global.SetFirstCloseApp(true);
    window->show();
    window->close();
    EXPECT_TRUE(window->isVisible()) << "the close event is ignored";
    EXPECT_TRUE(window->CloseDialog()->isVisible());
    // Cancelling removes the question, so that the later check for a hidden dialog concerns the
    // second close and not a leftover of the first.
    window->CloseDialog()->findChild<QPushButton*>(QStringLiteral("pbCancel"))->click();

    global.SetFirstCloseApp(false);
    global.m_bMiniOrExit = false;
    emit window->HomePage()->mySig_Close();
    EXPECT_FALSE(window->isVisible()) << "hidden to the tray";
    EXPECT_FALSE(window->CloseDialog()->isVisible());
}

TEST_F(MainWindowTest, TraySlotsByStateAndReason)
{
    // The manager is not initialised and opens no windows; it only gives the tray slots the state,
    // logged out or in a meeting, by which they choose.
    VelmoraAppManager manager;
    QGlobalData::Instance()->m_pAppManager = &manager;
    QGlobalData* hub = QGlobalData::Instance();
    QSignalSpy startup(hub, &QGlobalData::sigTrayIconShowstartupdlg);
    QSignalSpy hideRoom(hub, &QGlobalData::sigTrayIconHideMeetingRoom);
    QSignalSpy exitMeeting(hub, &QGlobalData::sigTrayIconExitMeeting);

    window->on_activatedSysTrayIcon(QSystemTrayIcon::DoubleClick);
    window->on_activatedSysTrayIcon(QSystemTrayIcon::Context);
    EXPECT_EQ(startup.count(), 0) << "only a single click counts";
    window->on_activatedSysTrayIcon(QSystemTrayIcon::Trigger);
    EXPECT_EQ(startup.count(), 1) << "logged out: the start-up window";
    EXPECT_FALSE(window->isVisible());

    // During a meeting the same click goes to the meeting room instead of the start-up window, and
    // the exit action asks to leave the meeting. The start-up count therefore stays at 1.
    manager.OnMeetingStarted();
    window->on_activatedSysTrayIcon(QSystemTrayIcon::Trigger);
    window->on_exitAppAction();
    EXPECT_EQ(hideRoom.count(), 1);
    EXPECT_EQ(exitMeeting.count(), 1);
    EXPECT_EQ(startup.count(), 1);
    // Leaves the meeting state before the local manager is destroyed.
    manager.OnMeetingEnded(65561, QString());

    emit hub->sigDeleteTrayIcon();
    EXPECT_EQ(window->TrayIcon(), nullptr);
    // A repeated request must find the pointer already null and do nothing, otherwise the icon
    // would be deleted twice.
    emit hub->sigDeleteTrayIcon();
    EXPECT_EQ(window->TrayIcon(), nullptr);
}

TEST_F(MainWindowTest, DragZonesAreTheTopAndLeftStrips)
{
    window->show();
    struct Case {
        QPoint pos;
        bool drags;
    };
    // Positions are window coordinates with the shadow's margin included. A drag starts where y is
    // below 60 or x below 84: (500, 59) drags and (500, 60) does not, (83, 300) drags and (84,
    // 300) does not. (900, 10) shows that the top strip reaches far to the right.
    const Case cases[] = {{{500, 59}, true}, {{500, 60}, false}, {{83, 300}, true},
                          {{84, 300}, false}, {{900, 10}, true}, {{400, 400}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1,%2").arg(c.pos.x()).arg(c.pos.y()).toStdString());
        PressAt(c.pos);
        EXPECT_EQ(window->IsDragging(), c.drags);
        // Follows Qt's convention for a release: the button that changed is the left one and the
        // set of buttons still held is empty.
        QMouseEvent release(QEvent::MouseButtonRelease, c.pos, window->mapToGlobal(c.pos), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &release);
        EXPECT_FALSE(window->IsDragging());
    }
}

TEST_F(MainWindowTest, DragMovesTheWindowAndAnnouncesIt)
{
    window->move(100, 100);
    window->show();
    QSignalSpy posted(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg);
    const QPoint start(300, 20);
    PressAt(start);
    // Taken before the move is sent; once the window has moved, the same local point maps to
    // another place on the screen.
    const QPoint globalStart = window->mapToGlobal(start);
    // Qt reports a move with no changed button and the held ones in the second argument; the left
    // button there marks it as a drag.
    QMouseEvent move(QEvent::MouseMove, start + QPoint(30, 40), globalStart + QPoint(30, 40), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    const QPoint before = window->pos();
    QCoreApplication::sendEvent(window.get(), &move);
    EXPECT_EQ(window->pos(), before + QPoint(30, 40));
    // The announcement travels through the signal listener and may arrive after the move handler
    // has returned, so it is waited for.
    ASSERT_TRUE(SpinUntil([&] { return posted.count() > 0; }));
    EXPECT_EQ(posted.at(0).at(0).value<KoMsgPayload>().msg(), 65551);
}

TEST_F(MainWindowTest, LogoutAndPageRequestsGoToTheManager)
{
    QSignalSpy requests(window.get(), &MainUiDlg::mainUiSignal);
    // The two requests take different forms: a logout from the profile page becomes a message of
    // the window's own with value 1, while the home page's number and value pass through
    // unchanged.
    QMetaObject::invokeMethod(window->ProfilePage(), "profileFrmSignalLogout");
    emit window->HomePage()->MainUiMeetingSignal(2079, 7);
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.at(0).at(0).toInt(), 65539);
    EXPECT_EQ(requests.at(0).at(1).toUInt(), 1u);
    EXPECT_EQ(requests.at(1).at(0).toInt(), 2079);
    EXPECT_EQ(requests.at(1).at(1).toUInt(), 7u);
}

TEST_F(MainWindowTest, ResetPagesReturnsToMyMeetings)
{
    window->slotMainNavButtonClicked(2);
    // Set separately because the slot above was called without a click on the bar. With the stack,
    // the bar's mark and the home page's index all moved away from their defaults, each reset
    // shows on its own.
    window->NavBar()->SelectSettingButton();
    window->HomePage()->mySlotWhichItemSelect(3);
    window->ResetPages();
    EXPECT_EQ(window->PageStack()->currentIndex(), 0);
    EXPECT_TRUE(window->NavBar()->MeetingButton()->IsSelected());
    EXPECT_FALSE(window->NavBar()->SettingButton()->IsSelected());
    EXPECT_EQ(window->HomePage()->CurrentIndex(), 0);
}

TEST_F(MainWindowTest, AnInvitationWithoutRecordIsIgnored)
{
    // The overlay staying hidden shows that the null record stops the handler before it greys the
    // window.
    emit QGlobalData::Instance()->sigShareMeetingInviteInfo(nullptr);
    EXPECT_FALSE(window->GrayOverlay()->isVisible());
}

// ---- from a real sign-in --------------------------------------------------

class MainWindowCloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGlobal::m_startType = 0;
        script = std::make_unique<localcloud::LocalCloudScript>();
        // If this fails, GoogleTest skips the test body but still runs TearDown, which therefore
        // has to cope with a manager that was never created.
        ASSERT_TRUE(script->ok());
        // Set before the manager starts, so that the answers of the account client have a receiver
        // from the first request on.
        CKoAccountHelper::GetInstance().SetListener(CKoSignalListener::GetInstance()->Listener());
        manager = std::make_unique<VelmoraAppManager>();
        QGlobalData::Instance()->m_pAppManager = manager.get();
    }
    void TearDown() override
    {
        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        // The order matters: log out, let the client settle while the manager can still receive
        // its messages, then clear the shared pointer, destroy the manager, and take the listener
        // away last. A test that has logged out itself, or never logged in, skips the first step.
        if (account.IsUserLogon())
            account.ProcessLogin(LogoutRequest);
        SettleAccountClient();
        QGlobalData::Instance()->m_pAppManager = nullptr;
        manager.reset();
        account.SetListener(nullptr);
    }

    // Signs a new account in on the start-up window's password page; the
    // main window, shown once the login went through.
    MainUiDlg* SignIn(const std::string& phone, const std::string& nick)
    {
        script->createAccount(phone, "secret1", nick);
        manager->velmoraInitialize();
        auto* start = qobject_cast<AppDlgBase*>(manager->GetStartupWindow());
        auto* main = qobject_cast<MainUiDlg*>(manager->GetMainWindow());
        // ASSERT macros need a function returning void, so the helper reports failure as a null
        // pointer and its callers assert on that.
        if (!start || !main)
            return nullptr;
        start->slotDlgManage(65540, 0);
        AppLoginWgt* form = start->LoginPage()->LoginForm();
        form->findChild<QLineEdit*>(QStringLiteral("accountEdit"))->setText(QString::fromStdString(phone));
        form->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("secret1"));
        form->findChild<QCheckBox*>(QStringLiteral("checkBoxAgree"))->setChecked(true);
        form->findChild<QPushButton*>(QStringLiteral("loginButton"))->click();
        // The login runs through the cloud and finishes after the click, so the main window's
        // appearance is the sign of success; after 15 seconds without it the result is null.
        return SpinUntil([&] { return main->isVisible(); }, 15000) ? main : nullptr;
    }
    static std::string Phone(int n)
    {
        // Multiplying by ten leaves the last digit to n, which must stay between 0 and 9 to keep
        // the numbers of one process apart: process 4321 with n = 1 gives "17100043211". The
        // result always has eleven digits.
        return "17" + std::to_string(100000000 + (getpid() * 10 + n) % 900000000).substr(0, 9);
    }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<localcloud::LocalCloudScript> script;
    std::unique_ptr<VelmoraAppManager> manager;
};

TEST_F(MainWindowCloudTest, SignInShowsTheMainWindowWithTheUsersHead)
{
    MainUiDlg* main = SignIn(Phone(1), "Zoe Ling");
    ASSERT_NE(main, nullptr);
    auto* start = qobject_cast<AppDlgBase*>(manager->GetStartupWindow());
    EXPECT_FALSE(start->isVisible());
    EXPECT_EQ(main->PageStack()->currentWidget(), main->HomePage());
    EXPECT_EQ(main->HomePage()->CurrentIndex(), 0);
    const QString shortName = QGlobalData::GetShortName(QStringLiteral("Zoe Ling"));
    // An empty short name would equal the text of a head that was never filled, and the wait below
    // would prove nothing.
    ASSERT_FALSE(shortName.isEmpty());
    // The head is filled from user data that may arrive after the window is shown, hence the
    // separate wait.
    EXPECT_TRUE(SpinUntil([&] { return main->NavBar()->ProfileButton()->text() == shortName; }, 5000))
        << main->NavBar()->ProfileButton()->text().toStdString();
    EXPECT_GE(main->NavBar()->ProfileButton()->ColorIndex(), 0);

    // Logging out from the profile card: the start-up window comes back and
    // the head falls back to the default picture.
    main->slotMainNavButtonClicked(2);
    CKoAccountHelper::GetInstance().ProcessLogin(LogoutRequest);
    QMetaObject::invokeMethod(main->ProfilePage(), "profileFrmSignalLogout");
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(start->isVisible());
    EXPECT_EQ(main->PageStack()->currentIndex(), 0) << "pages reset before hiding";
    EXPECT_TRUE(SpinUntil([&] { return main->NavBar()->ProfileButton()->ColorIndex() == -1; }));
    EXPECT_TRUE(SettleAccountClient(true));
}

TEST_F(MainWindowCloudTest, StartPageStartsTheUsersOwnMeeting)
{
    MainUiDlg* main = SignIn(Phone(2), "Max Start");
    ASSERT_NE(main, nullptr);
    MeetingController* mc = MeetingController::GetInstance();
    // A QPointer turns null when the room is destroyed elsewhere, so the delete at the end acts on
    // a living room or on null, never on a freed one.
    QPointer<RecordingRoom> room;
    MeetingControllerTestAccess::StopTimer(*mc);
    // Replaces the application's exit with an empty function, so that leaving the meeting cannot
    // end the test process.
    MeetingControllerTestAccess::SetAppExit(*mc, [] {});
    // The factory keeps a reference to the local pointer and must be removed before this test
    // returns.
    mc->SetMeetingRoomFactory([&room] {
        room = new RecordingRoom;
        return room.data();
    });
    // User information arrives separately from the login, and the personal meeting number read
    // next depends on it.
    ASSERT_TRUE(SpinUntil([] { return CKoSignalHelper::GetInstance().IsGetUserInfoSuccess(); }, 15000));
    const QString roomId = QString::fromStdString(CKoSignalHelper::GetInstance().GetUserRoomID());
    ASSERT_FALSE(roomId.isEmpty()) << "the account has a personal meeting number";

    MainUiMeetingWgt* home = main->HomePage();
    Press(home->Button(2));
    MainUIMeetingStartWgt* page = home->GetStartWgt();
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("lblMeetingNo"))->text(),
              QStringLiteral("（会议号：%1）").arg(roomId));
    // The spaces around the name show that it is trimmed before it reaches the controller, which
    // must hold "Max".
    page->findChild<QLineEdit*>(QStringLiteral("leMeetingName"))->setText(QStringLiteral("  Max  "));
    page->findChild<QLineEdit*>(QStringLiteral("leMeetingPassword"))->setText(QStringLiteral("2468"));
    page->findChild<QPushButton*>(QStringLiteral("pbStartMeeting"))->click();
    // The button is locked by the click, with a timer of 3000 ms beside it, so a second click
    // cannot start the meeting twice.
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("pbStartMeeting"))->isEnabled());
    EXPECT_EQ(page->ButtonTimer()->interval(), 3000);
    EXPECT_EQ(MeetingControllerTestAccess::JoinName(*mc), QStringLiteral("Max"));
    EXPECT_EQ(MeetingControllerTestAccess::Password(*mc), QStringLiteral("2468"));

    // Kept as a value and not asserted, because the clean-up below has to run even if no room
    // appeared: the factory still refers to a local variable.
    const bool entered = SpinUntil([&] { return !room.isNull(); }, 15000);
    EXPECT_TRUE(entered) << "the room is handed over after the start";
    // Finishes pending writes of the settings before the password is read back.
    CGlobal::FlushSettings();
    EXPECT_EQ(CGlobal::Instance().GetLocalStartPwd(), QStringLiteral("2468"));

    if (entered) {
        // Leaves the meeting on the signalling side first and then has the client close its room;
        // without a room there is nothing to leave.
        CKoSignalHelper::GetInstance().LeaveMeetingReq();
        emit QGlobalData::Instance()->sigExitMeetingRoom(0);
    }
    // Objects handed to deleteLater() are destroyed only when their deferred event is processed.
    // Forcing that here settles whether the room is already gone before the pointer is used below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SpinUntil([] { return false; }, 300);
    komeeting_test::WaitForSysConfigStore();
    mc->SetMeetingRoomFactory(nullptr);
    delete room.data();
}

TEST_F(MainWindowCloudTest, AScheduledMeetingAppearsInMyMeetings)
{
    MainUiDlg* main = SignIn(Phone(3), "Sue Plan");
    ASSERT_NE(main, nullptr);
    MainUiMeetingWgt* home = main->HomePage();
    ASSERT_TRUE(SpinUntil([] { return CKoSignalHelper::GetInstance().IsGetUserInfoSuccess(); }, 15000));
    MainUiMeetingMyMeetingFrm* lists = home->GetMyMeetingFrm();
    ASSERT_TRUE(SpinUntil([&] { return lists->isVisible() && lists->CurrentPage() == 1; }));
    // An empty list beforehand makes the single row found later the one scheduled here.
    EXPECT_TRUE(lists->PlannedRows().isEmpty());

    Press(home->Button(3));
    MainUiMeetingAppointMeeting* form = home->GetAppointWgt();
    ASSERT_TRUE(form->isVisible());
    form->findChild<QLineEdit*>(QStringLiteral("lineEditTitle"))->setText(QStringLiteral("Review"));
    // Drops earlier tips, so the exact comparison below covers just those raised by this click.
    TipHook::Clear();
    form->findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->click();
    // Read without waiting: the tip and the return to page 0 are there as soon as the click
    // returns. The list is filled later and gets a wait of its own.
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("预约成功")});
    EXPECT_EQ(home->CurrentIndex(), 0);
    EXPECT_TRUE(home->Button(0)->IsSelected());
    ASSERT_TRUE(SpinUntil([&] { return lists->PlannedRows().size() == 1; }, 5000));
    MainUiMeetingPlannedWgt* row = lists->PlannedRows().at(0);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Review"));
    EXPECT_EQ(row->ActionType(), 1) << "its creator starts it";
    EXPECT_FALSE(row->MeetingNumber().empty());
}

TEST_F(MainWindowCloudTest, ANewUserSchedulesOpensCopiesTheInvitationAndCancels)
{
    MainUiDlg* main = SignIn(Phone(4), "Ann Road");
    ASSERT_NE(main, nullptr);
    MainUiMeetingWgt* home = main->HomePage();
    ASSERT_TRUE(SpinUntil([] { return CKoSignalHelper::GetInstance().IsGetUserInfoSuccess(); }, 15000));
    MainUiMeetingMyMeetingFrm* lists = home->GetMyMeetingFrm();
    ASSERT_TRUE(SpinUntil([&] { return lists->isVisible() && lists->CurrentPage() == 1; }));

    // Schedule.
    Press(home->Button(3));
    MainUiMeetingAppointMeeting* form = home->GetAppointWgt();
    ASSERT_TRUE(form->isVisible());
    // The tags in the title show whether it is treated as markup somewhere; the detail view and
    // the copied invitation both have to contain them literally.
    form->findChild<QLineEdit*>(QStringLiteral("lineEditTitle"))->setText(QStringLiteral("Road <b>trip</b>"));
    form->findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->click();
    ASSERT_TRUE(SpinUntil([&] { return lists->PlannedRows().size() == 1; }, 5000));
    MainUiMeetingPlannedWgt* row = lists->PlannedRows().at(0);
    // Copied out now, because the row disappears with the cancellation while the id is still
    // needed to look the record up.
    const int id = row->GetAppointID();

    // Open its detail with a click on the row.
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    MainUi_Meeting_ScheduleMeetingWgt* detail = home->GetManagerFrm()->ScheduleDetail();
    ASSERT_TRUE(SpinUntil([&] { return detail->isVisible(); }));
    EXPECT_EQ(detail->AppointId(), id);
    EXPECT_TRUE(detail->IsCreatorView());
    EXPECT_EQ(detail->titleLabel->text(), QStringLiteral("Road <b>trip</b>")) << "plain text";
    // Spaces are removed on both sides, so the comparison concerns the digits and not their
    // grouping.
    const QString number = QString::fromStdString(row->MeetingNumber()).remove(QLatin1Char(' '));
    EXPECT_EQ(detail->meetingNum->text().remove(QLatin1Char(' ')), number);
    const std::optional<Json::Value> stored = script->get("appointment", std::to_string(id));
    // Proves that the record can be found under this id; otherwise its absence at the end would
    // say nothing about the cancellation.
    ASSERT_TRUE(stored.has_value());

    // Share and copy the invitation.
    QApplication::clipboard()->clear();
    bool copied = false;
    QTimer answer;
    // The click on the share button does not return until the dialog is closed, so the dialog has
    // to be operated by a timer that fires meanwhile. The flag keeps later ticks from pressing its
    // buttons again.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // The main window opens this dialog, not the detail view, so it is searched for among all
        // top-level windows.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* share = qobject_cast<MainUIMeetingShareDlg*>(top);
            if (!share || !share->isVisible() || copied)
                continue;
            copied = true;
            share->findChild<QPushButton*>(QStringLiteral("pbCopyMeetingInfo"))->click();
            share->findChild<QPushButton*>(QStringLiteral("pbClose"))->click();
        }
    });
    // Must be running before the click, which otherwise would wait for a dialog that nobody
    // closes.
    answer.start(5);
    detail->pushButtonShare->click();
    answer.stop();
    ASSERT_TRUE(copied) << "the main window opened no invitation";
    const QString invitation = QApplication::clipboard()->text();
    EXPECT_TRUE(invitation.contains(QStringLiteral("Road <b>trip</b>"))) << invitation.toStdString();
    EXPECT_TRUE(invitation.contains(detail->meetingNum->text())) << invitation.toStdString();
    EXPECT_TRUE(invitation.contains(detail->ShareUrl())) << invitation.toStdString();
    EXPECT_FALSE(detail->ShareUrl().isEmpty());

    // Cancel it.
    TipHook::Clear();
    bool confirmed = false;
    // This adds a second handler to the same timer. The first one is still connected but stays
    // idle, since copied is already true.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // The question is a child of the detail view, so it can be looked up there directly. It
        // may not exist yet at the first ticks, hence the null check.
        auto* question = detail->findChild<mainui_cancelappointment*>();
        if (!question || !question->isVisible() || confirmed)
            return;
        confirmed = true;
        question->findChild<QPushButton*>(QStringLiteral("pushButtonBind"))->click();
    });
    answer.start(5);
    detail->pushButtonCancel->click();
    answer.stop();
    EXPECT_TRUE(confirmed);
    // As with the invitation, the click returns after the question has been answered; tip, view
    // and list can be checked at once.
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("取消成功")});
    EXPECT_FALSE(detail->isVisible());
    EXPECT_TRUE(lists->isVisible());
    EXPECT_TRUE(lists->PlannedRows().isEmpty());
    EXPECT_FALSE(script->get("appointment", std::to_string(id)).has_value()) << "gone from the cloud";
}

TEST_F(MainWindowCloudTest, ThirdPartyLoginForAStartOpensTheStartPage)
{
    manager->velmoraInitialize();
    auto* start = qobject_cast<AppDlgBase*>(manager->GetStartupWindow());
    auto* main = qobject_cast<MainUiDlg*>(manager->GetMainWindow());
    ASSERT_NE(start, nullptr);
    ASSERT_NE(main, nullptr);
    // The launch type decides where the third-party login leads: with "1" it opens page 2 of the
    // home page, the start page.
    CGlobal::Instance().m_qstrLaunchType = QStringLiteral("1");
    // The success message is handed straight to the start-up window's slot, so no account signs in
    // and TearDown has nobody to log out.
    start->on_middleLayerPostMsg(KoMsgPayload::Adopt(WM_LOGIN_THIRD_SUCCESS, 0, 0));
    // The value lives in CGlobal and would steer the logins of later tests, so it is cleared
    // before the first check can fail.
    CGlobal::Instance().m_qstrLaunchType.clear();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->HomePage()->CurrentIndex(), 2);
    EXPECT_EQ(main->HomePage()->Stack()->currentWidget(), main->HomePage()->Page(2));
    EXPECT_TRUE(SettleAccountClient(true));
}

} // namespace
