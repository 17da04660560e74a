#pragma once

// The log-report library: reports are dictionaries of text keys and values
// sent under a six-digit event code.
//
// This build sends nothing over the network. Klog_Report_ext stores each
// report in the SQLite database whose path is given to Klog_Initialize,
// where tests (and a later uploader) read it:
//
//   reports(id INTEGER PRIMARY KEY AUTOINCREMENT, eventcode TEXT,
//           dictversion TEXT, product TEXT, subtype TEXT, realtime INTEGER,
//           reporttype INTEGER, priority INTEGER, appid TEXT, deviceid TEXT,
//           createtime INTEGER  -- ms since 1970-01-01 UTC
//   )
//   fields(reportid INTEGER, seq INTEGER, key TEXT, value TEXT)
//           -- every key added, in the order added (seq from 0); a key
//           -- added twice is kept twice
//
// Every function may be called from several threads at once; one dictionary
// is used by one thread at a time. All texts are NUL-terminated UTF-8.

#include "KLogReport/kloglogwriter.h"

struct DNSInfo;

extern "C" {

// The meeting web API's host-name lookup, handed over as the resolver.
typedef void (*KlogDnsCompletion)(int type, int result);
typedef int (*KlogDnsResolver)(const char* host, DNSInfo* info, KlogDnsCompletion completion);

// Proxy address for uploads ("host:port"); null or empty for none. Kept only:
// this build uploads nothing.
void Klog_SetNetworkProxy(const char* proxy);
// Host-name resolver for uploads; kept only (see above).
void Klog_SetHttpDNS(KlogDnsResolver resolver);

// Opens (creating when missing) the report database at dbPath; its folder
// must exist. The writer, when not null, receives the library's log lines
// and must outlive the context. Returns the context, or null when the path
// is null/empty or the database cannot be opened. flags: reserved, pass 0.
void* Klog_Initialize(KlogLogWriter* writer, const char* dbPath, const char* deviceId,
                      const char* appId, int flags);
// Closes the context; null is ignored. No writer call after it returns.
void Klog_Destory(void* context);

// A new empty dictionary for one report; null when eventCode is null or
// empty. subType is optional (null allowed). Release it with
// Klog_ReleaseDictContainer.
void* Klog_AcquireDictContainer(const char* eventCode, const char* version, const char* product,
                                const char* subType, bool realtime);
// Appends a key and value (a null value is stored as empty). Ignored for a
// null dictionary or key.
void Klog_Add2DictContainer(void* dict, const char* key, const char* value);
// Stores the report. Returns 0 when it was stored, KLOG_E_INVALIDARG for a
// null context or dictionary, KLOG_E_STORE when the database refused it.
// The dictionary stays the caller's.
int Klog_Report_ext(void* context, int reportType, void* dict, int priority);
void Klog_ReleaseDictContainer(void* dict);

} // extern "C"

enum : int {
    KLOG_OK = 0,
    KLOG_E_INVALIDARG = -1,
    KLOG_E_STORE = -2,
};
