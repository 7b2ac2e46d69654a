#pragma once
// Tables of user-visible texts looked up by key. A missing key, table or file answers the key
// itself, so the program always shows something readable.
//
// File format (UTF-8), one table per file named "<table>.strings":
//
//     /* a comment */   // also a comment
//     "Look Up \U201C%@\U201D" = "Look Up “%@”";
//
// Each entry is a quoted key, "=", a quoted text and ";". Inside quotes only \" \\ \n and \t
// are escapes; any other backslash stays as it is, so keys that hold six-character escapes
// such as \U201C keep them as plain text, exactly as the program passes them. The last of two
// entries with the same key wins. A file with a syntax error is refused whole and logged.
//
// Files live in the program's strings directory, by language first:
//     <directory>/<language>/<table>.strings, then <directory>/<table>.strings
// where the languages are the list in LANGUAGE or else the first of LC_ALL, LC_MESSAGES and
// LANG ("de_AT.UTF-8" tries "de_AT", then "de"). Lookups are safe from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class TTStringTable {
public:
    TTStringTable() = default;

    // Parses the text of a strings file. On a syntax error answers none and, when asked,
    // describes it with its line number.
    static std::optional<TTStringTable> parse(std::string_view text, std::string* error = nullptr);
    // Reads and parses one file; errors as for parse, plus unreadable files.
    static std::optional<TTStringTable> load(const std::filesystem::path& file, std::string* error = nullptr);

    // The text of the key, or the key itself when the table lacks it.
    std::string stringForKey(const std::string& key) const;
    const std::string* find(const std::string& key) const;
    size_t count() const { return entries_.size(); }

    // Where the program's tables are: <resources>/<program>/strings, with <resources> taken from
    // $HALVEX_RESOURCES or else "../share/halvex" beside the executable. Until this or
    // setDirectory is called, the program is the executable's name.
    static void useProgramResources(const std::string& program);
    // Points the lookups at a directory of tables (and forgets the tables loaded so far).
    static void setDirectory(const std::filesystem::path& directory);

    // The text of the key in the named table of the program.
    static std::string localizedString(const std::string& key, const std::string& table = "Localizable");

private:
    std::unordered_map<std::string, std::string> entries_;
};

inline std::string TTLocalizedString(const std::string& key, const std::string& table = "Localizable") {
    return TTStringTable::localizedString(key, table);
}
