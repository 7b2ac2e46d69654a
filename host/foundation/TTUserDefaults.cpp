/*
 * Serves settings from two dictionaries, stored values over registered defaults, and writes the
 * stored ones back to a property list. A read goes through objectForKey() and then converts by
 * type; a change goes through setObject(), which checks the value, tells observers, marks the
 * state dirty and schedules a save. synchronize() does the writing, whether called by the timer,
 * at quit, by the destructor or directly. One mutex guards the dictionaries and flags, and it is
 * released around observer calls and disk writes because both may take long or read settings
 * again.
 */
#include "host/foundation/TTUserDefaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/foundation/TTAtomicFile.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTMainQueue.h"
#include "host/foundation/TTPropertyList.h"

namespace {

// Changes made close together go to disk in one write, on the main queue.
constexpr int kSaveDelayMilliseconds = 250;

// An empty HOME counts as unset. The entry's strings live in the local buffer, so the path is
// built from pw_dir before the buffer goes away.
std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

// The form is 19700101T000000Z, 16 characters. It resolves only seconds, so two calls can give the
// same stamp; moveAside() adds a number then.
std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Moves a file we cannot read out of the way under a new name, never over another file.
bool moveAside(const std::filesystem::path& file, std::filesystem::path& movedTo, std::string& error) {
    std::string base = file.string() + ".corrupt-" + utcStamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        movedTo = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        // RENAME_NOREPLACE makes the check for an existing target and the rename one step. Only a
        // taken name is worth another attempt (base, base-1, base-2 and so on); other errors would
        // just repeat.
        if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, movedTo.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) break;
    }
    error = std::strerror(errno);
    return false;
}

std::string lowercase(std::string text) {
    // The unsigned char parameter matters: tolower() is undefined for the negative values a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// True only when the number takes up the whole text: "12" passes, "12px" stops at the p and fails.
// In that second case out has already been set to 12, so callers must not use it after false.
template <typename Number>
bool parseWhole(const std::string& text, Number& out) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && at == end && !text.empty();
}

// The mutex guards both the chosen name and the object, so the name cannot change while the object
// is being made.
struct Standard {
    std::mutex mutex;
    std::string program;
    TTUserDefaults* defaults = nullptr;
};

Standard& standard() {
    static Standard instance;
    return instance;
}

}  // namespace

TTUserDefaults::TTUserDefaults(std::string program)
    : program_(std::move(program)), file_(fileForProgram(program_)), saveContext_(std::make_unique<QObject>()) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // A slot runs in its context object's thread. Placed in the application's thread, it runs
        // directly when the event loop quits instead of being queued to a thread that may never
        // handle it.
        if (saveContext_->thread() != app->thread()) saveContext_->moveToThread(app->thread());
        QObject::connect(app, &QCoreApplication::aboutToQuit, saveContext_.get(), [this] { synchronize(); });
    }
    load();
}

TTUserDefaults::~TTUserDefaults() {
    // Dropping the context first disconnects the quit handler, and cancelling drops the timed
    // save; both capture this. The lock ends before synchronize(), which takes the same
    // non-recursive mutex.
    saveContext_.reset();
    {
        std::lock_guard lock(mutex_);
        pendingSave_.cancel();
    }
    synchronize();
}

TTUserDefaults& TTUserDefaults::standardUserDefaults() {
    Standard& s = standard();
    std::lock_guard lock(s.mutex);
    // Never destroyed: it outlives everything that may still read settings while the process
    // ends. The programs write it when the event loop quits; others call synchronize().
    if (!s.defaults) s.defaults = new TTUserDefaults(s.program.empty() ? program_invocation_short_name : s.program);
    return *s.defaults;
}

void TTUserDefaults::setStandardProgram(const std::string& program) {
    Standard& s = standard();
    std::lock_guard lock(s.mutex);
    // The file path is fixed at construction, so a later name could no longer take effect.
    if (s.defaults) {
        TTLog(TTLogLevel::Warning, "user defaults: the program is set after first use; it stays %s",
              s.defaults->program_.c_str());
        return;
    }
    s.program = program;
}

std::filesystem::path TTUserDefaults::fileForProgram(const std::string& program) {
    std::filesystem::path base;
    // Relative values are invalid and ignored, as the base-directory rules say.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        base = config;
    } else {
        base = homeDirectory() / ".config";
    }
    std::string name = program;
    // Without slashes the name stays a single path component: "a/b" is stored as a_b.plist.
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name == "." || name == "..") name = "halvex";
    return base / "halvex" / (name + ".plist");
}

