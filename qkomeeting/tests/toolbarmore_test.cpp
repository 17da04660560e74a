#include "cloudmeetingjoin.h"
#include "cloudrequests.h"
#include "dlgtormsgbox.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "toolbarmorewidget.h"

#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QDesktopServices>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

// Receives the addresses the client would open in the browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

namespace {

using Facts = ToolBarMoreWidget::LayoutFacts;

QStringList Shown(const ToolBarMoreWidget& panel)
{
    QList<QToolButton*> items = panel.widget->findChildren<QToolButton*>();
    items.erase(std::remove_if(items.begin(), items.end(), [](QToolButton* b) { return b->isHidden(); }),
                items.end());
    std::sort(items.begin(), items.end(), [](QToolButton* a, QToolButton* b) { return a->y() < b->y(); });
    QStringList names;
    int y = 12;
    for (QToolButton* item : items) {
        EXPECT_EQ(item->y(), y) << item->objectName().toStdString();
        y += 35;
        names << item->objectName().mid(item->objectName().indexOf(QLatin1Char('_')) + 1).remove(
            QStringLiteral("toolButton"));
    }
    return names;
}

Facts Host()
{
    Facts f;
    f.role = 1;
    f.showSubtitle = true;
    f.creator = true;
    return f;
}

void AnswerBox(int result)
{
    DlgTORMsgBox* box = DlgTORMsgBox::SingleBox();
    ASSERT_NE(box, nullptr);
    box->findChild<QPushButton*>(QLatin1String(result == 1 ? "pushButtonOK" : "pushButtonCancel"))->click();
}

} // namespace

TEST(ToolBarMoreLayoutTest, ItemsAndHeightFollowRoleRightsAndRoom)
{
    struct Case {
        const char* what;
        Facts facts;
        QStringList items;
        int height;
    };
    auto with = [](Facts f, auto change) {
        change(f);
        return f;
    };
    const Case cases[] = {
        {"host of an ordinary meeting", Host(),
         {"MeetingSetting", "Record", "Subtitles", "CheckIn", "AudioSetting", "VideoSetting", "ControlAssistant"}, 269},
        {"host of a private room with rights",
         with(Host(), [](Facts& f) { f.serverCaptions = f.translationRight = f.summaryRight = true; }),
         {"MeetingSetting", "Record", "CheckIn", "openV2Subtitle", "aiSummary", "AudioSetting", "VideoSetting",
          "ControlAssistant"},
         304},
        {"role 0 is laid out as a host", with(Host(), [](Facts& f) { f.role = 0; }),
         {"MeetingSetting", "Record", "Subtitles", "CheckIn", "AudioSetting", "VideoSetting", "ControlAssistant"}, 269},
        {"host in a discussion group with capacity",
         with(Host(), [](Facts& f) { f.inGroup = true, f.discussCapacity = 5; }),
         {"GroupDiscussion", "MeetingSetting", "Subtitles", "AudioSetting", "VideoSetting"}, 199},
        {"attendee in a group", with(Facts{}, [](Facts& f) { f.role = 3, f.inGroup = true; }),
         {"MeetingSetting", "AudioSetting", "VideoSetting"}, 129},
        {"attendee who launched the check-in", with(Facts{}, [](Facts& f) { f.role = 3, f.localStartSignIn = true; }),
         {"MeetingSetting", "Record", "CheckIn", "AudioSetting", "VideoSetting"}, 199},
        {"administrator who launched it", with(Facts{}, [](Facts& f) { f.role = 2, f.localStartSignIn = true; }),
         {"MeetingSetting", "CheckIn", "Record", "AudioSetting", "VideoSetting"}, 199},
        {"administrator in a private room, group shown",
         with(Facts{}, [](Facts& f) {
             f.role = 2, f.serverCaptions = f.translationRight = f.summaryRight = f.roomShowsGroupDiscuss = true;
         }),
         {"GroupDiscussion", "MeetingSetting", "CheckIn", "Record", "openV2Subtitle", "AudioSetting", "VideoSetting"},
         269},
        {"chat-app skin hides caption settings", with(Host(), [](Facts& f) { f.newSkin = true, f.creator = false; }),
         {"MeetingSetting", "Record", "CheckIn", "AudioSetting", "VideoSetting"}, 199},
    };
    ToolBarMoreWidget panel(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(panel.RefreshLayout(c.facts), c.height);
        EXPECT_EQ(Shown(panel), c.items);
        EXPECT_EQ(panel.height(), c.height);
        EXPECT_EQ(panel.widget->height(), c.height);
    }
}

