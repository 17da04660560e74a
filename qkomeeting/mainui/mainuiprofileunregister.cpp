/*
 * Provides the two dialogs of account deletion, both laid out with the small helpers at the top.
 * The first requests an SMS code, submits what the user typed and ends with result 2 once
 * SDKSignal reports success. The second shows the consequences, demands a ticked box and a further
 * confirmation, then sends the deletion with a code that its caller must have stored through
 * SetConfirmCode. The dialogs do not know each other, so the caller runs them in order. Result 1
 * means cancelled in the first but deletion requested in the second, so the codes must not be
 * mixed up.
 */
#include "mainuiprofileunregister.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "common/utility.h"
#include "dlgtormsgbox.h"
#include "loginwidgets.h"
#include "toast.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/sdksignal.h>

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>

namespace {

// The parent owns the button; the returned pointer serves only for wiring and placement.
QPushButton* AddButton(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    return b;
}

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Plain text stops Qt from guessing the format, so markup characters in a text are shown as
    // they are.
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(geometry);
    return l;
}

QFrame* AddFace(QWidget* parent, const char* name, QSize size)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
    // Placed at the origin, so a child of the frame and a child of the dialog use the same
    // coordinates.
    f->setGeometry(QRect(QPoint(0, 0), size));
    return f;
}

// The cancel and action pair centred, 12 px apart, 20 px above the bottom.
void PlaceButtons(QWidget* parent, QPushButton* cancel, QPushButton* action)
{
    const int gap = 12, margin = 20;
    // Needs the final sizes of parent and buttons. For a 400 by 240 parent and two 80 by 34
    // buttons, x is (400 - 80 - 80 - 12) / 2 = 114 and y is 240 - 34 - 20 = 186, which puts the
    // action button at 114 + 80 + 12 = 206. A parent 302 high gives y = 248.
    const int x = (parent->width() - cancel->width() - action->width() - gap) / 2;
    const int y = parent->height() - cancel->height() - margin;
    cancel->move(x, y);
    action->move(x + cancel->width() + gap, y);
}

void Tip(QWidget* parent, const QString& text)
{
    Toast::showTipNew(parent, text, Toast::POS_CENTER, 0, 0, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

} // namespace

// A successful check leaves with done(2) and the cancel and close buttons with done(1). As 1 is
// also the value of QDialog::Accepted, a caller must compare with 2 and not treat Accepted as
// verified.
MainUiProfileUnRegister::MainUiProfileUnRegister(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUiProfileUnRegister"));
    resize(400, 240);
    QFrame* face = AddFace(this, "frameUnRegister", QSize(400, 240));
    QLabel* title = AddLabel(this, "labelVerifyTip", tr("身份验证"), QRect(80, 20, 240, 31));
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    AddLabel(face, "label", tr("为了您的账号安全，请验证身份后再进行下一步操作"), QRect(20, 62, 360, 20));
    labelPhone = AddLabel(face, "labelPhone", QString(), QRect(20, 86, 360, 20));
    lineEditVerifyCode = new QLineEdit(face);
    lineEditVerifyCode->setObjectName(QStringLiteral("lineEditVerifyCode"));
    lineEditVerifyCode->setGeometry(20, 122, 230, 34);
    lineEditVerifyCode->setPlaceholderText(tr("请输入验证码"));
    // Removes the right-click menu only; the keyboard shortcuts of the field still work.
    lineEditVerifyCode->setContextMenuPolicy(Qt::NoContextMenu);
    pushButtonGetVerifyCode = AddButton(face, "pushButtonGetVerifyCode", tr("获取验证码"), QRect(260, 122, 120, 34));
    QPushButton* cancel = AddButton(face, "pushButtonCancel", tr("取消"), QRect(114, 186, 80, 34));
    QPushButton* verify = AddButton(face, "pushButtonVerify", tr("验证"), QRect(206, 186, 80, 34));
    QPushButton* close = AddButton(this, "closeButton", QString(), QRect(360, 20, 20, 20));

    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuiprofileunregister.qss"));
    // The field's text is grey while empty.
    auto restyle = [this](const QString& text) {
        // Qt evaluates property selectors in a style sheet when a widget is polished, so changing
        // the property alone would not change the look. The unpolish and polish pair forces the
        // new evaluation.
        lineEditVerifyCode->setProperty("empty", text.isEmpty());
        lineEditVerifyCode->style()->unpolish(lineEditVerifyCode);
        lineEditVerifyCode->style()->polish(lineEditVerifyCode);
    };
    connect(lineEditVerifyCode, &QLineEdit::textChanged, this, restyle);
    // textChanged does not fire for the initial empty text, so the first state is applied by hand.
    restyle(QString());

    m_pTimer = new QTimer(this);
    m_pTimer->setObjectName(QStringLiteral("countDownTimer"));
    connect(m_pTimer, &QTimer::timeout, this, &MainUiProfileUnRegister::slotGetAuthCodeTimeout);
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this, &MainUiProfileUnRegister::OnMessage);
    // A false result leaves the dialog open, so the user can correct the code and verify again.
    connect(SDKSignal::GetInstance(), &SDKSignal::sigVerifyDeleteAccountAuthCode, this, [this](bool ok) {
        if (ok)
            done(2);
    });
    connect(pushButtonGetVerifyCode, &QPushButton::clicked, this, [] {
        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        const QString phone = account.GetPhone();
        // Only the masked number is written to the log; the full one goes to the request.
        qInfo().noquote() << "[APP]pushButtonGetVerifyCode click qstrPhone:" + LoginPage::MaskPhone(phone);
        account.GetAuthCodeV2(phone.toUtf8().toStdString(), false, false);
    });
    connect(verify, &QPushButton::clicked, this, &MainUiProfileUnRegister::Verify);
    connect(cancel, &QPushButton::clicked, this, [this] { done(1); });
    connect(close, &QPushButton::clicked, this, [this] { done(1); });
    PlaceButtons(face, cancel, verify);
}

