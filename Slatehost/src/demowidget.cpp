#include "demowidget.h"

#include <Common/log.h>
#include <Service/userconfig.h>
#include <Slatehost/roomprotocol.h>
#include <platform/sync.h>
#include <platform/logcut.h>
#include <platform/text.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace slatehost {

namespace {

DemoWidget* g_widget = nullptr;

void NotifyThunk(OnBoardNotifyParm& parm)
{
    if (g_widget)
        g_widget->onNotify(parm);
}

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

const wchar_t* CommandName(uint32_t code)
{
    switch (code) {
    case room::WP_REQ_STOP_WB: return L"WP_REQ_STOP_WB";
    case room::WP_REQ_UPDATE_WB_COMMENT: return L"WP_REQ_UPDATE_WB_COMMENT";
    case room::WP_REQ_FG_WB: return L"WP_REQ_FG_WB";
    case room::WP_REQ_SHOW_WB: return L"WP_REQ_SHOW_WB";
    case room::WP_REQ_SHOW_NICK: return L"WP_REQ_SHOW_NICK";
    case room::WP_REQ_MOVE_TOOLBAR: return L"WP_REQ_MOVE_TOOLBAR";
    case room::WP_REQ_FOLD_TOOLBAR: return L"WP_REQ_FOLD_TOOLBAR";
    default: return nullptr;
    }
}

RECT ToRect(const room::ShareRect& r)
{
    RECT out;
    out.left = r.left;
    out.top = r.top;
    out.right = r.right;
    out.bottom = r.bottom;
    return out;
}

struct FieldRow {
    const char* name;
    const char* label;
    const char* first;
};

// The account fields start empty: no service key is built into the program.
const FieldRow kStartRows[] = {
    {"txtAnnotateHwnd", "批注跟随窗口(16进制)", ""},
    {"nickNameText", "昵称nickName", "pc1"},
    {"roomCodeText", "房间号roomCode", ""},
    {"serviceIdText", "serviceId", ""},
    {"paddingText", "padding", ""},
    {"isInitiatorText", "是否白板发起方isInitiator", "1"},
    {"isCommentableText", "是否允许批注isCommentable", "1"},
    {"isSharableText", "是否允许共享isSharable", "1"},
    {"isExitableText", "是否可退出isExitable", "1"},
    {"user_id", "白板用户user_id", ""},
    {"isChatAppStyle", "是否聊天应用风格", "1"},
    {"isPrivate", "是否私有云", "0"},
    {"isBoardVerV1", "是否V1通道", "0"},
    {"customerId", "customerId", ""},
    {"deviceId", "deviceId", ""},
    {"appEnv", "appEnv", "2"},
};

const FieldRow kUpdateRows[] = {
    {"isCommentableText2", "是否允许批注isCommentable", "1"},
    {"isSharableText2", "是否允许共享isSharable", "1"},
    {"isExitableText2", "是否可退出isExitable", "1"},
    {"isExternalConsoleText", "是否显示外部控制条isExternalConsole", "1"},
    {"isHiddenToolBarText", "是否隐藏白板工具栏isHiddenToolBar", "0"},
};

// Text-to-int of the form: a text that is no number gives 0.
int32_t FormInt(const QPlainTextEdit* edit)
{
    bool ok = false;
    const int v = edit->toPlainText().trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

int ScreenOfCentre(const QRect& primary, const room::ShareRect& r)
{
    // The sums of two 32-bit corners need 33 bits; their halves fit again.
    const int64_t x = (int64_t(r.left) + r.right) / 2;
    const int64_t y = (int64_t(r.top) + r.bottom) / 2;
    const bool inside = x >= primary.left() && x <= primary.right() && y >= primary.top() && y <= primary.bottom();
    return inside ? 0 : 1;
}

DemoWidget::DemoWidget(const HostBuild& build) : m_build(build)
{
    buildForm();
    setGeometry(0, 0, 800, 600);
    m_board = &KoWhiteBoard::instance();
    g_widget = this;
    m_board->setNotify(&NotifyThunk);
    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &DemoWidget::commonTimer);
    connect(m_localAnnotate, &QCheckBox::stateChanged, this, &DemoWidget::WBTypeChange);
}

DemoWidget::~DemoWidget()
{
    disconnect();
    if (g_widget == this)
        g_widget = nullptr;
    if (m_comm)
        DestroyWindow(m_comm);
}

void DemoWidget::buildForm()
{
    auto* layout = new QVBoxLayout(this);
    auto addField = [&](const FieldRow& row) {
        auto* label = new QLabel(QString::fromUtf8(row.label), this);
        auto* edit = new QPlainTextEdit(QString::fromUtf8(row.first), this);
        edit->setObjectName(QString::fromLatin1(row.name));
        edit->setMaximumHeight(26);
        layout->addWidget(label);
        layout->addWidget(edit);
        m_fields[edit->objectName()] = edit;
    };
    auto* heading = new QLabel(QString::fromUtf8("启动参数"), this);
    heading->setObjectName("label");
    layout->addWidget(heading);
    m_secondScreen = new QCheckBox(QString::fromUtf8("在副屏显示（默认在主屏）"), this);
    m_secondScreen->setObjectName("checkBoxShowInSecondScreen");
    m_localAnnotate = new QCheckBox(QString::fromUtf8("启动本地批注"), this);
    m_localAnnotate->setObjectName("checkBoxLocalAnnotate");
    m_multiSteps = new QCheckBox(QString::fromUtf8("多阶段启动"), this);
    m_multiSteps->setObjectName("checkBoxStartupByMultiSteps");
    layout->addWidget(m_secondScreen);
    layout->addWidget(m_localAnnotate);
    layout->addWidget(m_multiSteps);
    for (const FieldRow& row : kStartRows)
        addField(row);
    auto* update = new QLabel(QString::fromUtf8("更新参数"), this);
    update->setObjectName("updateParam");
    layout->addWidget(update);
    for (const FieldRow& row : kUpdateRows)
        addField(row);
    field("user_id")->setPlainText(QString::fromWCharArray(Aux::UserConfig::GetLocalGUID(false).GetString()));
}

QPlainTextEdit* DemoWidget::field(const QString& objectName) const
{
    auto it = m_fields.find(objectName);
    return it == m_fields.end() ? nullptr : it->second;
}

void DemoWidget::setParentWidget(QWidget* parent)
{
    m_parent = parent;
    setParent(parent);
}

void DemoWidget::setRoomWindow(HWND room)
{
    m_room = room;
}

HWND DemoWidget::roomWindow() const
{
    return m_room;
}

HWND DemoWidget::commWindow()
{
    if (!m_comm) {
        m_comm = platform::RegisterMessageWindow(L"SlatehostComm", L"Slatehost",
                                                 [this](HWND, UINT msg, WPARAM wp, LPARAM lp) {
                                                     return onMessage(msg, wp, lp);
                                                 });
    }
    return m_comm;
}

void DemoWidget::postToRoom(int code, LPARAM arg)
{
    if (m_room)
        PostMessageW(m_room, room::kMsgWb2Mt, WPARAM(code), arg);
}

void DemoWidget::start(const KoBoardStartParm& parm)
{
    m_board->start(parm);
    m_started = std::make_unique<KoBoardStartParm>(parm);
    postToRoom(room::WB2MT_COMM_WND, LPARAM(reinterpret_cast<uintptr_t>(commWindow())));
    m_timer->start();
}

void DemoWidget::stop()
{
    m_board->stop(KoBoardStopParm());
}

LRESULT DemoWidget::onMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != room::kMsgMt2Wb && msg != WM_COPYDATA)
        return 0;
    // Only the meeting room that started us may steer the board.
    DWORD owner = 0;
    if (m_room)
        GetWindowThreadProcessId(m_room, &owner);
    const DWORD sender = platform::MessageSenderProcessId();
    if (owner == 0 || sender != owner) {
        Util::Log::Error(L"DemoWidget::nativeEvent", L"message %u from process %u dropped: not the meeting room",
                         msg, unsigned(sender));
        Util::Log::Flush();
        return 0;
    }
    if (msg == room::kMsgMt2Wb) {
        handleCommand(uint32_t(uint64_t(wParam)), uint32_t(uint64_t(lParam)));
        return 0;
    }
    if (!m_build.takesRecords)
        return 0;
    Util::Log::Info(L"DemoWidget::nativeEvent", L"WM_COPYDATA, wp=%08x, lp=%08x", unsigned(wParam),
                    unsigned(uint64_t(lParam)));
    OnReceiveKoMeetingCpData(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    return 0;
}