void TTUserDefaults::load() {
    std::error_code missing;
    // Only a definite "not there" means a fresh start. If the check itself fails, for instance on
    // a directory that may not be searched, loading goes on and the access test below decides.
    if (!std::filesystem::exists(file_, missing) && !missing) return;
    std::string error;
    std::optional<TTValue> value = TTPropertyList::readFile(file_, &error);
    if (value && value->isDictionary()) {
        persistent_ = value->dictionaryValue();
        return;
    }
    if (value) error = "not a dictionary";
    if (access(file_.c_str(), R_OK) != 0) {
        // Unreadable rather than damaged: leave it alone and keep changes in memory.
        TTLog(TTLogLevel::Error, "user defaults: cannot read %s (%s); settings are kept in memory only",
              file_.c_str(), std::strerror(errno));
        readOnly_ = true;
        return;
    }
    std::filesystem::path movedTo;
    std::string moveError;
    // After a successful move readOnly_ stays false, so the next save creates a new file under the
    // old name.
    if (moveAside(file_, movedTo, moveError)) {
        TTLog(TTLogLevel::Error, "user defaults: %s is damaged (%s); moved aside to %s, starting from defaults",
              file_.c_str(), error.c_str(), movedTo.c_str());
    } else {
        TTLog(TTLogLevel::Error,
              "user defaults: %s is damaged (%s) and cannot be moved aside (%s); settings are kept in memory only",
              file_.c_str(), error.c_str(), moveError.c_str());
        readOnly_ = true;
    }
}

void TTUserDefaults::registerDefaults(const TTValue::Dictionary& defaults) {
    // Observers hear of a registered default only where no stored value hides it.
    std::vector<std::string> announced;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : defaults) {
            if (persistent_.count(key)) continue;
            auto old = registered_.find(key);
            // Registering an equal value again is stored but not announced.
            if (old == registered_.end() || !(old->second == value)) announced.push_back(key);
        }
    }
    std::vector<std::string> observed;
    for (const std::string& key : announced) {
        if (hasObserversForKey(key)) observed.push_back(key);
    }
    // Observers are called without the lock, since reading a setting from one would lock the mutex
    // again. The did calls run in reverse order so that the pairs nest.
    for (const std::string& key : observed) willChangeValueForKey(key);
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
    }
    for (auto it = observed.rbegin(); it != observed.rend(); ++it) didChangeValueForKey(*it);
}

// Answers a copy made under the lock. A stored value hides the registered one even when its type
// does not suit the reader: with "abc" stored over a registered 5, integerForKey() gives 0.
TTValue TTUserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = persistent_.find(key); it != persistent_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return TTValue();
}

bool TTUserDefaults::boolForKey(const std::string& key) const {
    TTValue value = objectForKey(key);
    // Reals are compared as reals, so 0.5 is true. Strings follow a stricter rule: "2" is false
    // although the number 2 is true.
    if (value.isNumber()) return value.isReal() ? value.realValue() != 0 : value.integerValue() != 0;
    if (value.isString()) {
        std::string text = lowercase(value.stringValue());
        return text == "yes" || text == "true" || text == "1";
    }
    return false;
}

int64_t TTUserDefaults::integerForKey(const std::string& key) const {
    TTValue value = objectForKey(key);
    if (value.isNumber()) return value.integerValue();
    if (value.isString()) {
        int64_t integer = 0;
        // The integer parse comes first because a double cannot hold every 64-bit integer:
        // 9007199254740993 would lose its last digit. "2.5" and "1e3" fail here and go on to the
        // real parse.
        if (parseWhole(value.stringValue(), integer)) return integer;
        double real = 0;
        if (parseWhole(value.stringValue(), real)) return TTValue(real).integerValue();
    }
    return 0;
}

double TTUserDefaults::doubleForKey(const std::string& key) const {
    TTValue value = objectForKey(key);
    if (value.isNumber()) return value.realValue();
    double real = 0;
    if (value.isString() && parseWhole(value.stringValue(), real)) return real;
    return 0;
}

std::string TTUserDefaults::stringForKey(const std::string& key) const {
    TTValue value = objectForKey(key);
    return value.isString() ? value.stringValue() : std::string();
}

