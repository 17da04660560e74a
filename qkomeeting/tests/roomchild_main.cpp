// A whole client in a process of its own that joins a local-cloud meeting by
// number through the real controller and shows it in the real meeting room.
//   KoMeeting_roomchild <meeting number> <name> <program folder>
// Every 200 ms it prints one line "ROOM <state>" (see Report), and for each
// new tip a line "ROOM tip=<hex text>" and "TIP <text>"; it reads
// commands on standard input: "leave" leaves the meeting, "join" joins it
// again, "quit" ends; "forbidshare" forbids sharing for the meeting,
// "banshots" forbids screenshots and "watermark" turns the share
// watermark on,
// "askspeak" asks the host to speak, "agreeall" agrees to every listed
// request; "mute <user id>", "kick <user id>", "muteall", "cancelmuteall",
// "forcemuteall" (sent without the room's role check), "host <user id>"
// (hands the host role over), "rename <hex name>", "mic", "hand" and
// "end" act as the user would; "callme <hex name>" is the name of the next
// "join"; "place <x> <y>" moves the room window there; "tilerects" prints "ROOM tilerect=<hex name>:<x>,<y>,<w>,<h>,<window>" for
// each tile the room shows (its place in its window, and the window's X id);
// "share" presses the tool bar's share button and, in the source
// dialog, the first display and "确定", "board" the same with "白板",
// "stopshare" ends the own share from the tool bar; "shot <file>" saves the
// watched share's tile, as the room draws it, as a PNG file; "captions"
// turns on the switch of the room's caption settings (the client's worker
// started as the program starts it), and each new line of the caption
// panel is printed as "ROOM caption=<hex of name, tab, text>";
// "groups <count> <allocation>" makes discussion groups from the room's
// creation dialog, "discussstart" starts the discussion from the groups'
// window and "discussend" presses its "结束讨论"; "askhelp" presses the
// tool bar's help button; "answer <hex text>" presses the button of that
// text in the question box that shows. With
// KM_ROOMCHILD_ACCOUNT="<phone>:<password>" it logs on before it joins;
// it joins with its camera on and its microphone off unless
// KM_ROOMCHILD_CAMERA=0 or KM_ROOMCHILD_MIC=1 say otherwise.
#include "meetingroomdialogaccess.h"
#include "ckosignallistener.h"
#include "meetingcontroller.h"
#include "dlgselectsharesource.h"
#include "dlgshareothertipbar.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "toolbarwidget.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "videoctrl.h"

#include "applylistwidget.h"
#include "captionrightwgt.h"
#include "contactwgt.h"
#include "meetingmoresettingssubtitlesettingdlg.h"
#include "tiphook.h"

#include "testhooks.h"
#include "confirmwidget3.h"
#include "dlgtormsgbox.h"
#include "meetingroomgroupdiscussion.h"
#include "meetingroomgroupdiscussionin.h"
#include "toolbarbutton.h"
#include "meetingmodifynamedlg.h"
#include "shownanew.h"
#include "tiphook.h"
#include "meetingcontrolleraccess.h"
#include "qtvideohelperaccess.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/kospeechhelper.h>
#include <komeetingdll/sharemanager.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <set>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

void Quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type >= QtCriticalMsg) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
}

std::string Hex(const QString& text) { return text.toUtf8().toHex().toStdString(); }

// <mic 0|1>|<hand 0|1>|<role>|<hex name>|<has camera 0|1>|<has mic 0|1>
std::string PersonState(const CVideoCtrl* ctrl)
{
    return std::string(ctrl->IsOpenMic() ? "1" : "0") + "|" + (ctrl->m_bHandUp ? "1" : "0") + "|" +
           std::to_string(ctrl->GetRole()) + "|" + Hex(ctrl->GetName()) + "|" + (ctrl->m_bHasCamera ? "1" : "0") +
           "|" + (ctrl->m_bHasMic ? "1" : "0");
}