void DemoWidget::handleCommand(uint32_t code, uint32_t arg)
{
    if (m_build.logsCommands) {
        if (const wchar_t* name = CommandName(code))
            Util::Log::Info(L"DemoWidget::nativeEvent", L"MSG_MT2WB, wp=%s, lp=%08x", name, arg);
    }
    switch (code) {
    case room::WP_REQ_STOP_WB:
        stop();
        break;
    case room::WP_REQ_UPDATE_WB_COMMENT: {
        // The argument is the comment right; sharing keeps its start value.
        KoBoardUpdateParm up;
        up.isCommentable = int32_t(arg);
        up.isSharable = m_started ? m_started->isSharable : 0;
        up.isExitable = m_started ? m_started->isExitable : 0;
        m_board->update(up);
        break;
    }
    case room::WP_REQ_FG_WB:
        bringBoardForward();
        break;
    case room::WP_REQ_SHOW_WB:
    case room::WP_REQ_SHOW_NICK:
    case room::WP_REQ_MOVE_TOOLBAR:
    case room::WP_REQ_FOLD_TOOLBAR:
    case room::WP_REQ_SNAPSHOT_RESULT:
        if (m_build.takesSettingsCommands)
            handleSettingsCommand(code, arg);
        else if (m_build.logsCommands)
            Util::Log::Error(L"DemoWidget::nativeEvent", L"MSG_MT2WB, error msg, wp=%08x, lp=%08x", code, arg);
        break;
    default:
        if (m_build.logsCommands)
            Util::Log::Error(L"DemoWidget::nativeEvent", L"MSG_MT2WB, error msg, wp=%08x, lp=%08x", code, arg);
        break;
    }
}

