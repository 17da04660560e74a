/*
 * Supplies skin-dependent colours and style sheets, small text checks, and the ini storage of
 * saved accounts and the first-start flag. The skin is one process-wide flag that the colour
 * getters read at the moment of the call. ReplaceThemeKeys copies their answers into a sheet, so a
 * widget keeps its old colours until its sheet is applied again. Public and private-cloud accounts
 * go through the same helpers and differ only in the ini group. Passwords are encrypted before
 * they are written, and an older scrambled form is still understood when the list is loaded.
 */
#include "common/utility.h"

#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QWidget>

#include <atomic>

namespace {

// Settings group of the saved private-cloud accounts.
const QString g_qstrPrivateAccountGroup = QStringLiteral("PrivateAccount");

// Atomic, so one thread can set the skin while others read it without a lock. The dark skin holds
// until SetIsNewSkin(true) is called.
std::atomic<bool> g_lightSkin {false};

// Both values must be ASCII or Latin-1 literals, because each byte becomes one character. UTF-8
// text such as a Chinese font name would come out garbled.
QString Pick(const char* light, const char* dark)
{
    return QString::fromLatin1(g_lightSkin ? light : dark);
}

QString AccountFile()
{
    return CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_accfg.ini"));
}

QString StartIniPath()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/start.ini");
}

// Entries are numbered 0 to 14. ReadAccounts stops at this bound and SaveAccountIn adds nothing
// beyond it.
const int kMaxAccounts = 15;
} // namespace

void SetIsNewSkin(bool light)
{
    g_lightSkin = light;
}

bool IsNewSkin()
{
    return g_lightSkin;
}

QString GetDlgBkColor() { return Pick("#FFFFFF", "#2A2E36"); }
// Qt reads eight hex digits as #AARRGGBB, so the dark value is the colour 2A2E36 at alpha 0xED,
// about 93 percent opaque.
QString GetDlgBk2Color() { return Pick("#FFFFFF", "#ED2A2E36"); }
QString GetSkinImagePath() { return Pick(":/Image/skin2/", ":/Image/"); }
QString GetWidgetBkColor() { return Pick("#F7F7F7", "#2A2E36"); }
QString GetPopDlgBkColor() { return Pick("#FFFFFF", "#383C44"); }
QString GetTabBkColor() { return Pick("#EBEBEC", "#2A2E36"); }
QString GetFontColor(bool forceLight) { return forceLight ? QStringLiteral("#262626") : Pick("#262626", "#E6E9ED"); }
QString GetExitFontColor() { return QStringLiteral("#EE4D4B"); }
QString GetLightFontColor() { return Pick("#595959", "#E0E0E0"); }
QString GetBtnOkColor() { return Pick("#00AAA6", "#5998FF"); }
// The normal button colour at alpha 0x66, which is 102 of 255 or 40 percent. A change to
// GetBtnOkColor has to be repeated here.
QString GetDisableBtnOkColor() { return Pick("#6600AAA6", "#665998FF"); }
QString GetHoverBtnOkColor() { return Pick("#14B0AC", "#69A2FF"); }
QString GetPressedBtnOkColor() { return Pick("#009895", "#4F88E5"); }
QString GetBtnCancelColor() { return Pick("#E0E0E0", "#565E6C"); }
QString GetBtnCancelBorderColor(bool forceLight)
{
    return forceLight ? QStringLiteral("#E0E0E0") : Pick("#E0E0E0", "#565E6C");
}
QString GetBtnCancelNormalColor(bool forceLight)
{
    return forceLight ? QStringLiteral("transparent") : Pick("transparent", "#565E6C");
}
QString GetBtnCancelHoverColor() { return Pick("#F7F7F7", "#565E6C"); }
QString GetBtnCancelPressedColor() { return Pick("#F0F0F0", "#565E6C"); }
QString GetDisableBtnCancelColor() { return Pick("#66E0E0E0", "#66565E6C"); }
QString GetSelectedBtnColor() { return Pick("#00AAA6", "#5998FF"); }
QString GetTipFontColor() { return Pick("#BFBFBF", "#4B4F58"); }

