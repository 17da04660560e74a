#pragma once

// The log-report library's log sink. The library hands its own log lines
// to the writer given at Klog_Initialize, on the thread that made the call.

class KlogLogWriter {
public:
    // tag: the library's name for the line's source ("KLogReport");
    // level: one of the KLOG_LEVEL_* values; line: the source line number.
    virtual void WriteLine(const char* tag, unsigned int level, unsigned int line,
                           const char* text) = 0;
    // Asked before each line; by default every level but 0 is written.
    virtual bool IsLevelEnabled(int level) { return level != 0; }

protected:
    // Never deleted through this interface: the owner embeds its writer.
    ~KlogLogWriter() = default;
};

// Levels the library writes with (0 is never used: it means "off").
enum : unsigned int {
    KLOG_LEVEL_DEBUG = 1,
    KLOG_LEVEL_INFO = 2,
    KLOG_LEVEL_WARN = 3,
    KLOG_LEVEL_ERROR = 4,
};
