#pragma once
// Finding (or starting) the local cloud from a client library.

#include <string>

namespace localcloud {

// "$KM_LOCALCLOUD_DIR" when set, else "$XDG_DATA_HOME/KoMeeting/localcloud"
// (or "$HOME/.local/share/..."), created when missing. Read at every call, so a process that changes its
// environment (a test's private home) finds that home's cloud.
std::string DefaultDataFolder();

// Port of a live local cloud for the current data folder: the one named in
// its port file when it answers, else one started now (the "localcloud"
// program beside this library or the running program). -1 with a reason on
// failure (also when the program is missing).
int EnsureRunning(std::string* error = nullptr);

// Port named in the port file if that cloud answers; -1 otherwise. Starts
// nothing.
int FindRunning();

// The port found healthy before, while the port file still names it (no
// health check); else EnsureRunning(). After a refused connection the
// caller forgets it (ForgetKnownPort) and looks again.
int KnownPort();
void ForgetKnownPort();

// An address the local cloud handed out ("ws://127.0.0.1:<port>/..." or
// "http://...") that no longer answers, moved to the instance that serves
// the folder now: another one the port file names, or, when the instance
// there died (its port file outlived it), one started now. false, with
// `url` unchanged, when no instance of this folder's cloud listened on its
// port ("localcloud.ports"), the settings name a cloud of their own, the
// cloud was stopped on purpose (no port file), or its process still lives.
bool RelocateLocalCloudUrl(std::string& url);
// Whether the folder's port file outlived the instance that wrote it (the
// cloud died under its clients, rather than stopped on purpose).
bool LocalCloudDied();
// Whether the settings' environment names a cloud row (not the local cloud).
bool SettingsNameACloud();

// The cloud a client talks to. The server environment ("system/AppEnv",
// 0-3, default 1) of the user's settings selects a row of the group "cloud"
// there: "env<N>_url" (the cloud's base, "https://host:port"), with
// "env<N>_fingerprint" (SHA-256 of its certificate) or "env<N>_ca_file".
// An environment without a row is the local cloud, found or started.
// The settings are "user_data/sys_cfg.ini" in the user data folder: the
// running program's folder, or "$KM_USER_DATA" when set.
struct CloudTarget {
    bool remote = false;
    bool tls = false;
    std::string host;
    int port = 0;
    std::string fingerprint;
    std::string caFile;

    std::string baseUrl() const; // "http(s)://host:port"
    std::string wsUrl(const std::string& path) const;
    // Whether `hostPort` ("host:port") names this cloud.
    bool names(const std::string& host, int port) const;
};
// false with a reason when the local cloud cannot be found or started, or
// the settings' row is unusable (a remote cloud is not contacted here).
bool CurrentCloud(CloudTarget& target, std::string* error = nullptr);
// The certificate fingerprint the local cloud wrote in its data folder
// ("localcloud.fingerprint", when it serves a network listener); empty when
// there is none or the file or folder is not this user's alone.
std::string LocalCloudFingerprint();
// The settings file read for the table.
std::string CloudSettingsFile();
// The same for a program in `programFolder`, without KM_USER_DATA: the
// client keeps its user data beside the program when that folder is the
// user's alone, else in the user's configuration folder ("KoMeeting").
std::string CloudSettingsFileFor(const std::string& programFolder);
// The current cloud's "ws(s)://host:port<path>", empty with a reason when
// there is none.
std::string CloudWsUrl(const std::string& path, std::string* error = nullptr);

} // namespace localcloud
