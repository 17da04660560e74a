#pragma once

// What the material upload tasks share: identity, the file, state and
// progress, the start checks, the detail poll timer and reply handlers that
// hold the task only weakly.

#include <Service/accountapi.h>
#include <Service/materialuploadapi.h>

#include <Common/threadpool.h>
#include <Common/xdata/ixdata.h>

#include <functional>
#include <memory>
#include <string>

namespace MaterialUploadApi {

class CMaterialTaskBase : public IMaterialUploadTask, public std::enable_shared_from_this<CMaterialTaskBase> {
public:
    CMaterialTaskBase(uint64_t taskId, const wchar_t* token, uint64_t corpId, const wchar_t* roomCode);
    ~CMaterialTaskBase() override;

    uint64_t GetTaskId() override { return m_taskId; }
    int GetTaskStep() override { return m_step; }
    int GetTaskState() const override { return m_state; }
    int GetProgress() override { return m_progress; }
    int GetErrorCode() override { return m_error; }
    const wchar_t* GetToken() override { return m_token.c_str(); }
    const wchar_t* GetRoomCode() override { return m_roomCode.c_str(); }
    bool HasRoomCode() override { return !m_roomCode.empty(); }
    const wchar_t* GetMaterialTitle() const override { return m_title.c_str(); }
    const wchar_t* GetMaterialExtension() const override { return m_extension.c_str(); }
    uint64_t GetMaterialId() override { return m_materialId; }
    uint64_t GetMaterialAddTime() override { return m_addTime; }
    bool SetMaterialFile(const wchar_t* path, int index) override;
    bool AddMaterialFile(const wchar_t* path) override;
    const wchar_t* GetMaterialFile(int index) override { return index == 0 ? m_fullPath.c_str() : nullptr; }
    int GetMaterialFileCount() override { return m_fullPath.empty() ? 0 : 1; }
    uint64_t GetMaterialFileSize(int index) override { return index == 0 ? m_fileSize : 0; }
    uint64_t GetMaterialTotalSize() override { return m_fileSize; }
    bool Cancel() override { return StopTask(true); }

protected:
    using Reply = std::function<void(int code, IXData* reply)>;

    std::shared_ptr<IMaterialUploadTask> Self() { return shared_from_this(); }
    // An account-API reply handler that runs `step` on the task's home task
    // (where its timer lives, so that every step of the task runs on one
    // thread), and only while the task lives.
    template <typename T>
    std::function<void(int, unsigned, unsigned, IXData*)> Weakly(void (T::*step)(int, IXData*))
    {
        std::weak_ptr<CMaterialTaskBase> weak = shared_from_this();
        const uint64_t home = m_home;
        return [weak, step, home](int code, unsigned, unsigned, IXData* reply) {
            // The reply is held until the hop has run or was dropped unrun.
            if (reply)
                reply->AddRef();
            std::shared_ptr<IXData> held(reply, [](IXData* p) {
                if (p)
                    p->Release();
            });
            HopHomeTo(home, [weak, step, code, held] {
                if (auto task = weak.lock())
                    (static_cast<T*>(task.get())->*step)(code, held.get());
            });
        };
    }
    static bool HopHomeTo(uint64_t home, std::function<void()> fn);
    // The three start checks with their log lines; false when refused.
    bool CheckStart(const wchar_t* module);
    // Runs `fn` on the task that made this one (where the poll timer lives).
    void AtHome(std::function<void(CMaterialTaskBase&)> fn);
    void StartPollTimer(unsigned intervalMs);
    // Asks for the material's details (each poll tick); the reply reaches
    // OnDetailReply at home.
    void QueryMaterialDetail();
    virtual void OnDetailReply(int code, IXData* reply) = 0;
    virtual void StopTransfer() = 0;
    void Fail(int error);
    // Step and state 3, and the AddMaterial body every kind sends: category,
    // enterprise id, file id, title, type and the room code when there is one.
    AccountApi::AddMaterialRequest BeginRegistering(uint32_t type, uint64_t fileId);
    // The AddMaterial reply: false (and the task failed) for a refused add
    // or one that names no material, which could never be polled.
    bool TakeMaterialId(int code, IXData* reply);
    // The material exists: state 4, the given progress, waiting in the
    // registry, notified, and the first poll due after `pollMs`.
    void EnterServerConverting(int progress, unsigned pollMs);
    // The server has the material ready: state 5, progress 100, notified.
    void Succeed();
    bool StopTask(bool notify);
    // Reads "request_material_id"; false (and a retry at the next tick) when
    // the reply does not answer this material.
    bool DetailMatches(IXData* reply, unsigned intervalMs);

    const uint64_t m_taskId;
    const std::wstring m_token;
    const uint64_t m_corpId;
    const std::wstring m_roomCode;
    std::wstring m_title;
    uint64_t m_materialId = 0;
    uint64_t m_addTime = 0;
    int m_step = 0;
    int m_state = Idle;
    int m_progress = 0;
    int m_error = 0;
    std::wstring m_fullPath;
    std::wstring m_extension;
    uint64_t m_fileSize = 0;

private:
    const uint64_t m_home;
    ThreadPoolV4::CTaskTimerHelper m_poll;
};

} // namespace MaterialUploadApi