void DemoWidget::handleSettingsCommand(uint32_t code, uint32_t arg)
{
    switch (code) {
    case room::WP_REQ_SHOW_WB:
        Util::Log::Info(L"DemoWidget::showFunc", L"show=%d", int(arg));
        ShowBoard(*m_board, arg != 0);
        break;
    case room::WP_REQ_SHOW_NICK:
        ShowNicknames(*m_board, arg != 0);
        break;
    case room::WP_REQ_MOVE_TOOLBAR:
        MoveToolbar(*m_board, int(int32_t(arg)));
        break;
    case room::WP_REQ_FOLD_TOOLBAR:
        FoldToolbar(*m_board, arg != 0);
        break;
    case room::WP_REQ_SNAPSHOT_RESULT:
        SnapshotResult(*m_board, int(int32_t(arg)));
        break;
    default:
        break;
    }
}

void DemoWidget::bringBoardForward()
{
    if (m_boardWindow == 0)
        return;
    QWidget* board = QWidget::find(WId(m_boardWindow));
    if (!board)
        return;
    QWidget* top = board->window();
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            QThread::msleep(300);
        top->raise();
        top->activateWindow();
        QCoreApplication::processEvents();
        if (QApplication::activeWindow() == top)
            return;
    }
}

int DemoWidget::OnReceiveKoMeetingCpData(WPARAM wParam, const COPYDATASTRUCT* cds)
{
    const wchar_t* mod = L"DemoWidget::OnReceiveKoMeetingCpData";
    Util::Log::Info(mod, L"enter");
    if (!cds) {
        Util::Log::Info(mod, L"end");
        return 0;
    }
    switch (uint64_t(cds->dwData)) {
    case room::CPDATA_CONTINUE_SIGNAL: {
        const auto sig = room::DecodeContinueSignal(cds->lpData, cds->cbData);
        if (!sig) {
            Util::Log::Error(mod, L"CPDATA_CONTINUE_SIGNAL data error, recv len=%d, need len=%d", int(cds->cbData),
                             int(sizeof(room::ContinueSignalRecord)));
            return 0;
        }
        const bool valid = room::IsShareRectValid(sig->rect);
        const std::wstring code = platform::Utf8ToWide(sig->roomCode);
        Util::Log::Info(mod, L"CPDATA_CONTINUE_SIGNAL: shareRect=(%d, %d, %d, %d), rectValid=%d, roomcode=%s",
                        sig->rect.left, sig->rect.top, sig->rect.right, sig->rect.bottom, int(valid), code.c_str());
        KoBoardStartParm parm = StartRecordOf(*m_board);
        if (valid)
            SetShareRect(parm, ToRect(sig->rect));
        parm.strRoomCode = sig->roomCode;
        QScreen* primary = QGuiApplication::primaryScreen();
        if (parm.isInitiator == 0 && primary) {
            const int screenNo = ScreenOfCentre(primary->geometry(), sig->rect);
            Util::Log::Error(mod, L"Update screenNo, old=%d, new=%d", parm.screenNo, screenNo);
            parm.screenNo = screenNo;
        }
        SetStartRecord(*m_board, parm);
        if (valid)
            SetSettingsShareRect(*m_board, ToRect(sig->rect));
        ContinueSignal(*m_board, code);
        break;
    }
    case room::CPDATA_MOVE_WB: {
        const auto rect = room::DecodeMoveRecord(cds->lpData, cds->cbData);
        if (!rect) {
            Util::Log::Error(mod, L"CPDATA_MOVE_WB data error, recv len=%d, need len=%d", int(cds->cbData),
                             int(sizeof(room::ShareRect)));
            return 0;
        }
        const bool valid = room::IsShareRectValid(*rect);
        Util::Log::Info(mod, L"CPDATA_MOVE_WB: shareRect=(%d, %d, %d, %d), rectValid=%d", rect->left, rect->top,
                        rect->right, rect->bottom, int(valid));
        if (valid) {
            KoBoardStartParm parm = StartRecordOf(*m_board);
            SetShareRect(parm, ToRect(*rect));
            SetStartRecord(*m_board, parm);
            SetSettingsShareRect(*m_board, ToRect(*rect));
            QTimer::singleShot(100, this, &DemoWidget::slRefreshCanvas);
        }
        break;
    }
    case room::CPDATA_UPDATE_NICKNAME: {
        const std::string name = room::DecodeNickname(cds->lpData, cds->cbData);
        // The record is the room's and may be megabytes: its start is logged.
        const std::wstring shown = platform::CutForLog(platform::Utf8ToWide(name));
        Util::Log::Info(mod, L"MSG_MT2WB, wp=WP_REQ_UPDATE_NICKNAME, lp=%s", shown.c_str());
        UpdateNickname(*m_board, name);
        break;
    }
    default:
        Util::Log::Error(mod, L"error msg, wParam=%08x, lParam=%08x", unsigned(wParam),
                         unsigned(reinterpret_cast<uintptr_t>(cds)));
        break;
    }
    Util::Log::Info(mod, L"end");
    return 0;
}

