/*
 * Parses strings files into tables and answers lookups from a process-wide cache of them. A lookup
 * locks the registry, settles the directory if none was set, loads the named table on first use
 * and falls back to the key. Loading tries the files of the preferred languages and then the one
 * directly in the directory; the first that parses is used alone, so a key it lacks is not sought
 * in another language. Setting a directory drops the cached tables.
 */
#include "host/foundation/TTStringTable.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

#include "host/foundation/TTLog.h"

namespace {

// Goes through the text once, with at_ moving only forward and line_ counting the newlines passed.
// It holds a view, so the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Entries read before an error stay in the map, so the caller has to discard it on false.
    bool parse(std::unordered_map<std::string, std::string>& entries, std::string* error) {
        for (;;) {
            if (!skipSpaceAndComments()) return fail(error, "unterminated comment");
            if (at_ == text_.size()) return true;
            std::string key, value;
            if (!quoted(key)) return fail(error, "expected a quoted key");
            // The result can be ignored: an unterminated comment leaves at_ on its opening slash,
            // so the next check fails and ends the parse.
            skipSpaceAndComments();
            if (!consume('=')) return fail(error, "expected \"=\"");
            skipSpaceAndComments();
            if (!quoted(value)) return fail(error, "expected a quoted text");
            skipSpaceAndComments();
            if (!consume(';')) return fail(error, "expected \";\"");
            entries[std::move(key)] = std::move(value);
        }
    }

private:
    // Returns false in every case so that parse can return the call itself; a null error only
    // drops the message.
    bool fail(std::string* error, const char* what) {
        if (error) *error = "line " + std::to_string(line_) + ": " + what;
        return false;
    }

    // Used only for characters other than a newline, so line_ needs no update here.
    bool consume(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Needs at_ to be inside the text.
    void advance() {
        if (text_[at_] == '\n') ++line_;
        ++at_;
    }

    // False only for a block comment that never ends.
    bool skipSpaceAndComments() {
        while (at_ < text_.size()) {
            char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                advance();
            } else if (text_.substr(at_, 2) == "//") {
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
            } else if (text_.substr(at_, 2) == "/*") {
                size_t end = text_.find("*/", at_ + 2);
                if (end == std::string_view::npos) return false;
                while (at_ < end + 2) advance();
            } else {
                break;
            }
        }
        return true;
    }

    // On success at_ is just behind the closing quote. Fails without an opening quote or when the
    // text ends before the closing one; raw newlines inside the quotes are kept.
    bool quoted(std::string& out) {
        if (!consume('"')) return false;
        while (at_ < text_.size()) {
            char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            // A backslash that is the very last character is taken as plain text, and the loop
            // then ends without a closing quote.
            if (c == '\\' && at_ + 1 < text_.size()) {
                char next = text_[at_ + 1];
                switch (next) {
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    case 'n': out += '\n'; break;
                    case 't': out += '\t'; break;
                    default: out += '\\'; out += next; break;  // kept as plain text (\U201C)
                }
                // The step of two bypasses advance(), so an escaped newline is counted here.
                if (next == '\n') ++line_;
                at_ += 2;
                continue;
            }
            out += c;
            advance();
        }
        return false;
    }

    std::string_view text_;
    size_t at_ = 0;
    int line_ = 1;
};

// "de_AT.UTF-8@euro" gives "de_AT" then "de"; "C" and "POSIX" give nothing.
void addLanguage(std::vector<std::string>& languages, std::string name) {
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return;
    // A name without "_" yields the same candidate twice; the duplicate test below drops the
    // second.
    for (const std::string& candidate : {name, name.substr(0, name.find('_'))}) {
        // A candidate becomes a single directory name in loadTable, so it may not contain a slash.
        if (candidate.find('/') != std::string::npos || candidate == "..") continue;
        bool present = false;
        for (const std::string& l : languages) present = present || l == candidate;
        if (!present) languages.push_back(candidate);
    }
}

