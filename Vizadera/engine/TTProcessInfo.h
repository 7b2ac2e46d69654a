#pragma once
// One process of a session's process tree, as a process scan found it: ids, names, argument
// vector, terminal, the scan's flags and its display indent. Read by the inspector's process
// table by key; the command texts are made on first use and kept.

#include "host/foundation/TTObject.h"
#include "host/system/TTProcessEventSource.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TTProcessInfo : public TTObject {
public:
    TTProcessInfo() = default;
    ~TTProcessInfo() override;

    std::string name() const;
    void setName(const std::string& name);
    std::string comm() const;
    void setComm(const std::string& comm);
    std::string pathname() const;
    void setPathname(const std::string& pathname);
    std::vector<std::string> argv() const;
    void setArgv(const std::vector<std::string>& argv);
    std::string kind() const;
    void setKind(const std::string& kind);

    // Made on first use: the argument vector shortened for display (none when argv is empty),
    // the command line for titles, and a command line a shell could run.
    std::vector<std::string> abbrevArgv() const;
    std::string displayCommand() const;
    std::string command() const;

    int32_t pid() const { return pid_; }
    void setPid(int32_t pid) { pid_ = pid; }
    int32_t ppid() const { return ppid_; }
    void setPpid(int32_t ppid) { ppid_ = ppid; }
    int32_t pgid() const { return pgid_; }
    void setPgid(int32_t pgid) { pgid_ = pgid; }
    uint32_t euid() const { return euid_; }
    void setEuid(uint32_t euid) { euid_ = euid; }
    // The user name of euid, looked up on each call; the number as text for an unknown user.
    std::string user() const;
    bool hasCTTY() const { return hasCTTY_; }
    void setHasCTTY(bool value) { hasCTTY_ = value; }
    int32_t tdev() const { return tdev_; }
    void setTdev(int32_t tdev) { tdev_ = tdev; }
    // "??" without a controlling terminal, "--" when its device has no name, else the name ("pts/3").
    std::string tty() const;
    // tty without a leading "tty".
    std::string tt() const;
    bool isBase() const { return isBase_; }
    void setIsBase(bool value) { isBase_ = value; }
    bool isCommand() const { return isCommand_; }
    void setIsCommand(bool value) { isCommand_ = value; }
    bool isShell() const { return isShell_; }
    void setIsShell(bool value) { isShell_ = value; }
    bool isTerminalTTY() const { return isTerminalTTY_; }
    void setIsTerminalTTY(bool value) { isTerminalTTY_ = value; }
    bool isForeground() const { return isForeground_; }
    void setIsForeground(bool value) { isForeground_ = value; }
    bool isFrontmost() const { return isFrontmost_; }
    void setIsFrontmost(bool value) { isFrontmost_ = value; }
    bool isDirty() const { return isDirty_; }
    void setIsDirty(bool value) { isDirty_ = value; }
    int8_t status() const { return status_; }
    void setStatus(int8_t status) { status_ = status; }
    int64_t indent() const { return indent_; }
    void setIndent(int64_t indent) { indent_ = indent; }

    // The event source that watches the process; kept until invalidate().
    TTProcessEventSource* dispatchSource() const { return dispatchSource_.get(); }
    void setDispatchSource(std::unique_ptr<TTProcessEventSource> source);
    // Cancels the event source and drops it.
    void invalidate();

    // "<TTProcessInfo: 0x...> name (pid)".
    std::string description() const override;
    // Same class (or a subclass) and the same process id.
    bool isEqual(const TTObject& other) const override;

    static const TTKeyTable& keys();
    const TTKeyTable& keyTable() const override { return keys(); }

    // "bash", "sh", "ksh", "csh", "zsh", "tcsh", "fish", "python", "perl", "ruby", "python3" and
    // the strings of the user default InterpreterCommandNames; made once per run.
    static const std::vector<std::string>& interpreterCommandNames();
    // The shortening rule of abbrevArgv for a given interpreter set and home directory.
    static std::vector<std::string> abbreviatedArguments(const std::vector<std::string>& argv,
                                                         const std::vector<std::string>& interpreters,
                                                         const std::string& homeDirectory);

private:
    mutable std::mutex lock_;  // the atomic properties
    std::string name_;
    std::string comm_;
    std::string pathname_;
    std::vector<std::string> argv_;
    std::string kind_;
    mutable std::optional<std::vector<std::string>> abbrevArgv_;
    mutable std::optional<std::string> displayCommand_;
    mutable std::optional<std::string> command_;
    int32_t pid_ = 0;
    int32_t ppid_ = 0;
    int32_t pgid_ = 0;
    uint32_t euid_ = 0;
    bool hasCTTY_ = false;
    int32_t tdev_ = -1;
    bool isBase_ = false;
    bool isCommand_ = false;
    bool isShell_ = false;
    bool isTerminalTTY_ = false;
    bool isForeground_ = false;
    bool isFrontmost_ = false;
    bool isDirty_ = false;
    int8_t status_ = 0;
    int64_t indent_ = 0;
    std::unique_ptr<TTProcessEventSource> dispatchSource_;
};