void DemoWidget::onNotify(const OnBoardNotifyParm& parm)
{
    switch (parm.code) {
    case BOARD_NOTIFY_START:
        m_boardWindow = parm.hwnd;
        break;
    case BOARD_NOTIFY_COMMENT:
        postToRoom(room::WB2MT_SHOW_FLOAT, 0);
        break;
    case BOARD_NOTIFY_EXIT:
        m_boardWindow = 0;
        postToRoom(room::WB2MT_BOARD_CLOSED, 0);
        // The older library leaves ending the process to its host: the loop
        // returns once the library's session loop has ended.
        if (m_build.endsOnExitNotice)
            QCoreApplication::exit(0);
        break;
    default:
        break;
    }
}

void DemoWidget::commonTimer()
{
    if (!m_build.watchesClient || !m_started || ClientMutexOf(*m_started).empty())
        return;
    const std::wstring name = platform::Utf8ToWide(ClientMutexOf(*m_started));
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (h) {
        CloseHandle(h);
        return;
    }
    // While a controller exists it watches the client itself.
    if (HoldsNoController(*m_board)) {
        Util::Log::Info(L"DemoWidget::commonTimer", L"client mutex gone, exit");
        Util::Log::Flush();
        std::exit(0);
    }
}

void DemoWidget::slRefreshCanvas()
{
    Util::Log::Info(L"DemoWidget::slRefreshCanvas", L"enter");
    RefreshSettings(*m_board);
    Util::Log::Info(L"DemoWidget::slRefreshCanvas", L"end");
}

