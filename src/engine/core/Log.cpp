// The engine log and its standard sinks.
#include "engine/core/Log.h"

#include <algorithm>

namespace engine {

void ConsoleLogSink::Write(LogChannel channel, std::string_view message) {
    std::FILE* out = channel == LogChannel::Error ? stderr : stdout;
    // Written by length, as a string_view need not end in a null character.
    std::fwrite(message.data(), 1, message.size(), out);
    std::fputc('\n', out);
}

// Mode "w" empties a file already at the path. When the open fails, file_ stays null and Write
// drops its lines silently.
FileLogSink::FileLogSink(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {}

FileLogSink::~FileLogSink() {
    if (file_) std::fclose(file_);
}

void FileLogSink::Write(LogChannel channel, std::string_view message) {
    if (!file_) return;
    if (channel == LogChannel::Error) std::fputs("[error] ", file_);
    std::fwrite(message.data(), 1, message.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

void CaptureLogSink::Write(LogChannel channel, std::string_view message) {
    // Copies the text, because the caller's view need not outlive this call.
    entries_.push_back({channel, std::string(message)});
}

bool CaptureLogSink::Contains(std::string_view text) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.message.find(text) != std::string::npos; });
}

bool CaptureLogSink::ContainsError(std::string_view text) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.channel == LogChannel::Error && e.message.find(text) != std::string::npos;
    });
}

// Counts lines, not occurrences: "a b a" adds one for "a". An empty text matches every line.
int CaptureLogSink::Count(std::string_view text) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [&](const Entry& e) { return e.message.find(text) != std::string::npos; }));
}

void Log::Info(std::string_view message) { Write(LogChannel::Info, message); }
void Log::Error(std::string_view message) { Write(LogChannel::Error, message); }

void Log::AddSink(ILogSink* sink) {
    // A sink already registered is not added again, so it gets each message once; sinks are called
    // in the order they were added.
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void Log::RemoveSink(ILogSink* sink) { sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end()); }

void Log::Write(LogChannel channel, std::string_view message) {
    if (!enabled_) return;
    // Walks the list itself, not a copy: a sink must not add or remove sinks of this log from
    // within its Write.
    for (ILogSink* sink : sinks_) sink->Write(channel, message);
}

}  // namespace engine