// Refreshed on each show, because the constructor leaves this label empty and the account's number
// may have changed since.
void MainUiProfileUnRegister::showEvent(QShowEvent* event)
{
    labelPhone->setText(tr("当前手机号：%1").arg(LoginPage::MaskPhone(CKoAccountHelper::GetInstance().GetPhone())));
    QDialog::showEvent(event);
}

// Starts the countdown only on the reported success, and only while visible, since other dialogs
// receive the same message.
void MainUiProfileUnRegister::OnMessage(const KoMsgPayload& payload)
{
    if (isVisible() && payload.msg() == WM_AUTHCODE_SUCCESS)
        LoginPage::StartCountDown(pushButtonGetVerifyCode, m_pTimer);
}

void MainUiProfileUnRegister::slotGetAuthCodeTimeout()
{
    LoginPage::CountDownTick(pushButtonGetVerifyCode, m_pTimer);
}

// Checks nothing but emptiness and submits the code with the account's own number. The answer
// arrives later through sigVerifyDeleteAccountAuthCode, so returning from here says nothing about
// the outcome.
void MainUiProfileUnRegister::Verify()
{
    const QString code = lineEditVerifyCode->text();
    if (code.isEmpty()) {
        Tip(this, tr("请输入验证码"));
        return;
    }
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.VerifyMobileAuthcode(account.GetPhone().toUtf8().toStdString(), code.toUtf8().toStdString());
}

MainUiProfileUnRegisterConfirm::MainUiProfileUnRegisterConfirm(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUiProfileUnRegisterConfirm"));
    resize(400, 302);
    QFrame* face = AddFace(this, "frameUnRegisterConfirm", QSize(400, 302));
    QLabel* title = AddLabel(this, "labelUnRegisterTip", tr("注销账号"), QRect(50, 20, 300, 31));
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* notice = new QTextEdit(this);
    notice->setObjectName(QStringLiteral("textEditUnRegisterConfirmInfo"));
    notice->setGeometry(25, 62, 351, 135);
    // Makes the editor a mere display: the user can neither edit nor select the notice.
    notice->setTextInteractionFlags(Qt::NoTextInteraction);
    notice->setUndoRedoEnabled(false);
    const QStringList paragraphs = {
        tr("注销账号前请确认："),
        tr("1.账号资产已结清：包含不限于VIP权益、相关服务等。"),
        tr("2.账号处于安全状态：近十五天无修改密码、手机号等敏感操作。"),
        tr("3.账号注销不可找回：账号注销后，将删除账号所有关联信息，账号将无法登录且不可找回。"),
    };
    // Each paragraph is escaped before it is wrapped, so a translation containing & or < appears
    // literally and cannot break the markup. The zero margin removes the gaps between paragraphs.
    QString html;
    for (const QString& p : paragraphs)
        html += QStringLiteral("<p style=\"margin:0;\">") + p.toHtmlEscaped() + QStringLiteral("</p>");
    notice->setHtml(html);
    checkBoxUnRegisterAgree = new QCheckBox(tr("我已阅读并同意以上内容"), this);
    checkBoxUnRegisterAgree->setObjectName(QStringLiteral("checkBoxUnRegisterAgree"));
    checkBoxUnRegisterAgree->setGeometry(27, 205, 311, 20);
    QPushButton* cancel = AddButton(this, "pushButtonCancel", tr("取消"), QRect(114, 248, 80, 34));
    QPushButton* remove = AddButton(this, "pushButtonUnRegister", tr("注销"), QRect(206, 248, 80, 34));
    // As a child of the face this button lies beneath the face's later siblings. It stays
    // reachable because the title ends at x = 350 and the notice begins at y = 62.
    QPushButton* close = AddButton(face, "closeButton", QString(), QRect(360, 24, 16, 16));

    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuiprofileunregister.qss"));
    connect(close, &QPushButton::clicked, this, [this] { done(0); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
    connect(remove, &QPushButton::clicked, this, &MainUiProfileUnRegisterConfirm::UnRegister);
    PlaceButtons(this, cancel, remove);
}

// Two gates stand before the request: the ticked box, then the message box, whose callback goes on
// only for result 1. The callback captures this, so the dialog must outlive the message box.
void MainUiProfileUnRegisterConfirm::UnRegister()
{
    qInfo() << "[APP]MainUiProfileUnRegisterConfirm pushButtonUnRegister click";
    if (!checkBoxUnRegisterAgree->isChecked()) {
        Tip(this, tr("注销前请先同意以上内容"));
        return;
    }
    DlgTORMsgBox::ShowTORMsgBox(
        QString(), tr("请确定是否注销?"),
        [this](int result, void*) {
            qInfo() << "[APP]pushButtonUnRegister, iEndType:" << result;
            if (result != 1)
                return;
            // The dialog ends right after sending, without waiting for a reply, so result 1 means
            // the deletion was requested, not that the account is gone.
            CKoAccountHelper::GetInstance().DeleteAccount(m_confirmCode.toUtf8().toStdString());
            done(1);
        },
        this, false, tr("确定"), tr("取消"), false);
}
