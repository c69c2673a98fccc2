// The engine log: an ordinary and an error channel, one global switch, and pluggable sinks
// (console, file, capture buffer for tests).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogChannel { Info, Error };

class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void Write(LogChannel channel, std::string_view message) = 0;
};

/// Writes info lines to stdout and error lines to stderr.
class ConsoleLogSink final : public ILogSink {
public:
    void Write(LogChannel channel, std::string_view message) override;
};

/// Appends every line to a file, flushing each one so a crash keeps what was logged.
/// Error lines are prefixed with "[error] " so the two channels stay apart in one file.
class FileLogSink final : public ILogSink {
public:
    explicit FileLogSink(const std::string& path);
    ~FileLogSink() override;
    FileLogSink(const FileLogSink&) = delete;
    FileLogSink& operator=(const FileLogSink&) = delete;
    bool IsOpen() const { return file_ != nullptr; }
    void Write(LogChannel channel, std::string_view message) override;

private:
    std::FILE* file_ = nullptr;
};

/// Keeps every line in memory; tests read it back.
class CaptureLogSink final : public ILogSink {
public:
    struct Entry {
        LogChannel channel;
        std::string message;
    };
    void Write(LogChannel channel, std::string_view message) override;
    const std::vector<Entry>& Entries() const { return entries_; }
    /// True when some line on the channel contains `text`.
    bool Contains(std::string_view text) const;
    bool ContainsError(std::string_view text) const;
    /// Number of lines that contain `text` (any channel).
    int Count(std::string_view text) const;
    void Clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
};

class Log {
public:
    void Info(std::string_view message);
    void Error(std::string_view message);

    /// The global switch: when off, nothing reaches any sink, on either channel.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }

    /// Sinks are not owned; a sink must outlive its registration.
    void AddSink(ILogSink* sink);
    void RemoveSink(ILogSink* sink);

private:
    void Write(LogChannel channel, std::string_view message);
    bool enabled_ = true;
    std::vector<ILogSink*> sinks_;
};

}  // namespace engine