// ROOM joined=<0|1> self=<id> tiles=<n> selfframes=<n> me=<person>
//      peers=<id>:<tile 0|1>:<frames shown>,... people=<id>|<person>,...
// The participants whose share the engine reported (2185), last report each.
std::map<std::string, bool>& SharesSeen()
{
    static std::map<std::string, bool> seen;
    return seen;
}

// Whether the "captions" command came.
bool& CaptionsAsked()
{
    static bool asked = false;
    return asked;
}

// Presses the tool bar's share button, then in the source dialog the first
// item whose name starts with `prefix` and "确定".
void ShareFromDialog(MeetingController* mc, const QString& prefix)
{
    auto* room = qobject_cast<MeetingRoomDialog*>(mc->GetMeetingRoomWidget());
    if (!room)
        return;
    if (auto* button = MeetingRoomDialogTestAccess::form(*room).toolbarWidget->findChild<QAbstractButton*>(QStringLiteral("toolButtonShareScreen")))
        button->click();
    QTimer::singleShot(300, room, [room, prefix] {
        DlgSelectShareSource* dialog = MeetingRoomDialogTestAccess::Share(*room).SourceDialog();
        QString picked;
        if (dialog && dialog->isVisible()) {
            for (int p = 0; p < dialog->ItemCount(); ++p) {
                auto* item = qobject_cast<QAbstractButton*>(dialog->Item(p));
                if (item && item->accessibleName().startsWith(prefix)) {
                    picked = item->accessibleName();
                    item->click();
                    break;
                }
            }
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                if (!picked.isEmpty() && b->accessibleName() == QStringLiteral("确定"))
                    b->click();
        }
        std::printf("ROOM picked=%s\n", picked.isEmpty() ? "none" : picked.toUtf8().constData());
        std::fflush(stdout);
    });
}

// The whiteboard hosts this process started: their number and the sixth
// and seventh values (key source, initiator flag) of the last one found.
std::string BoardHosts()
{
    int count = 0;
    std::string sixth = "none", seventh = "none";
    const QString me = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid.toInt() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        // The parent id follows the state, after the name's closing bracket.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2 || rest[1] != me.toLatin1())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> argv = cmdline.readAll().split('\0');
        if (argv.isEmpty() || argv[0].mid(argv[0].lastIndexOf('/') + 1) != "Slatehost")
            continue;
        ++count;
        sixth = argv.size() > 6 ? argv[6].toStdString() : "missing";
        seventh = argv.size() > 7 ? argv[7].toStdString() : "missing";
    }
    return " boardhosts=" + std::to_string(count) + " boardvalue6=" + sixth + " boardvalue7=" + seventh;
}

// The discussion in groups as the room holds it: status (0 none, 1 groups
// made, 2 running), the room's role in it, whether this client sits in a
// group's room and which, the groups the window shows, the help button's
// text and whether the own camera is open; and for each question box of the
// room that shows, its text once ("ROOM box=<hex text>").
std::string Discussion(MeetingRoomDialog* room)
{
    MeetingRoomGroupDiscussionIn* window = room ? MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room) : nullptr;
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    std::string line = " discuss=" + std::to_string(window ? window->GetDiscussStatus() : -1);
    line += " discussauth=" + (window ? window->GetAuth().toStdString() : std::string());
    line += " ingroup=" + std::string(CKoSignalHelper::GetInstance().IsInGroupDiscussion() ? "1" : "0");
    line += " group=" + (window ? window->CurrentGroupRoom().gr_id.toStdString() : std::string());
    line += " groupcount=" + std::to_string(window ? window->Cards().Groups().size() : 0);
    auto* help = room && room->GetToolBar()
                     ? qobject_cast<ToolbarButton*>(room->GetToolBar()->findChild<QToolButton*>(QStringLiteral("toolButtonHelp")))
                     : nullptr;
    line += " helpbutton=" + (help ? Hex(help->Caption()) : std::string());
    line += " camera=" + std::string(me && me->IsOpenCamera() ? "1" : "0");
    for (QWidget* w : QApplication::allWidgets()) {
        auto* box = qobject_cast<DlgTORMsgBox*>(w);
        if (!box)
            continue;
        auto* text = box->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"));
        if (text && roomchild::ShownAnew(box))
            std::printf("ROOM box=%s\n", Hex(text->text()).c_str());
    }
    return line;
}

