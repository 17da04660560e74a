/*
 * Supplies the older tool bar's thirteen button texts, in the order of its Button enum, and
 * connects its clean signal, which carries no argument, to the page callback.
 */
#include "menubarbase_v1.h"

QStringList OlderMenuBarBase::ButtonTexts()
{
    return {QStringLiteral("收起"),   QStringLiteral("选择"), QStringLiteral("画笔"), QStringLiteral("荧光笔"),
            QStringLiteral("激光笔"), QStringLiteral("文字"), QStringLiteral("形状"), QStringLiteral("擦除"),
            QStringLiteral("撤销"),   QStringLiteral("清屏"), QStringLiteral("保存"), QStringLiteral("批注权限"),
            QStringLiteral("退出")};
}

// The redo and kind callbacks are dropped, as no signal here could call them.
void OlderMenuBarBase::connectCleanAndRedo(QObject* context, std::function<void()>, std::function<void(int)>,
                                           std::function<void()> cleanPage)
{
    connect(this, &OlderMenuBarBase::clean, context, std::move(cleanPage));
}
