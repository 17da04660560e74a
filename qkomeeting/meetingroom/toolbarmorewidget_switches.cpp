// The more panel's check-in, captions and AI-summary items: clicks,
// confirmations, requests and the server's answers.
#include "toolbarmorewidget.h"

#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "common/utility.h"

#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>

#include <QMutexLocker>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {
constexpr int kToastMs = 3000;

void ShowToast(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), kToastMs, true);
}

void Inform(const QString& text)
{
    DlgTORMsgBox::ShowSingleMsgBox(QStringLiteral("提示"), text, {}, true, QStringLiteral("知道了"), QString());
}

std::string Nick()
{
    return QGlobalFunc::GetLastJoinName().toStdString();
}
} // namespace

void ToolBarMoreWidget::SetCheckInCaption()
{
    const QGlobalData* hub = QGlobalData::Instance();
    const QString text = hub->m_bStartCheckIn ? QStringLiteral("发起签到")
                         : hub->m_bLocalSignedIn ? QStringLiteral("查看签到")
                                              : QStringLiteral("开始签到");
    SetItem(toolButtonCheckIn, "VideoSvg/menu_checkin.svg", text);
}

void ToolBarMoreWidget::OnClickCheckIn()
{
    QGlobalData* hub = QGlobalData::Instance();
    if (!hub->m_bStartCheckIn && !hub->m_bLocalSignedIn) {
        const std::string code = hub->m_strSignCode;
        DlgTORMsgBox::ShowSingleMsgBox(
            QStringLiteral("签到提醒"), QStringLiteral("会议主持人发起签到流程，请点击下方按钮完成签到"),
            [code](int result, void*) {
                qDebug() << "[APP]ToolBarMoreWidget check-in reminder answered:" << result;
                if (result == 1)
                    CKoSignalHelper::GetInstance().UpdateCheckIn(code, Nick());
            },
            true, QStringLiteral("签到"), QStringLiteral("取消"));
    } else if (hub->m_bStartCheckIn) {
        emit sigMoreCheckIn(true);
        CKoSignalHelper::GetInstance().LaunchCheckIn(true, Nick());
    } else {
        emit sigMoreCheckIn(false);
    }
    hide();
}

void ToolBarMoreWidget::ToggleV2Subtitle()
{
    CGlobalSubtitleData::bOpenV2Subtitle = !CGlobalSubtitleData::bOpenV2Subtitle;
    hide();
    if (!CGlobalSubtitleData::bOpenV2Subtitle) {
        CKoSignalHelper::GetInstance().UpdateSetTranslateStatus();
        return;
    }
    DlgTORMsgBox::ShowSingleMsgBox(
        QStringLiteral("提示"), QStringLiteral("确定开启字幕？"),
        [](int result, void*) {
            if (result == 1)
                CKoSignalHelper::GetInstance().UpdateSetTranslateStatus();
            else
                CGlobalSubtitleData::bOpenV2Subtitle = false;
        },
        true, QStringLiteral("确定"), QStringLiteral("取消"));
}

void ToolBarMoreWidget::OnTranslateStatus(int nType)
{
    qDebug() << "[APP]ToolBarMoreWidget translate status:" << nType << ",userClick:" << m_bUserClickV2Subtitle;
    const bool userClick = m_bUserClickV2Subtitle;
    m_bUserClickV2Subtitle = false;
    QGlobalData* hub = QGlobalData::Instance();
    if (nType == 0) {
        if (CGlobalSubtitleData::bCheckLangChange) {
            emit hub->sigOpenV2Subtitle(CGlobalSubtitleData::bOpenV2Subtitle, false);
        } else {
            if (CGlobalSubtitleData::bOpenV2Subtitle)
                ShowToast(QStringLiteral("当前字幕仅自己可见"));
            emit hub->sigOpenV2Subtitle(CGlobalSubtitleData::bOpenV2Subtitle, true);
            QTimer::singleShot(200, this, [userClick] {
                if (!CGlobalSubtitleData::bOpenV2Subtitle && userClick)
                    ShowToast(QStringLiteral("字幕已关闭"));
            });
        }
        CGlobalSubtitleData::bCheckLangChange = false;
        if (!CGlobalSubtitleData::bOpenV2Subtitle) {
            const CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
            QGlobalFunc::AssistLeaveGroup(assistant.m_qstrZhGroupId);
            QGlobalFunc::AssistLeaveGroup(assistant.m_qstrEnGroupId);
        }
        return;
    }
    if (nType == 100146 || nType == 100148)
        Inform(QStringLiteral("字幕功能使用量已达上限，请联系管理员"));
    else if (nType == 100147)
        ShowToast(QStringLiteral("转写转译房间正在初始化"));
    else if (nType != 100149)
        ShowToast(QStringLiteral("字幕开启失败，请重试"));
    CGlobalSubtitleData::bOpenV2Subtitle = !CGlobalSubtitleData::bOpenV2Subtitle;
    emit hub->sigOpenV2Subtitle(CGlobalSubtitleData::bOpenV2Subtitle, false);
    CGlobalSubtitleData::bCheckLangChange = false;
}

void ToolBarMoreWidget::OnAISummaryClicked(bool checked)
{
    qDebug() << "[APP]toolButton_aiSummary clicked:" << checked;
    if (CGlobalSubtitleData::bOpenAISummary) {
        emit QGlobalData::Instance()->sigClickAISummary(false);
        CGlobalSubtitleData::bOpenAISummary = false;
        SetItem(toolButton_aiSummary, "VideoSvg/ico_more_ai.svg", QStringLiteral("AI总结"));
    } else {
        QPointer<ToolBarMoreWidget> self(this);
        DlgTORMsgBox::ShowSingleMsgBox(
            QStringLiteral("提示"), QStringLiteral("确定使用AI将会议内容进行总结？"),
            [self](int result, void*) {
                if (result == 1) {
                    CKoSignalHelper::GetInstance().UpdateGetAISummary();
                    return;
                }
                CGlobalSubtitleData::bOpenAISummary = false;
                if (self)
                    self->SetItem(self->toolButton_aiSummary, "VideoSvg/ico_more_ai.svg", QStringLiteral("AI总结"));
            },
            true, QStringLiteral("确定"), QStringLiteral("取消"));
    }
    hide();
}

void ToolBarMoreWidget::OnAISummaryResult(int nType)
{
    if (nType == 0) {
        emit QGlobalData::Instance()->sigClickAISummary(true);
        SetItem(toolButton_aiSummary, "VideoSvg/ico_more_ai.svg", QStringLiteral("关闭AI总结"));
        CGlobalSubtitleData::bOpenAISummary = true;
        return;
    }
    Inform(nType == 100149 ? QStringLiteral("请先开启字幕，再使用AI总结") : QStringLiteral("获取总结失败，请重新操作"));
    SetItem(toolButton_aiSummary, "VideoSvg/ico_more_ai.svg", QStringLiteral("AI总结"));
    CGlobalSubtitleData::bOpenAISummary = false;
}

void ToolBarMoreWidget::OnCloseAISummary()
{
    CGlobalSubtitleData::bOpenAISummary = false;
    SetItem(toolButton_aiSummary, "VideoSvg/ico_more_ai.svg", QStringLiteral("AI总结"));
    QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle); // shared with the assistant's thread
    CGlobalSubtitleData::bAISummaryFlowEnd = true;
    CGlobalSubtitleData::nAISummaryRoundId = 0;
}