TEST(ToolBarMoreLayoutTest, PositionOverTheMoreButton)
{
    struct Case {
        QPoint bar;
        int centre;
        QSize panel;
        bool win7;
        QPoint expected;
    };
    const Case cases[] = {
        {QPoint(100, 700), 500, QSize(184, 269), false, QPoint(100 + 500 + 16 + 8 - 92, 700 - 269 - 4)},
        {QPoint(100, 700), 500, QSize(184, 269), true, QPoint(100 + 500 + 16 - 92, 427)},
        {QPoint(0, 300), 33, QSize(185, 129), false, QPoint(33 + 24 - 92, 300 - 133)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolBarMoreWidget::PositionOverToolBar(c.bar, c.centre, c.panel, c.win7), c.expected);
}

TEST(ToolBarMoreAssistantTest, TheAddressIsHttpsAndItsQueryEncoded)
{
    const QString token = QStringLiteral("t&o=k+e n#%");
    const QUrl url = ToolBarMoreWidget::BuildAssistantUrl(QStringLiteral("https://assist.localhost/vc/index.html"),
                                                          token, QStringLiteral("42"), QStringLiteral("6&0"),
                                                          QStringLiteral("912000263"));
    ASSERT_TRUE(url.isValid());
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("accessToken"), QUrl::FullyDecoded), token);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("customerId"), QUrl::FullyDecoded), QStringLiteral("42"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subscribeId"), QUrl::FullyDecoded), QStringLiteral("6&0"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("control_customer_id"), QUrl::FullyDecoded), QStringLiteral("42"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("meetingId"), QUrl::FullyDecoded), QStringLiteral("912000263"));
    EXPECT_EQ(query.queryItems().size(), 5) << "nothing injected by the values";
    for (const char* page : {"", "http://assist.localhost/vc", "javascript:alert(1)", "https:///nohost"})
        EXPECT_TRUE(ToolBarMoreWidget::BuildAssistantUrl(QString::fromLatin1(page), token, {}, {}, {}).isEmpty())
            << page;
}

