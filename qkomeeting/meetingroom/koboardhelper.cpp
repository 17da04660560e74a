/*
 * Keeps the annotation state of the whiteboard and passes requests to its host, partly through the
 * bridge and partly as posted window messages with the flag as 1 or 0 in the last parameter.
 * OnUpdateModifyComment is the main path: it reads the sharer's rights from JSON, posts them,
 * shows a tip on a change and stores the new state, which the Apply methods can send again later.
 * With no host window known, a request is dropped.
 */
#include "koboardhelper.h"
#include "roomboardbridge.h"
#include "whiteboardhostlink.h"

#include "common/toast.h"
#include "jsontext.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <Slatehost/roomprotocol.h>
#include <climits>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <platform/msgbus.h>

#include <json/json.h>

#include <QDebug>

#include <cstdlib>
#include <memory>

namespace room = slatehost::room;

namespace {

// Takes integers as they are, cuts fractions (2.7 gives 2) and reads texts through atoi, so "2"
// gives 2 and "abc" gives 0. Other kinds give 0.
int ReadInt(const Json::Value& v)
{
    if (v.isInt())
        return v.asInt();
    // Out of range reads 0: converting it would be undefined.
    if (v.isDouble() && v.asDouble() > INT_MIN - 1.0 && v.asDouble() < INT_MAX + 1.0)
        return int(v.asDouble());
    if (v.isNumeric())
        return 0;
    if (v.isString())
        return std::atoi(v.asCString());
    return 0;
}

} // namespace

CKoBoardHelper& CKoBoardHelper::GetInstance()
{
    static CKoBoardHelper helper;
    return helper;
}

CKoBoardHelper::CKoBoardHelper()
{
    connect(SDKSignal::GetInstance(), &SDKSignal::sigUpdateCommentRights4Windows, this,
            &CKoBoardHelper::OnUpdateModifyComment);
}

void CKoBoardHelper::SetHostLink(WhiteboardHostLink* link, RoomBoardBridge* bridge)
{
    m_pHostLink = link;
    m_pBridge = bridge;
    m_hwndUnlinked = nullptr;
    qInfo() << "[APP]m_hwndWhiteboard=" << quint64(reinterpret_cast<uintptr_t>(GetWhiteboardWnd()));
}

HWND CKoBoardHelper::GetWhiteboardWnd() const
{
    // The link is held by a QPointer, which turns null when the link object is destroyed, so a
    // destroyed link is not asked for its window.
    return m_pHostLink ? m_pHostLink->HostWindow() : m_hwndUnlinked;
}

void CKoBoardHelper::SetIsAnnotate(bool annotate)
{
    m_bIsAnnotate = annotate;
    qInfo() << "[APP]m_bIsAnnotate=" << annotate;
}

void CKoBoardHelper::ClearBoardWnds()
{
    if (m_pBridge)
        m_pBridge->ClearBoardWnds();
}

void CKoBoardHelper::ShowCanvasWnd(bool show)
{
    if (m_pBridge)
        m_pBridge->ShowCanvasWnd(show);
}

void CKoBoardHelper::ShowKoBoard(HWND hwnd, bool show)
{
    if (hwnd != nullptr)
        PostMessageW(hwnd, room::kMsgMt2Wb, room::WP_REQ_SHOW_WB, show ? 1 : 0);
}

void CKoBoardHelper::UpdateKoBoard(bool enable)
{
    qInfo() << "[APP]UpdateKoBoard: will update whiteboard comment, enable=" << enable;
    if (HWND host = GetWhiteboardWnd())
        PostMessageW(host, room::kMsgMt2Wb, room::WP_REQ_UPDATE_WB_COMMENT, enable ? 1 : 0);
}

void CKoBoardHelper::ApplyCommentEnable()
{
    UpdateKoBoard(m_bCommentEnable);
}

void CKoBoardHelper::KoBoard_SetShowNickName(bool show)
{
    // A call refused here is not remembered, so ApplyShowNickName has to be called again once
    // annotation is on.
    if (!CKoSignalHelper::GetInstance().IsBoadSDKTor() || !m_bIsAnnotate)
        return;
    qInfo() << "[APP]isShowNickName=" << show;
    if (HWND host = GetWhiteboardWnd())
        PostMessageW(host, room::kMsgMt2Wb, room::WP_REQ_SHOW_NICK, show ? 1 : 0);
}

void CKoBoardHelper::ApplyShowNickName()
{
    KoBoard_SetShowNickName(m_iEditorName != 0);
}

void CKoBoardHelper::OnUpdateModifyComment(QString strJson, QString strShareUid)
{
    if (strJson.isEmpty())
        return;
    Json::Value root;
    if (!ParseJsonText(strJson, root) || !root.isObject())
        return;
    bool enable = false;
    if (root.isMember("current_edit_control")) {
        const int editControl = ReadInt(root["current_edit_control"]);
        qInfo() << "[APP]editControl=" << editControl;
        // Only 2 grants the right; a missing key leaves `enable` false and so withdraws it.
        enable = editControl == 2;
    }
    CGlobal& global = CGlobal::Instance();
    if (m_bOpenComments && global.IsOtherShare())
        UpdateKoBoard(enable);
    const int names = root.isMember("editor_name") ? ReadInt(root["editor_name"]) : 0;
    // Compares with the state before this broadcast, so it must stay ahead of the assignment to
    // `m_bCommentEnable`; a repeated broadcast then shows no second tip.
    if (enable != m_bCommentEnable && global.IsOtherShareScreen()) {
        const CVideoCtrl* sharer = QGlobalData::Instance()->GetVideoCtrlByUserID(strShareUid.toStdString());
        const QString name = sharer != nullptr ? sharer->GetName() : QString();
        const QString tail = enable ? QStringLiteral("开启了互动批注权限") : QStringLiteral("关闭了互动批注权限");
        Toast::showTipScreenCenter(name + tail, true, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
    }
    m_bCommentEnable = enable;
    m_iEditorName = names;
    // Reads `m_iEditorName`, which therefore has to be stored first.
    ApplyShowNickName();
}
