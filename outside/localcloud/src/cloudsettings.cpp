/*
 * Turns the command line and an optional INI file into one CloudSettings, and writes the matching
 * usage text. One table, kSettings, drives the option parser, the check for unknown file keys, the
 * reading of the file and the usage text. ReadCloudSettings() parses the whole command line first,
 * because it names the file, then applies the file's values and after them the command line's, so
 * the later ones win. Both go through apply(), and the first value it refuses ends the reading
 * with a message.
 */
#include "cloudsettings.h"

#include "cloudnet.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/StringTokenizer.h>
#include <Poco/Util/IniFileConfiguration.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionException.h>
#include <Poco/Util/OptionProcessor.h>
#include <Poco/Util/OptionSet.h>

#include <charconv>
#include <map>
#include <sstream>

namespace localcloud {

namespace {

// One setting: its long option and its key in the settings file.
struct Setting {
    // Without the leading dashes. apply() picks its branch by this text, so a new table entry
    // needs a branch there too, or its value is accepted without effect.
    const char* option;
    const char* key; // "section.name"; nullptr for the command line only
    const char* argument;
    const char* help;
};

// The file's values are applied in this order, whatever their order in the file, so of two bad
// values the one listed first here is reported.
constexpr Setting kSettings[] = {
    {"config", nullptr, "FILE", "the settings file (INI); the options below override it"},
    {"data", "cloud.data", "DIR", "the data folder"},
    {"listen", "cloud.listen", "ADDR:PORT", "a network listener, TLS (repeatable; in the file: separated by commas)"},
    {"public-url", "cloud.public_url", "URL", "the address stored links name (https://host:port)"},
    {"cert", "cloud.cert", "FILE", "the TLS certificate (PEM)"},
    {"key", "cloud.key", "FILE", "the TLS private key (PEM)"},
    {"idle-exit", "cloud.idle_exit", "SECONDS", "end after this long without requests, 0 never "
                                                "(default: never with a network listener, else 900)"},
    {"return-wait", "cloud.return_wait", "SECONDS", "how long meetings of an earlier run wait for their attendees"},
    {"max-connections", "cloud.max_connections", "N", "open connections at most"},
    {"media-ports", "media.ports", "LOW-HIGH", "the SFU's UDP ports (default 20000-40000)"},
    {"public-address", "media.public_address", "ADDR", "the IPv4 address a NAT maps 1:1 onto this host's, which the "
                                                       "SFU gives members for its media"},
    {"sms-command", "sms.command", "PROG", "the program that delivers sign-up codes (phone and code in "
                                           "LOCALCLOUD_SMS_PHONE and LOCALCLOUD_SMS_CODE)"},
    {"sms-timeout", "sms.timeout", "SECONDS", "how long that program may take (default 10)"},
    {"speech-secret", "speech.secret", "TEXT", "signs the speech service's passes (32 characters or more; default: one "
                                               "the cloud makes and keeps in its store)"},
    {"guest-signin", "guests.signin", "on|off", "whether devices may sign in as guests (default on)"},
    {"guest-hosting", "guests.hosting", "on|off", "whether guests may start meetings (default on)"},
    {"log", "log.target", "auto|file|stderr", "where log lines go (default auto: stderr under systemd, else "
                                              "localcloud.log in the data folder)"},
    {"log-max-size", "log.max_size", "BYTES", "the size a log file is rotated at (K, M suffixes; default 10M)"},
    {"log-keep", "log.keep", "N", "rotated log files kept (default 5)"},
};

bool fail(std::string& error, const std::string& why)
{
    error = why;
    return false;
}

// A whole decimal number within [low, high], with an optional K/M/G suffix
// where `scaled`.
bool readNumber(const std::string& name, const std::string& text, long long low, long long high, long long& out,
                std::string& error, bool scaled = false)
{
    long long value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars skips no spaces, takes no plus sign and reports an overflow through ec. It stops
    // at the first character that does not belong to the number, so the test of rest against end
    // below turns away "10x".
    const auto [at, ec] = std::from_chars(begin, end, value);
    long long scale = 1;
    const char* rest = at;
    // A suffix counts only as the single last character: "10M" gives 10 and 1 << 20, while "10MB"
    // leaves two characters and is refused.
    if (scaled && rest + 1 == end) {
        switch (*rest) {
        case 'k': case 'K': scale = 1LL << 10; ++rest; break;
        case 'm': case 'M': scale = 1LL << 20; ++rest; break;
        case 'g': case 'G': scale = 1LL << 30; ++rest; break;
        default: break;
        }
    }
    if (text.empty() || ec != std::errc() || rest != end)
        return fail(error, name + " needs a whole number, not \"" + text + "\"");
    // The divided bounds come first so that value * scale cannot overflow; the products then make
    // the check exact. With a range of 4096 to 1 << 40, "3K" fails at 3 < 4096 / 1024, and "10M"
    // passes and is stored as 10485760.
    if (value < low / scale || value > high / scale || value * scale < low || value * scale > high)
        return fail(error, name + " must be from " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
                               text);
    out = value * scale;
    return true;
}

// Splits at the first dash; readNumber() refuses a second one, so "20000-30000-40000" fails on its
// high part. Equal ends are allowed and give a range of one port. out changes only once both ends
// have passed.
bool readPorts(const std::string& name, const std::string& text, CloudListenOptions& out, std::string& error)
{
    const auto dash = text.find('-');
    if (dash == std::string::npos)
        return fail(error, name + " needs LOW-HIGH, not \"" + text + "\"");
    long long low = 0, high = 0;
    if (!readNumber(name + " (low)", text.substr(0, dash), 1024, 65535, low, error) ||
        !readNumber(name + " (high)", text.substr(dash + 1), 1024, 65535, high, error))
        return false;
    if (low > high)
        return fail(error, name + " runs from low to high, not " + text);
    out.mediaPortLow = static_cast<int>(low);
    out.mediaPortHigh = static_cast<int>(high);
    return true;
}

// A value of the settings file without a comment after it ("8443 ; why").
std::string withoutComment(const std::string& text)
{
    std::string value = text;
    // A mark starts a comment only at the beginning or after a space or tab, so "a#b" stays whole,
    // while "8443 ; why" is cut to "8443 " and trimmed below. A value that is only a comment comes
    // back empty, which the caller treats as not set.
    for (size_t at = 0; (at = value.find_first_of(";#", at)) != std::string::npos; ++at)
        if (at == 0 || value[at - 1] == ' ' || value[at - 1] == '\t') {
            value.erase(at);
            break;
        }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
    return value;
}

// Commas, spaces and tabs all separate, and empty parts are dropped: "a:1, b:2," gives "a:1" and
// "b:2".
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> out;
    Poco::StringTokenizer parts(text, ", \t", Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
    for (const auto& part : parts)
        out.push_back(part);
    return out;
}

// Applies one value, by its option name; the file's values and the command
// line's pass here alike.
bool apply(const std::string& option, const std::string& value, const std::string& from, CloudSettings& s,
           std::string& error)
{
    // Messages begin with "--idle-exit" for the command line and "FILE: idle-exit" for the file,
    // so they show the option's name in both cases, not the file's key.
    const std::string name = from + option;
    long long n = 0;
    if (option == "data") {
        if (value.empty())
            return fail(error, name + " needs a folder");
        s.folder = value;
    } else if (option == "listen") {
        // Parsed here only as a check; the text is what is stored, and idleExitMs() parses it
        // again. Listeners are added to those already there, which is what makes the option
        // repeatable.
        for (const auto& one : splitList(value)) {
            ListenSpec spec;
            std::string why;
            if (!ParseListen(one, spec, &why))
                return fail(error, name + ": " + why);
            s.listen.listen.push_back(one);
        }
    } else if (option == "public-url") {
        s.listen.publicUrl = value;
    } else if (option == "speech-secret") {
        // The length is in bytes. The message does not repeat the value, so a refused secret stays
        // out of the error text.
        if (value.size() < 32 || value.size() > 256)
            return fail(error, name + " needs 32 to 256 characters");
        s.listen.speechSecret = value;
    } else if (option == "cert") {
        s.listen.certFile = value;
    } else if (option == "key") {
        s.listen.keyFile = value;
    } else if (option == "idle-exit") {
        // 0 is a real choice (never end) and differs from the unset -1, for which idleExitMs()
        // picks a default.
        if (!readNumber(name, value, 0, 365LL * 24 * 3600, n, error))
            return false;
        s.idleExitS = n;
    } else if (option == "return-wait") {
        if (!readNumber(name, value, 0, 7LL * 24 * 3600, n, error))
            return false;
        s.listen.returnWaitMs = n * 1000;
    } else if (option == "max-connections") {
        if (!readNumber(name, value, 16, 1000000, n, error))
            return false;
        s.listen.maxConnections = static_cast<int>(n);
    } else if (option == "media-ports") {
        return readPorts(name, value, s.listen, error);
    } else if (option == "public-address") {
        Poco::Net::IPAddress address;
        if (!value.empty() && (!Poco::Net::IPAddress::tryParse(value, address) ||
                               address.family() != Poco::Net::IPAddress::IPv4 || address.isWildcard() ||
                               address.isLoopback()))
            return fail(error, name + " is the IPv4 address others reach this host at, not \"" + value + "\"");
        s.publicAddress = value;
    } else if (option == "sms-command") {
        // A program, never a command line: nothing of it is split or expanded.
        if (!value.empty() && value[0] != '/')
            return fail(error, name + " needs the program's absolute path, not \"" + value + "\"");
        s.listen.smsCommand = value;
    } else if (option == "sms-timeout") {
        if (!readNumber(name, value, 1, 600, n, error))
            return false;
        s.listen.smsTimeoutMs = n * 1000;
    } else if (option == "guest-signin" || option == "guest-hosting") {
        if (value != "on" && value != "off")
            return fail(error, name + " is on or off, not \"" + value + "\"");
        (option == "guest-signin" ? s.listen.guestSignIn : s.listen.guestHosting) = value == "on";
    } else if (option == "log") {
        if (value == "auto")
            s.logTarget = LogTarget::Automatic;
        else if (value == "file")
            s.logTarget = LogTarget::File;
        else if (value == "stderr")
            s.logTarget = LogTarget::Stderr;
        else
            return fail(error, name + " is auto, file or stderr, not \"" + value + "\"");
    } else if (option == "log-max-size") {
        if (!readNumber(name, value, 4096, 1LL << 40, n, error, true))
            return false;
        s.logMaxBytes = n;
    } else if (option == "log-keep") {
        if (!readNumber(name, value, 1, 1000, n, error))
            return false;
        s.logKeep = static_cast<int>(n);
    }
    // "config" also ends up here without a branch: it comes along with the command line's values,
    // after ReadCloudSettings() has already used it.
    return true;
}

// No option is marked as required. Only "listen" may be repeated; Poco throws when another one is
// given twice. "help" is added by hand because it takes no argument and has no file key.
Poco::Util::OptionSet optionSet()
{
    Poco::Util::OptionSet set;
    for (const auto& s : kSettings) {
        Poco::Util::Option option(s.option, "", s.help, false);
        option.argument(s.argument, true).repeatable(std::string(s.option) == "listen");
        set.addOption(option);
    }
    set.addOption(Poco::Util::Option("help", "h", "this text", false));
    return set;
}

} // namespace

// The default is worked out at each call from the listeners then set. Without listeners, or with
// loopback ones only, it is 900000; an explicit 60 gives 60000.
long long CloudSettings::idleExitMs() const
{
    if (idleExitS >= 0)
        return idleExitS * 1000;
    for (const auto& text : listen.listen) {
        ListenSpec spec;
        if (ParseListen(text, spec, nullptr) && !spec.loopback)
            return 0; // a server for others: a meeting planned for later still finds it
    }
    return 15LL * 60 * 1000;
}

// After a false return, out may hold the values applied before the failure, so use it only on
// true. When out.help is set, no other option but the file's name has been taken over.
bool ReadCloudSettings(const std::vector<std::string>& args, CloudSettings& out, std::string& error)
{
    out = CloudSettings();
    const Poco::Util::OptionSet set = optionSet();
    Poco::Util::OptionProcessor processor(set);
    processor.setUnixStyle(true);
    std::vector<std::pair<std::string, std::string>> given;
    try {
        for (const auto& arg : args) {
            std::string name, value;
            if (!processor.process(arg, name, value))
                return fail(error, "unexpected argument \"" + arg + "\"");
            // The name stays empty while an option waits for its argument: with "--data" and
            // "/srv" as two arguments, the pair is complete on the second pass.
            if (!name.empty())
                given.emplace_back(name, value);
        }
        // This also throws when the last option is still waiting for its argument.
        processor.checkRequired();
    } catch (const Poco::Util::OptionException& e) {
        return fail(error, e.displayText());
    }
    // A first pass for the two options that decide how to go on. Help returns before the file is
    // opened, so it works even when the file cannot be read.
    for (const auto& [name, value] : given) {
        if (name == "help")
            out.help = true;
        else if (name == "config")
            out.settingsFile = value;
    }
    if (out.help)
        return true;
    if (!out.settingsFile.empty()) {
        Poco::AutoPtr<Poco::Util::IniFileConfiguration> file;
        try {
            file = new Poco::Util::IniFileConfiguration(out.settingsFile);
        } catch (const Poco::Exception& e) {
            return fail(error, "cannot read the settings file " + out.settingsFile + ": " + e.displayText());
        }
        // A key nobody reads is a typing error that would go unnoticed.
        std::map<std::string, bool> known;
        for (const auto& s : kSettings)
            if (s.key)
                known[s.key] = true;
        Poco::Util::AbstractConfiguration::Keys sections;
        file->keys(sections);
        for (const auto& section : sections) {
            Poco::Util::AbstractConfiguration::Keys names;
            file->keys(section, names);
            // A key above the first section header is listed like a section, but has no names
            // below it.
            if (names.empty())
                return fail(error, out.settingsFile + ": \"" + section + "\" is outside every section");
            for (const auto& name : names)
                if (!known.count(section + "." + name))
                    return fail(error, out.settingsFile + ": unknown setting " + section + "." + name);
        }
        const std::string from = out.settingsFile + ": ";
        // The values are read raw, so "${...}" stays as written instead of being expanded by Poco.
        for (const auto& s : kSettings) {
            if (!s.key || !file->has(s.key))
                continue;
            // An empty value leaves the setting at its default.
            const std::string value = withoutComment(file->getRawString(s.key));
            if (!value.empty() && !apply(s.option, value, from, out, error))
                return false;
        }
    }
    // The command line over the file; its listeners replace the file's.
    bool listenGiven = false;
    for (const auto& [name, value] : given) {
        // Only the first --listen clears the list; later ones add to it. With two listeners in the
        // file, "--listen a:1 --listen b:2" leaves just a:1 and b:2.
        if (name == "listen" && !listenGiven) {
            out.listen.listen.clear();
            listenGiven = true;
        }
        if (!apply(name, value, "--", out, error))
            return false;
    }
    // Tested after both sources are applied, so the certificate may come from the file and its key
    // from the command line. Having neither passes too.
    if (out.listen.certFile.empty() != out.listen.keyFile.empty())
        return fail(error, "a certificate needs its key, and a key its certificate");
    return true;
}

std::string CloudUsage()
{
    std::ostringstream out;
    out << "usage: localcloud [options]\n";
    for (const auto& s : kSettings) {
        out << "  --" << s.option << " " << s.argument << "\n      " << s.help;
        if (s.key)
            out << " [" << s.key << "]";
        out << "\n";
    }
    out << "  --help\n";
    return out.str();
}

} // namespace localcloud
