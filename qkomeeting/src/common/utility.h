#pragma once
// The client's common utilities: skin and theme keys of style sheets,
// fonts, text checks, saved accounts and the first-start consent.

#include <QByteArray>
#include <QFont>
#include <QMap>
#include <QPair>
#include <QString>

class QWidget;

// ---- skin and theme --------------------------------------------------------
// Light skin (chat-app starts) or dark skin (ordinary starts); chosen once.
void SetIsNewSkin(bool light);
bool IsNewSkin();
// The skin's picture folder: ":/Image/skin2/" (light) or ":/Image/" (dark).
QString GetSkinImagePath();

QString GetDlgBkColor();
QString GetDlgBk2Color();
QString GetWidgetBkColor();
QString GetPopDlgBkColor();
QString GetTabBkColor();
QString GetFontColor(bool forceLight = false);
QString GetExitFontColor();
QString GetLightFontColor();
QString GetBtnOkColor();
QString GetDisableBtnOkColor();
QString GetHoverBtnOkColor();
QString GetPressedBtnOkColor();
QString GetBtnCancelColor();
QString GetBtnCancelBorderColor(bool forceLight = false);
QString GetBtnCancelNormalColor(bool forceLight = false);
QString GetBtnCancelHoverColor();
QString GetBtnCancelPressedColor();
QString GetDisableBtnCancelColor();
QString GetSelectedBtnColor();
QString GetTipFontColor();

// The style sheet at `path` (UTF-8) with the current skin's values in place
// of its theme keys; empty when there is no such file.
QString ReplaceThemeKeys(const QString& path);
// The same text applied to the widget; nothing for a null widget.
void SetThemeStyleSheet(QWidget* widget, const QString& path);
void SetCssProperty(QWidget* widget, const QString& value);
void ClearCssProperty(QWidget* widget);
QFont GetYaHeiFont(int px);
QString GetDefaultFontFamily();
int GetPopupTopMargin();

// ---- text helpers -----------------------------------------------------------
QString GetDisplayShortStr(QString text, int width, const QFont& font);
QString GetNameHeadText(const QString& name);
bool IsMobilePhoneNumber(const QString& text);
bool IsValidNickName(const QString& text);
// Byte i XOR byte (i mod 7) of the installation's scramble key
// ("security/scramble_key" of sys_ver.ini); with no key set nothing changes.
void XorScramble(QByteArray& data);
void UnscrambleText(QString& text);
// The scramble key in use (7 bytes, or empty).
QByteArray ScrambleKey();

// ---- saved accounts ---------------------------------------------------------
QString LoadSavedAccounts(QMap<quint64, QPair<QString, QString>>& accounts);
bool SaveAccount(const QString& account, const QString& password);
bool SaveLastAccount(const QString& account, const QString& password);
QString LoadAccountHistory();
bool SavePrivateAccount(const QString& account, const QString& password);
bool SaveLastPrivateAccount(const QString& account, const QString& password);
QString LoadLastPrivateAccount();
QString EncryptAccountPassword(const QString& password);
QString DecryptAccountPassword(const QString& text);

// ---- first-start consent ----------------------------------------------------
// Kept in <user data>/user_data/start.ini as "version/first_start"; a fresh
// installation (key absent) asks once.
bool IsFirstStartDone();
void SetFirstStartDone(bool done);