// Clicks, in the question boxes that show, the button reading `text`.
bool AnswerBox(const QString& text)
{
    for (QWidget* w : QApplication::allWidgets()) {
        auto* box = qobject_cast<DlgTORMsgBox*>(w);
        if (!box || !box->isVisible())
            continue;
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == text) {
                b->click();
                return true;
            }
    }
    return false;
}

// ROOM joined=<0|1> self=<id> tiles=<n> selfframes=<n> speech=<recognition runs 0|1>
//      speechkey=<the speech key is known 0|1> share=<status> own=<0|1>
//      board=<host running 0|1> shotban=<0|1> watermark=<0|1> boardhosts=<n> boardvalue6=<v> boardvalue7=<v> shared=<id>:<0|1>,... peers=<id>:<tile 0|1>:<frames shown>,...
void Report(MeetingController* mc)
{
    auto* room = qobject_cast<MeetingRoomDialog*>(mc->GetMeetingRoomWidget());
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    std::string line = "ROOM joined=" + std::string(room ? "1" : "0");
    line += " self=" + (me ? me->GetUserId() : std::string());
    line += " tiles=" + std::to_string(QtVideoHelper::TileCount());
    line += " selfframes=" + std::to_string(me ? me->FramesShown() : 0);
    line += " cust=" + CKoAccountHelper::GetInstance().GetCustomerId();
    line += " applies=" + std::to_string(room ? MeetingRoomDialogTestAccess::ApplyList(*room)->GetApplyCount() : 0);
    line += " count=" + std::to_string(room ? hub->GetAttendeeCount() : 0);
    line += " me=" + (me ? PersonState(me) : std::string());
    // The speech helper (and its libraries) only once captions were asked for.
    const bool speech = CaptionsAsked() && CKoSpeechHelper::GetInstance().IsStartRecognition();
    line += " speech=" + std::string(speech ? "1" : "0");
    line += " speechkey=" + std::string(CKoSignalHelper::GetInstance().GetSpeechKey().empty() ? "0" : "1");
    std::string people;
    line += " share=" + std::to_string(int(ShareManager::GetInstance().GetShareStatus()));
    line += " own=" + std::string(hub->IsMySelfShare() ? "1" : "0");
    line += " board=" + std::string(room && room->Board().IsWhiteboardRunning() ? "1" : "0");
    // The meeting's protections as this client holds them.
    line += " shotban=" + std::string(CKoSignalHelper::GetInstance().GetIsForbidScreenShot() ? "1" : "0");
    line += " watermark=" + std::string(CGlobal::Instance().GetShareWatermark() ? "1" : "0");
    line += BoardHosts();
    line += Discussion(room);
    // The watching bar over the title: shown, and its text.
    DlgShareOtherTipBar* watching = room ? room->findChild<DlgShareOtherTipBar*>() : nullptr;
    line += " watchbar=" + std::string(watching && watching->isVisible() ? "1" : "0");
    line += " watchtext=" + (watching ? Hex(watching->TipText()) : std::string());
    line += " shared=";
    for (const auto& seen : SharesSeen())
        line += seen.first + ":" + (seen.second ? "1" : "0") + ",";
    line += " peers=";
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        bool first = true;
        for (const auto& entry : hub->m_UserVideoMap) {
            if (!entry.second)
                continue;
            line += (first ? "" : ",") + entry.first + ":" + (QtVideoHelperTestAccess::HasTile(entry.first) ? "1" : "0") +
                    ":" + std::to_string(entry.second->FramesShown());
            people += (first ? "" : ",") + entry.first + "|" + PersonState(entry.second);
            first = false;
        }
    }
    line += " people=" + people;
    // The caption panel's lines, each (name, text) once.
    static std::set<std::string> captions;
    if (Caption_Right_Wgt* panel = room ? MeetingRoomDialogTestAccess::CaptionPanel(*room) : nullptr) {
        for (auto* block : panel->findChildren<caption_block_wgt*>()) {
            const std::string caption =
                Hex(block->NameLabel()->text() + QLatin1Char('\t') + block->CaptionLabel()->text());
            if (captions.insert(caption).second)
                std::printf("ROOM caption=%s\n", caption.c_str());
        }
    }
    const auto tips = TipHook::Records();
    TipHook::Clear();
    for (const TipRecord& tip : tips)
        std::printf("ROOM tip=%s\n", Hex(tip.text).c_str());
    // The in-meeting question boxes show no tip: their text once each time it shows.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != QLatin1String("QDlgMessageBox"))
            continue;
        auto* text = w->findChild<QLabel*>(QStringLiteral("labelMsg"));
        if (text && roomchild::ShownAnew(w))
            std::printf("ROOM tip=%s\n", Hex(text->text()).c_str());
    }
    std::printf("%s\n", line.c_str());
    for (const TipRecord& tip : tips)
        std::printf("TIP %s\n", tip.text.toUtf8().constData());
    std::fflush(stdout);
}

