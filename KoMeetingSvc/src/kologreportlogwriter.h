#pragma once
// The log-report library's log sink, passing each line to one callback.

#include <KLogReport/kloglogwriter.h>

#include <functional>

namespace komeetingsvc {

class KoLogReportLogWriter final : public KlogLogWriter {
public:
    using Callback = std::function<void(const char* tag, unsigned int level, unsigned int line, const char* text)>;

    void SetCallback(Callback callback) { m_callback = std::move(callback); }
    void WriteLine(const char* tag, unsigned int level, unsigned int line, const char* text) override
    {
        if (m_callback)
            m_callback(tag, level, line, text);
    }

private:
    Callback m_callback;
};

} // namespace komeetingsvc
