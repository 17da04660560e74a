#pragma once
// The clipboard of the board's process: Util::Clipboard over the Qt
// application's clipboard. The engine installs it when it starts.

#include <Common/kobj.h>

class CQtClipboardHost final : public ClipboardHost {
public:
    // Fails (false) without a Qt GUI application.
    bool Open() override;
    void Close() override {}
    bool Empty() override;
    bool HasText() override;
    std::wstring GetText() override;
    bool SetText(const std::wstring& text) override;
};