TTValue::Array TTUserDefaults::arrayForKey(const std::string& key) const {
    TTValue value = objectForKey(key);
    return value.isArray() ? value.arrayValue() : TTValue::Array();
}

TTValue::Dictionary TTUserDefaults::dictionaryForKey(const std::string& key) const {
    TTValue value = objectForKey(key);
    return value.isDictionary() ? value.dictionaryValue() : TTValue::Dictionary();
}

TTValue::Data TTUserDefaults::dataForKey(const std::string& key) const {
    TTValue value = objectForKey(key);
    return value.isData() ? value.dataValue() : TTValue::Data();
}

bool TTUserDefaults::setObject(const TTValue& value, const std::string& key) {
    if (!value.isNull()) {
        // Refused here, where the caller is known, rather than failing every later save.
        std::string error;
        // A trial encoding whose bytes are thrown away. Null skips it, as it means removal.
        if (!TTPropertyList::write(value, TTPropertyListFormat::Binary, &error)) {
            TTLog(TTLogLevel::Error, "user defaults: value for %s refused: %s", key.c_str(), error.c_str());
            return false;
        }
    }
    willChangeValueForKey(key);
    {
        std::lock_guard lock(mutex_);
        // Once the stored value is erased, a registered default for the key shows through again.
        if (value.isNull()) persistent_.erase(key);
        else persistent_.insert_or_assign(key, value);
        dirty_ = true;
    }
    didChangeValueForKey(key);
    scheduleSave();
    return true;
}

TTValue::Dictionary TTUserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    TTValue::Dictionary all = registered_;
    // Stored values win: registered {a:1, b:2} with stored {b:3} gives {a:1, b:3}.
    for (const auto& [key, value] : persistent_) all.insert_or_assign(key, value);
    return all;
}

TTValue::Dictionary TTUserDefaults::persistentDomain() const {
    std::lock_guard lock(mutex_);
    return persistent_;
}

bool TTUserDefaults::hasUnsavedChanges() const {
    std::lock_guard lock(mutex_);
    return dirty_;
}

void TTUserDefaults::scheduleSave() {
    // Without an event loop (a command-line tool) the owner saves with synchronize().
    if (!QCoreApplication::instance()) return;
    std::lock_guard lock(mutex_);
    // A pending save is not postponed: changes at 0, 100 and 200 ms all go out in the write due at
    // 250 ms.
    if (pendingSave_.isPending()) return;
    pendingSave_ = TTMainQueue::after(std::chrono::milliseconds(kSaveDelayMilliseconds), [this] { synchronize(); });
}

bool TTUserDefaults::synchronize() {
    // One save at a time, so an older snapshot never lands after a newer one.
    static std::mutex saving;
    // Being static, this mutex also makes different TTUserDefaults objects take turns. It is taken
    // before mutex_, and that order must hold.
    std::lock_guard saveLock(saving);
    TTValue::Dictionary snapshot;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_) return true;
        if (readOnly_) return false;
        snapshot = persistent_;
        // Cleared together with taking the snapshot, not after the write, so a change made during
        // the write marks the state dirty again and is not lost.
        dirty_ = false;
    }
    std::string error;
    std::optional<TTValue::Data> bytes = TTPropertyList::write(TTValue(std::move(snapshot)), TTPropertyListFormat::Binary, &error);
    bool saved = bytes && TTWriteFileAtomically(file_, bytes->data(), bytes->size(), &error);
    std::lock_guard lock(mutex_);
    if (!saved) {
        // No retry is scheduled here; the values go out with the next change or the next call.
        dirty_ = true;
        // Once per run of failures: a read-only home would otherwise log at every change.
        if (!lastSaveFailed_) {
            TTLog(TTLogLevel::Error, "user defaults: cannot save %s (%s); settings are kept in memory",
                  file_.c_str(), error.c_str());
        }
    } else if (lastSaveFailed_) {
        TTLog(TTLogLevel::Notice, "user defaults: %s saved again", file_.c_str());
    }
    lastSaveFailed_ = !saved;
    return saved;
}

TTValue TTUserDefaults::valueForUndefinedKey(const std::string& key) const { return objectForKey(key); }

// The answer of setObject() is dropped, so a refused value shows only in the log.
void TTUserDefaults::setValueForUndefinedKey(const TTValue& value, const std::string& key) { setObject(value, key); }
