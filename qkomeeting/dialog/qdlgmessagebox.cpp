#include "qdlgmessagebox.h"

#include "qglobaldata.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

QDlgMessageBox* QDlgMessageBox::GetInstance(QWidget* parent, bool dark)
{
    // Never destroyed: windows connect to its answers for the whole run.
    static QDlgMessageBox* box = new QDlgMessageBox();
    box->m_pParentWidget = parent;
    box->setStyleSheet(dark ? QStringLiteral("QDialog{background:#2B2F37;} QLabel{color:#FFFFFF;}")
                            : QStringLiteral("QDialog{background:#FFFFFF;} QLabel{color:#262626;}"));
    return box;
}

QDlgMessageBox::QDlgMessageBox()
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_title(new QLabel(this))
    , m_message(new QLabel(this))
    , m_ok(new QPushButton(QStringLiteral("确定"), this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
    , m_close(new QPushButton(this))
{
    setObjectName(QStringLiteral("QDlgMessageBox"));
    m_title->setObjectName(QStringLiteral("label"));
    m_message->setObjectName(QStringLiteral("labelMsg"));
    m_ok->setObjectName(QStringLiteral("pushButtonOK"));
    m_cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_close->setObjectName(QStringLiteral("pushButtonClose"));
    // Messages may carry names typed by others.
    m_title->setTextFormat(Qt::PlainText);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_title->setAlignment(Qt::AlignCenter);
    m_message->setAlignment(Qt::AlignCenter);

    auto* top = new QHBoxLayout;
    top->addWidget(m_title, 1);
    top->addWidget(m_close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_message, 1);
    layout->addLayout(buttons);
    resize(400, 210);

    connect(m_ok, &QPushButton::clicked, this, [this] { End(MsgBoxEnd_Accept); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { End(MsgBoxEnd_Cancel); });
    connect(m_close, &QPushButton::clicked, this, [this] {
        const bool ownCancel = m_iMsgType == 17 || m_iMsgType == 18 || m_iMsgType == 22 || m_iMsgType == 23;
        End(ownCancel ? MsgBoxEnd_Close : MsgBoxEnd_Cancel);
    });
}

void QDlgMessageBox::ShowMessageOverParent(QString message, QString okText, QString cancelText, int msgId,
                                           QString title)
{
    m_iMsgType = msgId;
    m_title->setText(title);
    m_message->setText(message);
    m_ok->setText(okText);
    m_ok->setVisible(!okText.isEmpty());
    m_cancel->setText(cancelText);
    m_cancel->setVisible(!cancelText.isEmpty());
    showNormal();
    raise();
    activateWindow();
    QRect over;
    if (m_pParentWidget)
        over = m_pParentWidget->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    move(over.center() - rect().center());
}

void QDlgMessageBox::End(int endType)
{
    emit QGlobalData::Instance()->sigEndDlgMessage(endType, m_iMsgType);
    disconnect();
    hide();
}
