#pragma once
#include <testsupport/temphome.h>

#include <QString>

#include <functional>
#include <string>

// A client state of its own per test: a program folder in a temporary
// folder, and a CGlobal started afresh in it.
class ClientFixture {
public:
    ClientFixture();
    ~ClientFixture();
    QString ProgramDir() const;

private:
    km::test::TempDir m_program;
};

// The test program's own program folder, where tests without a ClientFixture
// (and every test between two fixtures) find the client's folders.
QString ProcessProgramDir();

// Runs the event loop until done() holds or limitMs passes.
bool SpinUntil(const std::function<bool()>& done, int limitMs = 5000);

// Waits (at most limitMs) until the account client has no login in flight
// and, after the start-up login (configFetch), the server configuration it
// fetches has been stored: an answer arriving while the process ends would
// meet destroyed helpers.
bool SettleAccountClient(bool configFetch = false, int limitMs = 5000);

namespace localcloud {
class LocalCloudScript;
}

// Creates the account in the cloud and signs it in with the account client
// (listeners of both helpers set), then sets the signalling controller's
// public parameters as the start-up window does; false when the login did
// not go through in time.
bool SignInForTests(localcloud::LocalCloudScript& script, const std::string& phone, const std::string& nickname);
// Undoes SignInForTests: logout, settled account client, no listeners.
void SignOutForTests();

class QComboBox;
class QStringList;

// The texts of the tips recorded so far, in order.
QStringList TipTexts();
// The entries of a drop-down box, in order.
QStringList ItemTexts(const QComboBox* box);
