#pragma once
// What a shell needs of the tab controller that owns it, and of the receiver of its output.
// The tab controller implements both; tests use stand-ins.

#include <cstdint>
#include <span>
#include <string>

class TTShellProfile;

class TTShellTabController {
public:
    virtual ~TTShellTabController() = default;
    // The session screen's size, for the initial window size.
    virtual int screenRowCount() const = 0;
    virtual int screenColumnCount() const = 0;
    // The view's unpadded content size for the profile, in points (width, height).
    virtual void unpaddedContentSize(const TTShellProfile& profile, double& width, double& height) const = 0;
    // A message line on the session's screen (UTF-8).
    virtual void writeDirectToScreen(const std::string& text) = 0;
    // Whether the tab's window shows a sheet; such a tab is not closed by the exit action.
    virtual bool windowHasAttachedSheet() const = 0;
    // true: close the tab; false: keep the tab and give up its shell.
    virtual void reapShell(bool closeTab) = 0;
};

class TTShellOutputTarget {
public:
    virtual ~TTShellOutputTarget() = default;
    // The shell's output; the bytes are lent for the duration of the call only.
    virtual void shellDidReceiveData(std::span<const uint8_t> bytes) = 0;
};
