// What the plain classes report on their own channels, captured for assertions: GLib's log
// (argument checks are critical warnings) and the process's standard output and error.
#pragma once

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Log.hpp"

namespace unit {

struct LogEntry {
    GLogLevelFlags level;
    std::string message;
};

// Collects every message that reaches GLib's default handler while it lives.
class LogCapture {
public:
    LogCapture() { g_log_set_default_handler(&LogCapture::handle, this); }
    ~LogCapture() { g_log_set_default_handler(g_log_default_handler, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& entries() const { return entries_; }
    // The messages logged at critical level, in order.
    std::vector<std::string> criticals() const {
        std::vector<std::string> out;
        for (const auto& e : entries_)
            if (e.level & G_LOG_LEVEL_CRITICAL) out.push_back(e.message);
        return out;
    }
    void clear() { entries_.clear(); }

private:
    static void handle(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
        static_cast<LogCapture*>(self)->entries_.push_back({level, message ? message : ""});
    }
    std::vector<LogEntry> entries_;
};

// The text of a critical warning as GLib's g_return_if_fail family words it.
inline std::string assertion(const std::string& operation, const std::string& condition) {
    return operation + ": assertion '" + condition + "' failed";
}

// Redirects one standard stream (by descriptor) into a temporary file until text() is called
// or the capture ends, so output written by any layer (stdio, raw write) is seen exactly.
class StreamCapture {
public:
    StreamCapture(int fd, FILE* stream) : fd_(fd), stream_(stream) {
        char name[] = "/tmp/unit-capture-XXXXXX";
        file_fd_ = mkstemp(name);
        path_ = name;
        std::fflush(stream_);
        saved_fd_ = dup(fd_);
        dup2(file_fd_, fd_);
        quorvel::src::log::streams_replaced();
    }
    ~StreamCapture() {
        restore();
        close(file_fd_);
        unlink(path_.c_str());
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Ends the redirection (once) and returns everything written meanwhile.
    std::string text() {
        restore();
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    void restore() {
        if (saved_fd_ < 0) return;
        std::fflush(stream_);
        dup2(saved_fd_, fd_);
        quorvel::src::log::streams_replaced();
        close(saved_fd_);
        saved_fd_ = -1;
    }
    int fd_;
    FILE* stream_;
    int file_fd_ = -1;
    int saved_fd_ = -1;
    std::string path_;
};

struct StderrCapture : StreamCapture {
    StderrCapture() : StreamCapture(STDERR_FILENO, stderr) {}
};
struct StdoutCapture : StreamCapture {
    StdoutCapture() : StreamCapture(STDOUT_FILENO, stdout) {}
};

}  // namespace unit