// The keys are replaced one after another over the whole text, ignoring case. None of the present
// keys begins another; a new "#fontcolor2" would have to stand before "#fontcolor", or its first
// part would be replaced and the 2 left behind.
QString ReplaceThemeKeys(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty text. SetThemeStyleSheet applies that too, so a
    // wrong path clears the widget's own sheet.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // Not only colours are listed: some keys stand for picture names or the picture folder.
    // "#ImgPath/a.png" becomes ":/Image/skin2/a.png" in the light skin, the slash being part of
    // both key and value.
    const QPair<const char*, QString> colours[] = {
        {"#dlgbkcolor", GetDlgBkColor()},
        {"#dlgbk2color", GetDlgBk2Color()},
        {"#widgetbkcolor", GetWidgetBkColor()},
        {"#popdlgbkcolor", GetPopDlgBkColor()},
        {"#tabbkcolor", GetTabBkColor()},
        {"#fontcolor", GetFontColor(false)},
        {"#ExitFontcolor", GetExitFontColor()},
        {"#lightfontcolor", GetLightFontColor()},
        {"#btnokcolor", GetBtnOkColor()},
        {"#disablebtnokcolor", GetDisableBtnOkColor()},
        {"#hoverbtnokcolor", GetHoverBtnOkColor()},
        {"#pressedbtnokcolor", GetPressedBtnOkColor()},
        {"#btncancelcolor", GetBtnCancelColor()},
        {"#btncancelbordercolor", GetBtnCancelBorderColor(false)},
        {"#btncancelnormalcolor", GetBtnCancelNormalColor(false)},
        {"#btncancelhovercolor", GetBtnCancelHoverColor()},
        {"#btncancelpressedcolor", GetBtnCancelPressedColor()},
        {"#disalbebtncancelcolor", GetDisableBtnCancelColor()},
        {"#msgbkcolor", Pick("#FFFFFF", "#4B4F58")},
        {"#cbobkcolor", Pick("#E0E0E0", "#4B4F58")},
        {"#tipfontcolor", Pick("#BFBFBF", "#4B4F58")},
        // The dark skin had no value here, leaving an invalid colour; it
        // gets the grey the key is named after.
        {"#SPAFB1B3", Pick("#595959", "#AFB1B3")},
        {"#xiala", Pick("xialasanjiao_2x", "xialajiantou_try")},
        {"#cboselected", Pick("combox_select_blue3X", "selected")},
        {"#ImgPath/", Pick(":/Image/skin2/", ":/Image/")},
    };
    for (const auto& entry : colours)
        text.replace(QLatin1String(entry.first), entry.second, Qt::CaseInsensitive);
    // Sheets may name the font in Chinese or ask for PingFangSC-Regular; both end up with the one
    // family name that GetDefaultFontFamily also returns.
    text.replace(QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"));
    text.replace(QStringLiteral("PingFangSC-Regular"), QStringLiteral("Microsoft YaHei"), Qt::CaseInsensitive);
    return text;
}

void SetThemeStyleSheet(QWidget* widget, const QString& path)
{
    if (widget)
        widget->setStyleSheet(ReplaceThemeKeys(path));
}

// Qt evaluates style sheet selectors on a dynamic property when it polishes the widget. Without
// the unpolish and polish pair the new value would be stored but the look would stay.
void SetCssProperty(QWidget* widget, const QString& value)
{
    if (!widget)
        return;
    widget->setProperty("css", value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void ClearCssProperty(QWidget* widget)
{
    SetCssProperty(widget, QString());
}

QFont GetYaHeiFont(int px)
{
    // The 14 points are replaced by the pixel size on the next line. px must be above zero, since
    // Qt ignores other values and the point size would remain.
    QFont font(QStringLiteral("微软雅黑"), 14);
    font.setPixelSize(px);
    return font;
}

QString GetDefaultFontFamily()
{
    return QStringLiteral("Microsoft YaHei");
}

int GetPopupTopMargin()
{
    return 16;
}

// ---- text helpers -------------------------------------------------------------

QString GetDisplayShortStr(QString text, int width, const QFont& font)
{
    // The range U+2000 to U+206F holds zero-width marks and direction controls, but also visible
    // signs such as the long dash U+2014 and the ellipsis U+2026. All of them are taken out before
    // measuring.
    static const QRegularExpression invisible(QStringLiteral("[\\x{2000}-\\x{206F}\\x{FEFF}]"));
    text.remove(invisible);
    qDebug() << "[APP]GetDisplayShortStr str:" << text << ",width:" << width;
    const QFontMetrics metrics(font);
    // The ellipsis counts towards width. Text that is exactly as wide as allowed is returned
    // whole.
    if (width < metrics.boundingRect(text).width())
        return metrics.elidedText(text, Qt::ElideRight, width);
    return text;
}

// Gives the short text for a name's head picture. A leading emoji takes two UTF-16 units and must
// not be cut in half, so it is returned whole; other names are left to GetShortName. Names of
// fewer than two units come back unchanged.
QString GetNameHeadText(const QString& name)
{
    if (name.size() < 2)
        return name;
    const ushort first = name[0].unicode();
    bool emoji = false;
    if (first >= 0xD800 && first <= 0xDBFF) {
        // Joins a surrogate pair into its code point. D83D DE00 gives 0x3D * 0x400 + 0x200 +
        // 0x10000 = 0x1F600, which lies in the emoji range tested next.
        const uint cp = (first - 0xD800u) * 0x400u + (name[1].unicode() - 0xDC00u) + 0x10000u;
        emoji = cp >= 0x1D000 && cp <= 0x1F77F;
    } else if (name[1].unicode() == 0x20E3) {
        // U+20E3 draws a key cap around the character before it, so a digit followed by it is kept
        // as a pair.
        emoji = true;
    }
    return emoji ? name.left(2) : QGlobalData::GetShortName(name);
}

bool IsMobilePhoneNumber(const QString& text)
{
    // Eleven digits beginning with 1. Without the Unicode option \d takes ASCII digits only, so
    // full-width digits fail.
    static const QRegularExpression re(QStringLiteral("^1\\d{10}$"));
    return re.match(text).hasMatch();
}

bool IsValidNickName(const QString& text)
{
    // The limits count UTF-8 bytes, not characters. A common Chinese character takes three bytes,
    // so one is enough and ten are the most.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() < 3 || bytes.size() > 30)
        return false;
    for (const char c : {'/', '<', '>', '"', ' '}) {
        if (bytes.contains(c))
            return false;
    }
    // Plain spaces were refused above, so this refuses names made only of other white space, such
    // as tabs or the wide space U+3000.
    return !text.trimmed().isEmpty();
}

QByteArray ScrambleKey()
{
    QSettings ini(CGlobal::GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
    const QByteArray key = ini.value(QStringLiteral("security/scramble_key")).toString().toLatin1();
    // A key of any other length counts as no key, because XorScramble indexes it modulo 7.
    return key.size() == 7 ? key : QByteArray();
}

// XOR undoes itself, so the same call scrambles and unscrambles: 0x41 with key byte 0x01 gives
// 0x40, and a second pass gives 0x41 again.
void XorScramble(QByteArray& data)
{
    const QByteArray key = ScrambleKey();
    if (key.isEmpty())
        return;
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(data[i] ^ key[i % 7]);
}

void UnscrambleText(QString& text)
{
    // In the stored text each character stands for one scrambled byte, hence Latin-1 here. Only
    // the unscrambled bytes are UTF-8.
    QByteArray bytes = text.toLatin1();
    XorScramble(bytes);
    text = QString::fromUtf8(bytes);
}

// ---- saved accounts ---------------------------------------------------------

QString EncryptAccountPassword(const QString& password)
{
    return CGlobal::AesEncryption(password);
}

QString DecryptAccountPassword(const QString& text)
{
    return CGlobal::AesDecryption(text);
}

namespace {
// Key("PrivateAccount", "account", 3) gives "PrivateAccount/account3". An empty group leaves out
// the slash, and a negative index leaves out the number, as for "lastaccount".
QString Key(const QString& group, const char* name, int index = -1)
{
    QString key = group.isEmpty() ? QString() : group + QLatin1Char('/');
    key += QLatin1String(name);
    if (index >= 0)
        key += QString::number(index);
    return key;
}

// The entries must follow each other without a gap. Reading ends at the first empty account, so
// removing account2 alone would hide account3 and those after it.
QStringList ReadAccounts(QSettings& ini, const QString& group)
{
    QStringList accounts;
    for (int n = 0; n < kMaxAccounts; ++n) {
        const QString account = ini.value(Key(group, "account", n)).toString();
        if (account.isEmpty())
            break;
        accounts << account;
    }
    return accounts;
}

// Returns false when the account was already listed and only its password and login time were
// renewed. True means it was not listed before, also when the list is full and nothing is written.
bool SaveAccountIn(const QString& group, const QString& account, const QString& password)
{
    const QString stored = EncryptAccountPassword(password);
    QSettings ini(AccountFile(), QSettings::IniFormat);
    const QStringList accounts = ReadAccounts(ini, group);
    const QString now = QString::number(QDateTime::currentSecsSinceEpoch());
    const int found = accounts.indexOf(account);
    if (found >= 0) {
        ini.setValue(Key(group, "password", found), stored);
        ini.setValue(Key(group, "logintime", found), now);
        return false;
    }
    if (accounts.size() < kMaxAccounts) {
        const int n = accounts.size();
        ini.setValue(Key(group, "account", n), account);
        ini.setValue(Key(group, "password", n), stored);
        ini.setValue(Key(group, "logintime", n), now);
    }
    return true;
}

bool SaveLastIn(const QString& group, const QString& account, const QString& password)
{
    QSettings ini(AccountFile(), QSettings::IniFormat);
    ini.setValue(Key(group, "lastaccount"), account);
    ini.setValue(Key(group, "lastpassword"), EncryptAccountPassword(password));
    return true;
}
} // namespace

// Returns the entries as JSON under their ini key names and also adds them to the map, which is
// not cleared first. Loading can write to the file, because old password forms are converted on
// the way.
QString LoadSavedAccounts(QMap<quint64, QPair<QString, QString>>& accounts)
{
    QSettings ini(AccountFile(), QSettings::IniFormat);
    QJsonObject object;
    const QStringList names = ReadAccounts(ini, QString());
    for (int n = 0; n < names.size(); ++n) {
        const QString storedKey = Key(QString(), "password", n);
        const QString stored = ini.value(storedKey).toString();
        QString password;
        // Length alone tells the two stored forms apart: 16 characters or more is taken as
        // encrypted, anything shorter as scrambled. A scrambled entry without a usable key gives
        // an empty password and stays in the file as it is.
        if (stored.size() >= 16) {
            password = DecryptAccountPassword(stored);
        } else if (!stored.isEmpty() && !ScrambleKey().isEmpty()) {
            // The older scrambled form is read once and stored anew.
            password = stored;
            UnscrambleText(password);
            ini.setValue(storedKey, EncryptAccountPassword(password));
        }
        const QString time = ini.value(Key(QString(), "logintime", n)).toString();
        object.insert(Key(QString(), "account", n), names[n]);
        object.insert(storedKey, password);
        object.insert(Key(QString(), "logintime", n), time);
        bool ok = false;
        const quint64 stamp = time.toULongLong(&ok);
        // The map is keyed by login time in seconds. Accounts with the same second, or with an
        // unreadable time and so key 0, share one slot and the last one read wins; the JSON keeps
        // them all.
        accounts[ok ? stamp : 0] = qMakePair(names[n], password);
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool SaveAccount(const QString& account, const QString& password)
{
    return SaveAccountIn(QString(), account, password);
}

bool SaveLastAccount(const QString& account, const QString& password)
{
    return SaveLastIn(QString(), account, password);
}

// Gives the single name written by SaveLastAccount, which need not be in the numbered list.
QString LoadAccountHistory()
{
    QSettings ini(AccountFile(), QSettings::IniFormat);
    return ini.value(QStringLiteral("lastaccount")).toString();
}

bool SavePrivateAccount(const QString& account, const QString& password)
{
    return SaveAccountIn(g_qstrPrivateAccountGroup, account, password);
}

bool SaveLastPrivateAccount(const QString& account, const QString& password)
{
    return SaveLastIn(g_qstrPrivateAccountGroup, account, password);
}

QString LoadLastPrivateAccount()
{
    QSettings ini(AccountFile(), QSettings::IniFormat);
    // The group is spelled out here and must stay equal to g_qstrPrivateAccountGroup, under which
    // SaveLastIn writes the value.
    return ini.value(QStringLiteral("PrivateAccount/lastaccount")).toString();
}

// ---- first-start consent ----------------------------------------------------

bool IsFirstStartDone()
{
    QSettings ini(StartIniPath(), QSettings::IniFormat);
    // The stored value is the reverse of the answer: true means the first start is still to come.
    // SetFirstStartDone turns it round in the same way, so passing false there restores the state
    // of a fresh installation.
    return !ini.value(QStringLiteral("version/first_start"), true).toBool();
}

void SetFirstStartDone(bool done)
{
    QSettings ini(StartIniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("version/first_start"), !done);
}