TEST(ToolBarMoreAssistantTest, OnlyAnHttpsAddressOpens)
{
    km::test::TempHome home;
    ClientFixture client;
    // Addresses go to this recorder instead of a browser.
    UrlRecorder opened;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "open");
    struct Case {
        const char* host; // "assistant/web_host" of the program's sys_ver.ini
        const char* opens;
    };
    const Case cases[] = {
        {"", nullptr},
        {"http://assist.localhost", nullptr},
        {"https://assist.localhost", "https://assist.localhost/vc/index.html?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        {
            QSettings ver(client.ProgramDir() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
            ver.setValue(QStringLiteral("assistant/web_host"), QString::fromLatin1(c.host));
            ver.setValue(QStringLiteral("assistant/web_host_cloud2"), QString::fromLatin1(c.host));
        }
        opened.urls.clear();
        ToolBarMoreWidget panel(1);
        panel.show();
        panel.toolButtonControlAssistant->click();
        EXPECT_FALSE(panel.isVisible());
        if (!c.opens) {
            EXPECT_TRUE(opened.urls.isEmpty());
            continue;
        }
        ASSERT_EQ(opened.urls.size(), 1);
        EXPECT_TRUE(opened.urls[0].toString().startsWith(QString::fromLatin1(c.opens)))
            << opened.urls[0].toString().toStdString();
        EXPECT_TRUE(QUrlQuery(opened.urls[0]).hasQueryItem(QStringLiteral("accessToken")));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

TEST(ToolBarMoreSwitchTest, CaptionResultsKeepOrRestoreTheState)
{
    km::test::TempHome home;
    ClientFixture client;
    ToolBarMoreWidget panel(1);
    QSignalSpy open(QGlobalData::Instance(), &QGlobalData::sigOpenV2Subtitle);
    struct Case {
        const char* what;
        bool before;       // bOpenV2Subtitle as the request left it
        bool langChange;
        int code;
        bool after;
        bool tip;          // second argument of sigOpenV2Subtitle
        const char* toast; // empty: none at once
        const char* box;
    };
    const Case cases[] = {
        {"on, success", true, false, 0, true, true, "当前字幕仅自己可见", ""},
        {"off, success", false, false, 0, false, true, "", ""},
        {"language change", true, true, 0, true, false, "", ""},
        {"room initialising", true, false, 100147, false, false, "转写转译房间正在初始化", ""},
        {"quota", true, false, 100146, false, false, "", "字幕功能使用量已达上限，请联系管理员"},
        {"quota too", true, false, 100148, false, false, "", "字幕功能使用量已达上限，请联系管理员"},
        {"silent", true, false, 100149, false, false, "", ""},
        {"other", true, false, 123456, false, false, "字幕开启失败，请重试", ""},
        {"failed off", false, false, 123456, true, false, "字幕开启失败，请重试", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TipHook::Clear();
        open.clear();
        CGlobalSubtitleData::bOpenV2Subtitle = c.before;
        CGlobalSubtitleData::bCheckLangChange = c.langChange;
        emit SDKSignal::GetInstance()->sigUpdateSelfTranslateStatus(c.code);
        EXPECT_EQ(CGlobalSubtitleData::bOpenV2Subtitle, c.after);
        EXPECT_FALSE(CGlobalSubtitleData::bCheckLangChange);
        ASSERT_EQ(open.count(), 1);
        EXPECT_EQ(open.at(0).at(0).toBool(), c.after);
        EXPECT_EQ(open.at(0).at(1).toBool(), c.tip);
        QStringList expected;
        if (*c.toast)
            expected << QString::fromUtf8(c.toast);
        if (*c.box)
            expected << QString::fromUtf8(c.box);
        EXPECT_EQ(TipTexts(), expected);
        DlgTORMsgBox::CloseAll();
    }
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    TipHook::Clear();
}

TEST(ToolBarMoreSwitchTest, OnlyThePanelsOwnSwitchOffToldLater)
{
    km::test::TempHome home;
    ClientFixture client;
    ToolBarMoreWidget panel(1);
    struct Case {
        const char* what;
        bool fromPanel;
        QStringList toasts;
    };
    for (const Case& c : {Case{"the panel's item", true, {"字幕已关闭"}}, Case{"the caption window", false, {}}}) {
        SCOPED_TRACE(c.what);
        TipHook::Clear();
        CGlobalSubtitleData::bOpenV2Subtitle = true;
        panel.show();
        if (c.fromPanel)
            panel.toolButton_openV2Subtitle->click();
        else
            emit QGlobalData::Instance()->sigClickSubtitleItemBtn(0);
        EXPECT_FALSE(CGlobalSubtitleData::bOpenV2Subtitle) << "switched off at once, no box";
        EXPECT_FALSE(panel.isVisible());
        emit SDKSignal::GetInstance()->sigUpdateSelfTranslateStatus(0);
        EXPECT_TRUE(TipTexts().isEmpty()) << "not yet";
        SpinUntil([] { return false; }, 400);
        EXPECT_EQ(TipTexts(), c.toasts);
    }
    TipHook::Clear();
}

TEST(ToolBarMoreSwitchTest, AISummaryResultsAndReset)
{
    km::test::TempHome home;
    ClientFixture client;
    ToolBarMoreWidget panel(1);
    QSignalSpy clicked(QGlobalData::Instance(), &QGlobalData::sigClickAISummary);
    struct Case {
        int code;
        bool on;
        const char* box;
    };
    for (const Case c : {Case{0, true, ""}, Case{100149, false, "请先开启字幕，再使用AI总结"},
                         Case{7, false, "获取总结失败，请重新操作"}}) {
        SCOPED_TRACE(c.code);
        TipHook::Clear();
        clicked.clear();
        CGlobalSubtitleData::bOpenAISummary = false;
        emit SDKSignal::GetInstance()->sigGetAISummaryError(c.code);
        EXPECT_EQ(CGlobalSubtitleData::bOpenAISummary, c.on);
        EXPECT_EQ(panel.toolButton_aiSummary->text(), c.on ? QStringLiteral("关闭AI总结") : QStringLiteral("AI总结"));
        EXPECT_EQ(clicked.count(), c.on ? 1 : 0);
        EXPECT_EQ(TipTexts(), *c.box ? QStringList{QString::fromUtf8(c.box)} : QStringList{});
        DlgTORMsgBox::CloseAll();
    }
    // Losing the host role switches a running summary off.
    CGlobalSubtitleData::bOpenAISummary = true;
    clicked.clear();
    emit QGlobalData::Instance()->sigLocalRoleChange(2);
    EXPECT_FALSE(CGlobalSubtitleData::bOpenAISummary);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_FALSE(clicked.at(0).at(0).toBool());

    CGlobalSubtitleData::bOpenAISummary = true;
    CGlobalSubtitleData::nAISummaryRoundId = 77;
    emit QGlobalData::Instance()->sigCloseAISummary();
    EXPECT_FALSE(CGlobalSubtitleData::bOpenAISummary);
    EXPECT_TRUE(CGlobalSubtitleData::bAISummaryFlowEnd);
    EXPECT_EQ(CGlobalSubtitleData::nAISummaryRoundId, 0);
    TipHook::Clear();
}

TEST(ToolBarMoreSwitchTest, CheckInCaptionsFollowTheMiddleLayer)
{
    km::test::TempHome home;
    ClientFixture client;
    QGlobalData* hub = QGlobalData::Instance();
    hub->m_bStartCheckIn = true;
    hub->m_bLocalSignedIn = false;
    ToolBarMoreWidget panel(1);
    panel.RefreshLayout(Host());
    EXPECT_EQ(panel.toolButtonCheckIn->text(), QStringLiteral("发起签到"));
    emit SDKSignal::GetInstance()->sigLaunchSignIn(QString());
    EXPECT_FALSE(hub->m_bStartCheckIn);
    EXPECT_EQ(panel.toolButtonCheckIn->text(), QStringLiteral("开始签到"));
    hub->m_bLocalSignedIn = true;
    emit SDKSignal::GetInstance()->sigLaunchSignIn(QString());
    EXPECT_EQ(panel.toolButtonCheckIn->text(), QStringLiteral("查看签到"));
    emit SDKSignal::GetInstance()->sigFinishSignIn(5);
    EXPECT_FALSE(hub->m_bStartCheckIn) << "a failed finish changes nothing";
    emit SDKSignal::GetInstance()->sigFinishSignIn(0);
    EXPECT_TRUE(hub->m_bStartCheckIn);
    EXPECT_EQ(panel.toolButtonCheckIn->text(), QStringLiteral("发起签到"));
    hub->m_bLocalSignedIn = false;
}

TEST(ToolBarMoreCloudTest, SwitchesSendTheirRequests)
{
    km::test::TempHome home;
    ClientFixture client;
    TipHook::Clear();
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, "912000264", "More panel");
    ASSERT_TRUE(meeting.ok());
    auto record = script.get("meeting", "912000264");
    ASSERT_TRUE(record);
    (*record)["translation_right"] = 1;
    (*record)["summary_right"] = 1;
    ASSERT_TRUE(script.put("meeting", "912000264", *record));
    QString number = QStringLiteral("912000264"), name = QStringLiteral("More");
    meeting.Controller()->JoinMeeting(name, number, false, true, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return meeting.Controller()->GetMeetingRoomWidget() != nullptr; }, 15000));
    ASSERT_TRUE(SpinUntil([] { return CKoSignalHelper::GetInstance().IsMeetingTranslationRight(); }, 5000));

    QGlobalData* hub = QGlobalData::Instance();
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    CGlobalSubtitleData::bOpenAISummary = false;
    ToolBarMoreWidget panel(1);
    struct Step {
        const char* what;
        std::function<void()> act;
        int answer; // -1: no box to answer
        const char* code;
    };
    QSignalSpy checkIn(&panel, &ToolBarMoreWidget::sigMoreCheckIn);
    hub->m_bStartCheckIn = true;
    const Step steps[] = {
        {"launch a check-in", [&] { panel.toolButtonCheckIn->click(); }, -1, "011901"},
        {"sign in when reminded", [&] {
             hub->m_bStartCheckIn = false;
             hub->m_bLocalSignedIn = false;
             hub->m_strSignCode = "code-1";
             panel.toolButtonCheckIn->click();
         }, 1, "032000"},
        {"captions on, confirmed", [&] { panel.toolButton_openV2Subtitle->click(); }, 1, "033300"},
        {"AI summary, confirmed", [&] { panel.toolButton_aiSummary->click(); }, 1, "033400"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const long long since = script.lastSeq();
        panel.show();
        s.act();
        EXPECT_FALSE(panel.isVisible());
        if (s.answer >= 0)
            AnswerBox(s.answer);
        EXPECT_TRUE(CloudReceivedSignal(script, s.code, since));
    }
    ASSERT_EQ(checkIn.count(), 1);
    EXPECT_TRUE(checkIn.at(0).at(0).toBool());

    // A cancelled confirmation sends nothing and leaves the switch off.
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    const long long since = script.lastSeq();
    panel.toolButton_openV2Subtitle->click();
    AnswerBox(0);
    EXPECT_FALSE(CGlobalSubtitleData::bOpenV2Subtitle);
    SpinUntil([] { return false; }, 300);
    for (const Json::Value& r : script.requests("signal:", since))
        EXPECT_EQ(r.toStyledString().find("033300"), std::string::npos);
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    CGlobalSubtitleData::bOpenAISummary = false;
    hub->m_bStartCheckIn = true;
    hub->m_strSignCode.clear();
    TipHook::Clear();
}

#include "toolbarmore_test.moc"