MeetingRoomDialog* Room(MeetingController* mc)
{
    return qobject_cast<MeetingRoomDialog*>(mc->GetMeetingRoomWidget());
}

// The user's actions, through the room's own slots and dialogs.
void Command(MeetingController* mc, const QString& line)
{
    MeetingRoomDialog* room = Room(mc);
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!room || words.isEmpty())
        return;
    QGlobalData* hub = QGlobalData::Instance();
    const std::string arg = words.size() > 1 ? words[1].toStdString() : std::string();
    if (words[0] == QLatin1String("mute")) {
        room->slotClickAttendeeMic(hub->GetVideoCtrlByUserID(arg), false);
    } else if (words[0] == QLatin1String("kick")) {
        MORE_MENU_CONTACT_INFO info;
        info.strUserId = arg;
        room->slotMoreMenuKickOutClicked(info);
    } else if (words[0] == QLatin1String("host")) {
        MORE_MENU_CONTACT_INFO info;
        info.strUserId = arg;
        room->slotMoreMenuTransferModeratorClicked(info);
    } else if (words[0] == QLatin1String("place")) {
        // Without the main window (and a window manager) the room has no
        // place of its own on the screen.
        room->move(words.value(1).toInt(), words.value(2).toInt());
    } else if (words[0] == QLatin1String("tilerects")) {
        // A tile's overlay carries the participant's name.
        for (QWidget* w : room->findChildren<QWidget*>()) {
            if (QLatin1String(w->metaObject()->className()) != QLatin1String("QDlgPlayInfo") || !w->isVisible() ||
                w->accessibleName().isEmpty())
                continue;
            const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
            std::printf("ROOM tilerect=%s:%d,%d,%d,%d,%llu\n", Hex(w->accessibleName()).c_str(), at.x(), at.y(),
                        w->width(), w->height(), static_cast<unsigned long long>(w->window()->winId()));
        }
        std::fflush(stdout);
    } else if (words[0] == QLatin1String("muteall")) {
        MeetingRoomDialogTestAccess::AttendeeMuteAll(*room, true);
    } else if (words[0] == QLatin1String("cancelmuteall")) {
        room->attendeeCancelMuteAll();
    } else if (words[0] == QLatin1String("forcemuteall")) {
        // Past the room's own check, as a changed client could send it.
        CKoSignalHelper::GetInstance().OpenAllMuteMeeting(true);
    } else if (words[0] == QLatin1String("rename")) {
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        if (!me)
            return;
        MORE_MENU_CONTACT_INFO info;
        info.strUserId = me->GetUserId();
        room->slotMoreMenuRenameClicked(info);
        if (MeetingModifyNameDlg* dialog = MeetingRoomDialogTestAccess::Rename(*room).Dialog()) {
            dialog->nameEdit()->setText(QString::fromUtf8(QByteArray::fromHex(words.value(1).toLatin1())));
            dialog->acceptButton()->click();
        }
    } else if (words[0] == QLatin1String("shot")) {
        // The share's tile where the screen module shows it.
        KORect r{0, 0, 0, 0};
        {
            CGlobal& global = CGlobal::Instance();
            QMutexLocker lock(&global.m_mutexScreenMod);
            if (global.m_hScreenMod)
                r = KOScreen_GetShareWgtPos(global.m_hScreenMod);
        }
        const QRect tile(room->mapFromGlobal(QPoint(r.left, r.top)), QSize(r.right - r.left, r.bottom - r.top));
        const bool saved = tile.width() > 0 && tile.height() > 0 && room->grab(tile).save(words.value(1), "PNG");
        std::printf("ROOM shot=%d %dx%d\n", saved ? 1 : 0, tile.width(), tile.height());
        std::fflush(stdout);
    } else if (words[0] == QLatin1String("mic")) {
        room->slotToolbarClickMic(true, true);
    } else if (words[0] == QLatin1String("hand")) {
        CKoSignalHelper::GetInstance().PutUpHand();
    } else if (words[0] == QLatin1String("captions")) {
        CaptionsAsked() = true;
        hub->StartSDKThread();
        MeetingRoomDialogTestAccess::Settings(*room).InitPages();
        if (MeetingMoreSettingsSubtitleSettingDlg* dialog = MeetingRoomDialogTestAccess::Settings(*room).CaptionPage()) {
            dialog->show();
            if (!dialog->ckxSwitcher->isChecked())
                dialog->ckxSwitcher->click();
        }
    } else if (words[0] == QLatin1String("groups")) {
        // The more panel's "分组讨论", then the count, the allocation
        // (0 automatic, 1 by hand, 2 free choice) and "创建".
        QMetaObject::invokeMethod(room, "onMoreGroupDiscussion");
        if (MeetingRoomGroupDiscussion* dialog = MeetingRoomDialogTestAccess::GroupCreationDialog(*room)) {
            dialog->spinBoxGroups->setValue(words.value(1).toInt());
            QRadioButton* radios[] = {dialog->radioAuto, dialog->radioHandle, dialog->radioFree};
            radios[qBound(0, words.value(2).toInt(), 2)]->click();
            dialog->pbSetUp->click();
        }
    } else if (words[0] == QLatin1String("discussstart")) {
        QMetaObject::invokeMethod(room, "onMoreGroupDiscussion");
        if (MeetingRoomGroupDiscussionIn* window = MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room))
            window->pbStart->click();
    } else if (words[0] == QLatin1String("discussend")) {
        // Its question box waits in a loop of its own: pressed after this
        // command's turn, answered by an "answer".
        if (MeetingRoomGroupDiscussionIn* window = MeetingRoomDialogTestAccess::GroupDiscussionWindow(*room))
            QTimer::singleShot(0, window->btnEndDiscuss, &QPushButton::click);
    } else if (words[0] == QLatin1String("askhelp")) {
        // Said at once, so that a wait for the box that follows can tell a
        // press that never happened from a box that never came.
        auto* help = room->GetToolBar()->findChild<QToolButton*>(QStringLiteral("toolButtonHelp"));
        std::printf("ROOM askhelp=%d visible=%d enabled=%d\n", help ? 1 : 0, help && help->isVisible() ? 1 : 0,
                    help && help->isEnabled() ? 1 : 0);
        std::fflush(stdout);
        if (help)
            QTimer::singleShot(0, help, &QToolButton::click);
    } else if (words[0] == QLatin1String("answer")) {
        const bool done = AnswerBox(QString::fromUtf8(QByteArray::fromHex(words.value(1).toLatin1())));
        std::printf("ROOM answered=%d\n", done ? 1 : 0);
        std::fflush(stdout);
    } else if (words[0] == QLatin1String("end")) {
        // The host's leave box, "结束会议".
        room->slotToolbarMeetingClose();
        if (ConfirmWidget3* confirm = MeetingRoomDialogTestAccess::LeaveConfirm(*room))
            confirm->on_pushButtonYes_clicked();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: KoMeeting_roomchild <meeting number> <name> <program folder>\n");
        return 2;
    }
    if (!std::getenv("KM_ROOMCHILD_LOG"))
        qInstallMessageHandler(Quiet);
    QApplication app(argc, argv);
    const QString program = QString::fromLocal8Bit(argv[3]);
    komeeting_test::ResetGlobal();
    komeeting_test::SetProgramPath(program);
    QDir().mkpath(program + QStringLiteral("/user_data"));
    // The test meetings' numbers count as the local cloud's own.
    CGlobal::Instance().SetSignalSysCfgPrivateRoomRangeJson(QStringLiteral(R"([{"f":912000000,"t":912999999}])"));

    CKoSignalListener* listener = CKoSignalListener::GetInstance();
    CKoSignalHelper::GetInstance().SetListener(listener->Listener());
    CKoAccountHelper::GetInstance().SetListener(listener->Listener());
    CKoRTCHelper::GetInstance().SetListener(listener->Listener());
    // The middle layer's toasts (shown by the application manager, which
    // this child has not) are reported like the room's tips.
    QObject::connect(listener, &CKoSignalListener::ToastMsg, &app, [](QString text, int, int) {
        std::printf("ROOM tip=%s\n", Hex(text).c_str());
        std::fflush(stdout);
    });
    MeetingController* mc = MeetingController::GetInstance();
    MeetingControllerTestAccess::SetAppExit(*mc, [] { std::printf("ROOM appexit\n"); std::fflush(stdout); });
    // Whiteboard hosts are looked for in the program folder.
    RoomSurroundings surroundings;
    surroundings.board.programFolder = program;
    MeetingRoomDialog::RegisterMeetingRoomFactory(mc, surroundings);
    int exitCode = -1;
    QObject::connect(QGlobalData::Instance(), &QGlobalData::sigExitMeetingRoom, &app, [&exitCode](int code) {
        exitCode = code;
        std::printf("ROOM closed=%d\n", code);
        std::fflush(stdout);
    });

    QString name = QString::fromUtf8(argv[2]);
    QString number = QString::fromUtf8(argv[1]);
    const bool micOn = qgetenv("KM_ROOMCHILD_MIC") == "1";
    const bool cameraOn = qgetenv("KM_ROOMCHILD_CAMERA") != "0";
    auto join = [mc, &name, &number, micOn, cameraOn] {
        const int rc = mc->JoinMeeting(name, number, micOn, cameraOn, nullptr);
        std::printf("ROOM join=%d\n", rc);
        std::fflush(stdout);
    };
    // KM_ROOMCHILD_ACCOUNT="<phone>:<password>": logged on first, then the
    // system configuration and the meeting service's user information (the
    // user's rights), and only then in the meeting.
    const QString account = QString::fromUtf8(qgetenv("KM_ROOMCHILD_ACCOUNT"));
    if (account.contains(QLatin1Char(':'))) {
        QObject::connect(listener, &CKoSignalListener::PostMsg, &app, [join](KoMsgPayload payload) {
            static bool joined = false;
            if (payload.msg() == WM_LOGIN_SUCCESS) {
                // As the start-up window: the signed-in user's token goes
                // with the calls from now on.
                CKoSignalHelper::GetInstance().SetPublicParam(2);
                // The application has the system configuration from its
                // first (anonymous) session; this child never had one.
                CKoSignalHelper::GetInstance().GetSysConfig2(false, true);
                CKoSignalHelper::GetInstance().GetSignalUserInfoByCustomerID();
            } else if (payload.msg() == WM_SIGNAL_GETUSERINFO_SUCCESS && !joined) {
                joined = true;
                std::printf("ROOM login=1\n");
                std::fflush(stdout);
                join();
            }
        });
        QTimer::singleShot(0, &app, [account] {
            const int colon = account.indexOf(QLatin1Char(':'));
            CKoAccountHelper::GetInstance().LoginV2(account.left(colon).toStdString(),
                                                    account.mid(colon + 1).toStdString(), 0);
        });
    } else {
        QTimer::singleShot(0, &app, join);
    }
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, &app, [mc] { Report(mc); });
    report.start(200);

    QObject::connect(listener, &CKoSignalListener::PostMsg, &app, [](KoMsgPayload payload) {
        if (payload.msg() != WM_USER_SHARE_AVAILABLE || !payload.wParam())
            return;
        const char* id = reinterpret_cast<const char*>(payload.wParam());
        SharesSeen()[std::string(id, strnlen(id, 63))] = payload.lParam() != 0;
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app, &input, mc, &name, &number, micOn, cameraOn] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        buffer[n] = 0;
        for (const QString& line : QString::fromUtf8(buffer).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("callme ")))
                name = QString::fromUtf8(QByteArray::fromHex(line.mid(7).trimmed().toLatin1()));
            else
                Command(mc, line);
        }
        const std::string command(buffer, static_cast<size_t>(n));
        std::istringstream words(command);
        for (std::string word; words >> word;) {
            if (word == "share")
                ShareFromDialog(mc, QStringLiteral("桌面"));
            else if (word == "board")
                ShareFromDialog(mc, QStringLiteral("白板"));
            else if (word == "stopshare")
                if (auto* room = qobject_cast<MeetingRoomDialog*>(mc->GetMeetingRoomWidget()))
                    MeetingRoomDialogTestAccess::form(*room).toolbarWidget->StopOwnShare();
        }
        if (command.find("leave") != std::string::npos) {
            if (auto* room = qobject_cast<MeetingRoomDialog*>(mc->GetMeetingRoomWidget()))
                room->on_ExitMeeting(65561);
        }
        if (command.find("join") != std::string::npos) {
            // Leaving fetched the cloud's configuration again: keep the range.
            CGlobal::Instance().SetSignalSysCfgPrivateRoomRangeJson(
                QStringLiteral(R"([{"f":912000000,"t":912999999}])"));
            const int rc = mc->JoinMeeting(name, number, micOn, cameraOn, nullptr);
            std::printf("ROOM join=%d\n", rc);
            std::fflush(stdout);
        }
        if (command.find("forbidshare") != std::string::npos)
            CKoSignalHelper::GetInstance().CloseScnShareMeeting();
        if (command.find("banshots") != std::string::npos)
            CKoSignalHelper::GetInstance().OpenForbidScreenShot(true);
        if (command.find("watermark") != std::string::npos)
            CKoSignalHelper::GetInstance().OpenShareWatermark(true);
        if (command.find("askspeak") != std::string::npos)
            CKoSignalHelper::GetInstance().RequestpermissionSpeech();
        if (command.find("agreeall") != std::string::npos) {
            if (auto* room = qobject_cast<MeetingRoomDialog*>(mc->GetMeetingRoomWidget()))
                for (DlgAttendeeApplyItem* row : MeetingRoomDialogTestAccess::ApplyList(*room)->RowsTopDown())
                    MeetingRoomDialogTestAccess::ApplyList(*room)->slotAgreeBtnClicked(row->GetReqID());
        }
        if (command.find("quit") != std::string::npos)
            app.quit();
    });
    app.exec();
    if (auto* room = qobject_cast<MeetingRoomDialog*>(mc->GetMeetingRoomWidget())) {
        // The leave does not end a board host yet: this room's is ended here,
        // so none outlives the client.
        room->Board().TerminateProcessShareBoard();
        room->on_ExitMeeting(65561);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::printf("ROOM end\n");
    std::fflush(stdout);
    // Library threads may still run: end without static destructors.
    std::_Exit(0);
}
