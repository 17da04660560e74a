#pragma once
// Fixture of the signalling controller's tests: a started middle layer, a
// scripted account library, an adapter stand-in that records every request
// and answers with a result the test chooses, and a listener that records
// (and then frees) every message and toast.
#include <gtest/gtest.h>

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "accountfakelib.h"
#include "recordingadapter.h"
#include "komeetingdll/ikomsglistener.h"
#include "komeetingdll/kosignalhelper.h"
#include "testenv.h"

// Another participant: customer id, device "dev-<id>", the device type.
inline CCustomerInfo Peer(int32_t id, int32_t deviceType = 2)
{
    CCustomerInfo c;
    c.customer_id = id;
    c.device_id = "dev-" + std::to_string(id);
    c.device_type = deviceType;
    return c;
}

// Keeps a copy of what each message carried, then frees the payload as the
// client would.
class SignalRecordingListener final : public IKoMsgListener {
public:
    struct Msg {
        int id = 0;
        std::shared_ptr<stMsgContent> record;
        std::string text1, text2; // 2148: meeting id, theme
        std::vector<int64_t> page;  // 2178: history ids; 2179: appointment ids
        uintptr_t wParam = 0, lParam = 0;
    };
    struct Toast {
        std::string text;
        int timeout;
        int image;
    };
    void PostMsg(int msg, uintptr_t wParam, uintptr_t lParam) override;
    void ToastMsg(QString text, int timeout, int imageId) override;
    std::vector<Msg> Msgs();
    std::vector<Toast> Toasts();
    bool WaitMsg(int id, int ms = 10000);

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Msg> m_msgs;
    std::vector<Toast> m_toasts;
};

// Collects the lines written through the Qt message logger while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string Text();
    bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }
};

class SignalTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Gives the anonymous session the customer id (and makes it the one the
    // requests use); returns this device's identity.
    CCustomerInfo SetSelfCustomer(int32_t customerId);

    std::unique_ptr<MiddleLayerFixture> m_env;
    FakeAccountLibrary m_account;
    RecordingAdapter m_adapter;
    SignalRecordingListener m_listener;
    CKoSignalHelper* h = nullptr;

private:
    IMTGSignal* m_savedAdapter = nullptr;
};
