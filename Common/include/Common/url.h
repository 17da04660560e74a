#pragma once

// Splits a URL into its parts and writes it back. No network work, no
// percent-encoding: Dump writes query values as they are stored, so callers
// that put outside text into a value must encode it themselves.

#include <cstdint>
#include <memory>

namespace Util {

class Url {
public:
    Url();
    explicit Url(const wchar_t* text);
    Url(const Url& other);
    Url& operator=(const Url& other);
    virtual ~Url();

    // 0 when taken apart, 1 when the port is malformed (earlier parts kept).
    int Parse(const wchar_t* text);
    void Reset();
    const wchar_t* Dump();
    const wchar_t* GetOriginalUrl() const;

    bool HasScheme() const;
    bool HasUserName() const;
    bool HasPassword() const;
    bool HasHostName() const;
    bool HasPort() const;
    bool HasPath() const;
    bool HasQuery() const;
    bool HasFragment() const;

    const wchar_t* GetScheme() const;
    const wchar_t* GetUserNameW() const;
    const wchar_t* GetPassword() const;
    const wchar_t* GetHostName() const;
    const wchar_t* GetPort() const;
    const wchar_t* GetPath() const;
    const wchar_t* GetFragment() const;

    void SetScheme(const wchar_t* text);
    void SetUserName(const wchar_t* text);
    void SetPassword(const wchar_t* text);
    void SetHostName(const wchar_t* text);
    void SetPortW(const wchar_t* text);
    void SetPath(const wchar_t* text);
    void SetFragment(const wchar_t* text);

    bool IsScheme(const wchar_t* text) const;
    const wchar_t* GetDefaultPort() const;
    uint16_t GetDefaultPortAsInteger() const;

    void ClearQuery();
    void SetQueryValue(const wchar_t* key, const wchar_t* value);
    void SetQueryValueAsBool(const wchar_t* key, bool flag);
    void SetQueryValueAsInt(const wchar_t* key, int number);
    void SetQueryValueAsUInt(const wchar_t* key, unsigned number);
    void RemoveQueryValue(const wchar_t* key);
    bool HasQueryValue(const wchar_t* key) const;
    const wchar_t* GetQueryValue(const wchar_t* key) const;
    bool GetQueryValueAsBool(const wchar_t* key, bool def) const;
    int GetQueryValueAsInt(const wchar_t* key, int def) const;
    unsigned GetQueryValueAsUInt(const wchar_t* key, unsigned def) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Util
