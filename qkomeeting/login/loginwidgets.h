#pragma once
// Small pieces shared by the login pages: the bottom strip of other ways in,
// the button spinner, the consent line with its two links, the login purpose
// and the pages' common tip and setup button.

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Why the user is logging in: 0 plainly, 1 before a join, 2 before a share.
// Set by the start-up window, read by the pages, cleared after a login or a
// way back.
namespace LoginPurpose {
int Get();
void Set(int purpose);
} // namespace LoginPurpose

// The strip of other ways in at the bottom edge of a login page. Page kinds:
// 0 password form, 1 enterprise page, 2 registration, 4 SMS-code form.
class AppBottomBtn : public QWidget {
    Q_OBJECT
public:
    AppBottomBtn(int pageKind, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Arrange();

    int m_pageKind;
    QWidget* widgetBottom;
    QPushButton* pushButtonLogin;
    QPushButton* pushButtonCodeLogin;
    QPushButton* pushButtonCompanyLogin;
    QPushButton* pushButtonRegister;
    QFrame* lineFirst;
    QFrame* lineSecond;
};

// Spinner over a button: turns while shown, 15 degrees per paint, one paint
// every 200 ms.
class LoadingWgt : public QWidget {
    Q_OBJECT
public:
    explicit LoadingWgt(QWidget* parent);
    int Angle() const { return m_angle; }
    bool IsRunning() const { return m_running; }

public slots:
    void timerUpdateLoading();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    int m_angle = 0;
    bool m_running = false;
};

// "我已阅读并同意 服务协议 和 隐私政策" with the two titles clickable.
class WidgetTexItem : public QWidget {
    Q_OBJECT
public:
    explicit WidgetTexItem(QWidget* parent);
    QRect ServiceRect() const { return m_rcServiceText; }
    QRect PrivacyRect() const { return m_rcPrivacyText; }

signals:
    void sigClickService();
    void sigClickPrivacy();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect m_rcServiceText;
    QRect m_rcPrivacyText;
};

namespace LoginPage {
// The pages' controls, named and placed; labels show plain text, fields
// have no context menu and, given a pattern, its validator.
QLabel* Label(QWidget* parent, const char* name, const QString& text, QRect geometry);
QPushButton* Button(QWidget* parent, const char* name, const QString& text, QRect geometry);
QLineEdit* Edit(QWidget* parent, const char* name, const QString& placeholder, QRect geometry,
                const char* pattern = nullptr);
QFrame* Line(QWidget* parent, const char* name, QRect geometry, const char* style = nullptr);
// Opens the privacy policy and the service agreement of the help site when
// the item's titles are pressed; nothing when either pointer is null.
void ConnectPrivacyLinks(WidgetTexItem* item, QWidget* context);
// The help page address ("#199" privacy, "#263" service agreement) on the
// deployment's help host ("help/web_host" of sys_ver.ini); empty without a
// host or with a host that is not http(s).
QString HelpPageUrl(const QString& fragment);
// The first failing check of an account login, in the pages' order (account
// empty, account form, password empty, consent); empty when all pass.
QString AccountLoginProblem(const QString& account, const QString& password, bool agreed);
// The spinner 30 px left of the middle of the button, shown over it.
void ShowSpinnerOn(QWidget* spinner, QWidget* button);
// The pages' tip: 3000 ms over the form.
void Tip(QWidget* form, const QString& text, int dy = -40);
// "SetupButton" 12 px left of the minimise button, which goes 12 px left of
// the close button; its click asks the start-up window for the setup menu.
QPushButton* AddSetupButton(QWidget* form, QPushButton* closeButton, QPushButton* minimizeButton);
// Title centred at y 72, the back arrow at x 40 and "返回" 4 px right of it.
void PlaceTitleAndBack(QWidget* form, QWidget* title, QWidget* backArrow, QWidget* backLabel);
// The code button's count-down: "60s" down to "0s", one step a tick; the
// tick after "0s" gives the button back as "获取验证码".
void StartCountDown(QPushButton* button, QTimer* timer);
void CountDownTick(QPushButton* button, QTimer* timer);
// Refills a meeting-number box: the non-empty numbers in order (at most
// `most`, all when negative), then "清空历史记录", or "没有可选择的会议记录"
// when none was added. Returns how many numbers were added; signals are
// the caller's to block.
int FillMeetingNumbers(QComboBox* box, const std::vector<QString>& numbers, int most = -1);
// At least two of the kinds letter, digit and other character.
bool HasTwoCharacterKinds(const QString& password);
// A phone number as the screens and log lines show it: longer than
// `unmaskedUpTo` characters, the 4 from index 3 become "****" ("138****5678").
QString MaskPhone(const QString& phone, int unmaskedUpTo = 7);
} // namespace LoginPage