void DemoWidget::WBTypeChange(int state)
{
    field("user_id")->setPlainText(QString::fromWCharArray(Aux::UserConfig::GetLocalGUID(state == 2).GetString()));
}

HWND DemoWidget::getAnnotateWnd(QString strHwnd)
{
    if (strHwnd.isEmpty())
        return nullptr;
    unsigned int value = 0;
    const QByteArray bytes = strHwnd.toLocal8Bit();
    if (std::sscanf(bytes.constData(), "%x", &value) != 1)
        return nullptr;
    return reinterpret_cast<HWND>(uintptr_t(value));
}

KoBoardStartParm DemoWidget::formStartParm()
{
    KoBoardStartParm p;
    p.screenNo = m_secondScreen->isChecked() ? 1 : 0;
    p.isAnnotate = m_localAnnotate->isChecked() ? 1 : 0;
    SetStartsInSteps(p, m_multiSteps->isChecked());
    p.nickname = field("nickNameText")->toPlainText().toUtf8().toHex().toStdString();
    p.strRoomCode = Utf8(field("roomCodeText")->toPlainText());
    p.strServiceId = Utf8(field("serviceIdText")->toPlainText());
    p.strPadding = Utf8(field("paddingText")->toPlainText());
    p.isInitiator = FormInt(field("isInitiatorText"));
    p.isCommentable = FormInt(field("isCommentableText"));
    p.isSharable = FormInt(field("isSharableText"));
    p.isExitable = FormInt(field("isExitableText"));
    p.strUserId = Utf8(field("user_id")->toPlainText());
    p.bIsKochat = FormInt(field("isChatAppStyle")) != 0;
    ServiceValues sv;
    sv.isPrivate = FormInt(field("isPrivate"));
    sv.isV1 = FormInt(field("isBoardVerV1"));
    sv.customerId = Utf8(field("customerId")->toPlainText());
    sv.deviceId = Utf8(field("deviceId")->toPlainText());
    sv.appenv = FormInt(field("appEnv"));
    sv.underlay = getAnnotateWnd(field("txtAnnotateHwnd")->toPlainText().trimmed());
    SetServiceValues(p, sv);
    SetSaveFolder(p, "record/whiteboard");
    return p;
}

void DemoWidget::startFromForm()
{
    m_board->start(formStartParm());
}

void DemoWidget::updateFromForm()
{
    KoBoardUpdateParm up;
    up.isCommentable = FormInt(field("isCommentableText2"));
    up.isSharable = FormInt(field("isSharableText2"));
    up.isExitable = FormInt(field("isExitableText2"));
    up.isExternalConsole = FormInt(field("isExternalConsoleText"));
    up.isHiddenToolBar = FormInt(field("isHiddenToolBarText"));
    m_board->update(up);
}

} // namespace slatehost
