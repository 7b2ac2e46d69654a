#pragma once
// TTThread: a thread with a name. The full name ("com.velmora.terminal.line-rewrapping") is
// kept for logs (currentName()); the kernel, which takes at most 15 bytes, gets a short form:
// the last dot-separated part, cut to 15 bytes at a character boundary ("line-rewrapping").
// The body runs guarded (TTGuardedCall.h). Destroying a joinable TTThread joins it (from
// the thread itself, detaches it).

#include <functional>
#include <string>
#include <string_view>
#include <thread>

class TTThread {
public:
    TTThread() = default;
    TTThread(std::string name, std::function<void()> body);
    ~TTThread();
    TTThread(TTThread&& other) noexcept = default;
    // Joins the thread this one held first.
    TTThread& operator=(TTThread&& other) noexcept;

    bool joinable() const { return thread_.joinable(); }
    void join();
    void detach();
    const std::string& name() const { return name_; }

    // Names the calling thread (full and kernel form).
    static void setCurrentName(const std::string& name);
    // The full name of the calling thread; "main" for the main thread, else "" until named.
    static const std::string& currentName();
    // The 15-byte form the kernel gets.
    static std::string kernelName(std::string_view name);

private:
    std::string name_;
    std::thread thread_;
};