// Most preferred first: LANGUAGE "de_AT:fr" gives de_AT, de, fr. A LANGUAGE that yields nothing,
// such as "C", falls through to the locale variables.
std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::stringstream stream(list);
        std::string item;
        while (std::getline(stream, item, ':')) addLanguage(languages, item);
        if (!languages.empty()) return languages;
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value && *value) {
            addLanguage(languages, value);
            // The first variable that is set decides, even if it yields no language: LC_ALL=C
            // hides LANG=de_AT.
            break;
        }
    }
    return languages;
}

// The mutex guards all the other fields. An empty table in the map records a lookup that found no
// usable file.
struct Registry {
    std::mutex mutex;
    bool configured = false;
    std::filesystem::path directory;
    std::map<std::string, TTStringTable> tables;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Empty when the link to the running executable cannot be read.
std::filesystem::path executableDirectory() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
}

// The table from the first file found for the preferred languages, or an empty one.
TTStringTable loadTable(const std::filesystem::path& directory, const std::string& table) {
    // The table name becomes part of a file name, so one with a slash gets an empty table.
    if (directory.empty() || table.empty() || table.find('/') != std::string::npos) return {};
    std::vector<std::filesystem::path> candidates;
    for (const std::string& language : preferredLanguages()) {
        candidates.push_back(directory / language / (table + ".strings"));
    }
    candidates.push_back(directory / (table + ".strings"));
    for (const std::filesystem::path& file : candidates) {
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(file, ignored)) continue;
        std::string error;
        // A file that is refused does not end the search; after logging, the next candidate is
        // tried.
        if (std::optional<TTStringTable> loaded = TTStringTable::load(file, &error)) return std::move(*loaded);
        TTLog(TTLogLevel::Error, "string table %s refused: %s", file.c_str(), error.c_str());
    }
    return {};
}

}  // namespace

std::optional<TTStringTable> TTStringTable::parse(std::string_view text, std::string* error) {
    TTStringTable table;
    if (!Parser(text).parse(table.entries_, error)) return std::nullopt;
    return table;
}

std::optional<TTStringTable> TTStringTable::load(const std::filesystem::path& file, std::string* error) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        if (error) *error = "cannot be read";
        return std::nullopt;
    }
    std::stringstream contents;
    contents << stream.rdbuf();
    if (stream.bad()) {
        if (error) *error = "cannot be read";
        return std::nullopt;
    }
    // The temporary string lives until parse returns, and the table holds copies, so the view does
    // not outlast its text.
    return parse(contents.str(), error);
}

// The pointer leads into the table and is valid only as long as the entry is. Null tells a missing
// key from one with an empty text.
const std::string* TTStringTable::find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

std::string TTStringTable::stringForKey(const std::string& key) const {
    const std::string* text = find(key);
    return text ? *text : key;
}

namespace {

std::filesystem::path programStringsDirectory(const std::string& program) {
    std::filesystem::path root;
    if (const char* resources = std::getenv("HALVEX_RESOURCES"); resources && *resources) {
        root = resources;
    } else if (std::filesystem::path exe = executableDirectory(); !exe.empty()) {
        // An executable in /opt/x/bin gives /opt/x/bin/../share/halvex.
        root = exe / ".." / "share" / "halvex";
    }
    // An empty result makes loadTable answer empty tables, so lookups return their keys.
    return root.empty() ? root : root / program / "strings";
}

}  // namespace

void TTStringTable::useProgramResources(const std::string& program) { setDirectory(programStringsDirectory(program)); }

void TTStringTable::setDirectory(const std::filesystem::path& directory) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.configured = true;
    r.directory = directory;
    // Without this, tables already loaded from the old directory would go on answering.
    r.tables.clear();
}

// The lock is held while a table loads, so threads asking for the same table load it once and the
// others wait. The result is a copy made before the lock is released.
std::string TTStringTable::localizedString(const std::string& key, const std::string& table) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.configured) {
        r.configured = true;
        r.directory = programStringsDirectory(program_invocation_short_name);
    }
    auto it = r.tables.find(table);
    // Empty tables are stored too, so a missing file is searched for once and not again until the
    // directory is set anew.
    if (it == r.tables.end()) it = r.tables.emplace(table, loadTable(r.directory, table)).first;
    return it->second.stringForKey(key);
}
