/*
 * Checks the string table from parsing text in memory, through lookup across language directories,
 * to the log line for a refused file. The lookup tests write .strings files to a temporary
 * directory, fix the locale with a guard object, point the table at the directory and then ask for
 * strings. The locale variables and the table's directory are process-wide, so the guard puts the
 * variables back and clears the directory when its scope ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "host/foundation/TTLog.h"
#include "host/foundation/TTStringTable.h"
#include "tests/support/TestSupport.h"

namespace {

// The stream is a temporary, so it is flushed and closed at the end of its statement and a reader
// called next finds the whole text.
void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Sets the locale variables for one test and restores them after it.
class LanguageEnvironment {
public:
    explicit LanguageEnvironment(const char* language, const char* lang) {
        // All four variables are cleared first, so a value from the shell that runs the tests,
        // such as LC_ALL, cannot pick the language. A null argument leaves its variable unset.
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv because the pointer from getenv need not survive
            // a change to the environment. nullopt marks a variable that was unset, as distinct
            // from one set to empty text.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        if (language) setenv("LANGUAGE", language, 1);
        if (lang) setenv("LANG", lang, 1);
    }
    ~LanguageEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
        // Tests declare their TemporaryDirectory before this guard, so the guard ends first and
        // the table drops the path while the directory object still lives.
        TTStringTable::setDirectory({});
    }

private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace

TEST(TTStringTable, ParsesEntriesEscapesAndComments) {
    std::string error;
    auto table = TTStringTable::parse(
        "/* Menu titles\n   of the view */\n"
        "\"Look Up \\U201C%@\\U201D\" = \"Look Up \xE2\x80\x9C%@\xE2\x80\x9D\";  // a six-character escape\n"
        "\"say \\\"hi\\\"\"=\"two\\nlines\\tand \\\\\";\n"
        "\"dup\" = \"first\"; \"dup\" = \"second\";\n"
        "\"\" = \"empty key\";\n",
        &error);
    ASSERT_TRUE(table) << error;
    // Five entries are written, but the two "dup" entries share a key: 5 - 1 = 4. The later one
    // wins.
    EXPECT_EQ(table->count(), 4u);
    // The key keeps backslash-U201C as six characters of plain text.
    EXPECT_EQ(table->stringForKey("Look Up \\U201C%@\\U201D"), "Look Up \xE2\x80\x9C%@\xE2\x80\x9D");
    EXPECT_EQ(table->stringForKey("say \"hi\""), "two\nlines\tand \\");
    EXPECT_EQ(table->stringForKey("dup"), "second");
    EXPECT_EQ(table->stringForKey(""), "empty key");
    EXPECT_EQ(table->stringForKey("Missing"), "Missing");
    // stringForKey answers a missing key with the key itself, so only find can tell a missing
    // entry from one whose value equals its key.
    EXPECT_EQ(table->find("Missing"), nullptr);
}

TEST(TTStringTable, RefusesMalformedTextWithItsLine) {
    // A quoted text that never closes gets the same message as one that never opens. In the last
    // case the text ends right after a backslash, with nothing left to escape.
    const std::pair<const char*, const char*> cases[] = {
        {"\"a\" = \"b\"", "line 1: expected \";\""},
        {"\"a\" \"b\";", "line 1: expected \"=\""},
        {"\n\n\"a\" = b;", "line 3: expected a quoted text"},
        {"\"a\" = \"b", "line 1: expected a quoted text"},
        {"a = \"b\";", "line 1: expected a quoted key"},
        {"/* open", "line 1: unterminated comment"},
        {"\"a\" = \"b\";\n\"c\\", "line 2: expected a quoted key"},
    };
    for (const auto& [text, expected] : cases) {
        std::string error;
        EXPECT_FALSE(TTStringTable::parse(text, &error)) << text;
        EXPECT_EQ(error, expected) << text;
    }
    // Text without entries is valid and gives an empty table, not a failure. The error argument
    // may be left out.
    EXPECT_TRUE(TTStringTable::parse("  // only a comment"));
}

TEST(TTStringTable, LooksUpByLanguageThenBaseAndAnswersTheKeyOtherwise) {
    halvex::test::TemporaryDirectory dir;
    writeFile(dir.path() / "Localizable.strings", "\"Built-in\" = \"Built-in\"; \"shell\" = \"shell\";");
    writeFile(dir.path() / "de" / "Localizable.strings", "\"Built-in\" = \"Eingebaut\";");
    writeFile(dir.path() / "de_AT" / "Accessibility.strings", "\"shell\" = \"Shell (AT)\";");

    {
        LanguageEnvironment env(nullptr, "de_AT.UTF-8");
        // Each block sets the directory again because the guard of the block before cleared it.
        TTStringTable::setDirectory(dir.path());
        EXPECT_EQ(TTLocalizedString("Built-in"), "Eingebaut");  // de_AT has no Localizable: falls to de
        EXPECT_EQ(TTLocalizedString("shell"), "shell");          // the de table lacks it: the key
        EXPECT_EQ(TTLocalizedString("shell", "Accessibility"), "Shell (AT)");
        EXPECT_EQ(TTLocalizedString("Vizadera", "NoSuchTable"), "Vizadera");
    }
    {
        LanguageEnvironment env("fr:en", "de_DE.UTF-8");  // LANGUAGE comes first; no fr or en tables
        TTStringTable::setDirectory(dir.path());
        // LANG names German and a de table exists, yet "Eingebaut" is not the answer: a set
        // LANGUAGE replaces LANG instead of being tried ahead of it.
        EXPECT_EQ(TTLocalizedString("Built-in"), "Built-in");
    }
    {
        LanguageEnvironment env(nullptr, "C");
        TTStringTable::setDirectory(dir.path() / "absent");
        EXPECT_EQ(TTLocalizedString("Built-in"), "Built-in");
    }
}

TEST(TTStringTable, ProgramResourcesComeFromTheResourceDirectory) {
    halvex::test::TemporaryDirectory dir;
    writeFile(dir.path() / "vizadera" / "strings" / "Localizable.strings", "\"Vizadera\" = \"Terminal\";");
    LanguageEnvironment env(nullptr, nullptr);
    setenv("HALVEX_RESOURCES", dir.path().c_str(), 1);
    TTStringTable::useProgramResources("vizadera");
    // Unset before the lookup, so the string is found only if useProgramResources has already
    // taken the path from the variable. The guard does not cover this variable.
    unsetenv("HALVEX_RESOURCES");
    EXPECT_EQ(TTLocalizedString("Vizadera"), "Terminal");
}

TEST(TTStringTable, MalformedFileIsLoggedAndAnswersKeys) {
    halvex::test::TemporaryDirectory dir;
    writeFile(dir.path() / "Localizable.strings", "\"a\" = \"b\"");
    std::vector<std::string> lines;
    TTLogSink previous = TTLogSetSink([&lines](TTLogLevel, const std::string& line) { lines.push_back(line); });
    {
        LanguageEnvironment env(nullptr, nullptr);
        TTStringTable::setDirectory(dir.path());
        // The pair itself is well formed and lacks just the closing semicolon, yet the answer is
        // "a" and not "b": one error refuses the whole file.
        EXPECT_EQ(TTLocalizedString("a"), "a");
    }
    // The sink refers to the local vector, so it is taken out before the assertion below, which
    // can leave the test early.
    TTLogSetSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Localizable.strings refused: line 1: expected \";\""), std::string::npos) << lines[0];
}
