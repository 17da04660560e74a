// The share tool bar's more menu leads to the more panel's actions.
#include "qglobaldata.h"
#include "testenv.h"
#include "toolbarmorewidget.h"

#include <testsupport/temphome.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

// The share tool bar's more menu as the panel knows it: its entry signals,
// named and declared as the menu declares them.
class FakeShareToolMoreMenu : public QObject {
    Q_OBJECT
signals:
    // The panel takes any QObject and matches these entries by name, so a renamed signal here
    // would no longer be connected.
    void sigShareToolMoreMenuClickMeetingSet();
    void sigShareToolMoreMenuClickCheckIn();
    void sigShareToolMoreMenuClickLocalRecord();
    void sigShareToolMoreMenuClickSubtitle();
    void sigShareToolMoreMenuClickAudioSet();
    void sigShareToolMoreMenuClickVideoSet();
    void sigShareToolMoreMenuClickGroupDiscuss();
    void sigShareToolMoreMenuClickAssist();
    void sigShareToolMoreMenuClickHelp();
    void sigShareToolMoreMenuClickV2Subtitle();
    void sigShareToolMoreMenuClickAISummary();
};

// A menu that offers only two of the entries.
class FakeSmallShareMenu : public QObject {
    Q_OBJECT
signals:
    void sigShareToolMoreMenuClickAudioSet();
    void sigShareToolMoreMenuClickHelp();
    // Not one of the menu's entries, so the panel must leave it out of its count.
    void sigSomethingElse();
};

namespace {

TEST(ToolBarMoreShareMenuTest, EachEntryRunsThePanelsAction)
{
    km::test::TempHome home;
    ClientFixture client;
    ToolBarMoreWidget panel(1);
    FakeShareToolMoreMenu menu;
    // The return value is the number of entries connected, here all eleven signals declared above.
    EXPECT_EQ(panel.ConnectShareToolMoreMenu(&menu), 11);
    // The panel's signals differ from row to row, so they are kept as SIGNAL() strings, which
    // QSignalSpy accepts.
    struct Case {
        const char* what;
        std::function<void()> click;
        const char* panelSignal;
    };
    const Case cases[] = {
        {"meeting settings", [&] { emit menu.sigShareToolMoreMenuClickMeetingSet(); },
         SIGNAL(sigMoreBasicMeetingSetting())},
        {"record", [&] { emit menu.sigShareToolMoreMenuClickLocalRecord(); }, SIGNAL(sigMoreRecordClicked())},
        {"captions", [&] { emit menu.sigShareToolMoreMenuClickSubtitle(); }, SIGNAL(sigMoreSubtitleSettings())},
        {"audio", [&] { emit menu.sigShareToolMoreMenuClickAudioSet(); }, SIGNAL(sigMoreAudioSetting())},
        {"video", [&] { emit menu.sigShareToolMoreMenuClickVideoSet(); }, SIGNAL(sigMoreVideoSetting())},
        {"groups", [&] { emit menu.sigShareToolMoreMenuClickGroupDiscuss(); }, SIGNAL(sigMoreGroupDiscussion())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each action hides the panel, so it is shown again for every row. Without this, the check
        // that it hides would pass by itself from the second row on.
        panel.show();
        QSignalSpy spy(&panel, c.panelSignal);
        c.click();
        EXPECT_EQ(spy.count(), 1);
        EXPECT_FALSE(panel.isVisible()) << "the panel hides as after its own click";
    }
    panel.show();
    // Help is not a signal of the panel. It goes out through QGlobalData with true, as from the
    // tool bar's help button, and so is tested apart from the table.
    QSignalSpy help(QGlobalData::Instance(), &QGlobalData::sigToolbarClickHelp);
    emit menu.sigShareToolMoreMenuClickHelp();
    ASSERT_EQ(help.count(), 1);
    EXPECT_TRUE(help[0][0].toBool());
    EXPECT_FALSE(panel.isVisible());
}

TEST(ToolBarMoreShareMenuTest, OnlyTheEntriesAMenuHasAreConnected)
{
    km::test::TempHome home;
    ClientFixture client;
    ToolBarMoreWidget panel(1);
    FakeSmallShareMenu menu;
    // Entries a menu lacks are passed over and the others still work: two of the three signals
    // here are known.
    EXPECT_EQ(panel.ConnectShareToolMoreMenu(&menu), 2);
    QSignalSpy audio(&panel, &ToolBarMoreWidget::sigMoreAudioSetting);
    emit menu.sigShareToolMoreMenuClickAudioSet();
    EXPECT_EQ(audio.count(), 1);
    // No menu at all is allowed and connects nothing.
    EXPECT_EQ(panel.ConnectShareToolMoreMenu(nullptr), 0);
}

} // namespace

#include "toolbarmore_sharemenu_test.moc"
