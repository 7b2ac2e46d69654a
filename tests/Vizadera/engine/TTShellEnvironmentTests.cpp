/*
 * Checks how the environment of a new terminal session is put together: parsing an inherited
 * block, filtering it, adding the session's own variables and turning the result back into a block
 * for exec. Lookups for terminfo, locales and programs are replaced by fakes, so the outcome does
 * not depend on the host. Several tests compare whole variable lists, which makes order part of
 * what is checked.
 */
#include "Vizadera/engine/TTApplicationServices.h"
#include "Vizadera/engine/TTShellEnvironment.h"

#include "host/foundation/TTLog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Variables = std::vector<TTShellEnvironment::Variable>;

// Walks to the null pointer that ends the block and copies the strings, so the result does not
// depend on the block's lifetime.
Strings blockStrings(const TTExecVector& block) {
    Strings out;
    for (char* const* p = block.data(); *p; ++p) out.emplace_back(*p);
    return out;
}

// One locale, sv_SE.UTF-8, and one character type, C.UTF-8, are accepted; anything else is
// refused. Passing false for bash makes every program lookup fail. The lambdas hold copies, so
// callers may pass a temporary set.
TTShellEnvironmentLookups fakeLookups(std::set<std::string> terminfo, bool bash = true) {
    TTShellEnvironmentLookups lookups;
    lookups.hasTerminfoEntry = [terminfo](const std::string& name) { return terminfo.count(name) > 0; };
    lookups.language.localeIsAccepted = [](const std::string& name) { return name == "sv_SE.UTF-8"; };
    lookups.language.characterTypeIsAccepted = [](const std::string& name) { return name == "C.UTF-8"; };
    lookups.pathForExecutable = [bash](std::string_view name) -> std::optional<std::string> {
        if (bash && name == "/bin/bash") return std::string(name);
        return std::nullopt;
    };
    return lookups;
}

// Leaves the language flag, class ID and working directory at their defaults; tests that need them
// set them afterwards.
TTShellEnvironmentInputs profileInputs() {
    TTShellEnvironmentInputs inputs;
    inputs.buildVersion = "447";
    inputs.terminalType = "xterm-256color";
    inputs.profileName = "Basic";
    inputs.sessionID = "7D1A9E7C-0F5B-4A39-9E51-2C0B36A1D0F2";
    return inputs;
}

}  // namespace

TEST(TTShellEnvironment, FromBlockAndSet) {
    // An entry without an equals sign is dropped, the split is at the first one (B==x gives "=x"),
    // the first of two duplicates wins, and an empty value is kept.
    const char* block[] = {"A=1", "NOEQUALS", "B==x", "A=2", "EMPTY=", nullptr};
    auto environment = TTShellEnvironment::fromBlock(block);
    EXPECT_EQ(environment.variables(), (Variables{{"A", "1"}, {"B", "=x"}, {"EMPTY", ""}}));
    // Setting an existing name replaces its value in place, while a new name goes to the end.
    environment.set("A", "3");
    environment.set("C", "4");
    environment.remove("EMPTY");
    EXPECT_EQ(environment.variables(), (Variables{{"A", "3"}, {"B", "=x"}, {"C", "4"}}));
}

TEST(TTShellEnvironment, BlockSkipsEntriesThatCannotBeMadeWithALogLine) {
    Strings log;
    // The sink writes to a local by reference, so the previous one must be put back before this
    // test returns.
    const auto previous = TTLogSetSink([&log](TTLogLevel, const std::string& line) { log.push_back(line); });
    // Two entries hold bytes that are not valid UTF-8, one in the name and one in the value. The
    // others fail through an equals sign in the name, an empty name, or a NUL, which the length of
    // 3 keeps in the string.
    const TTShellEnvironment environment(Variables{{"GOOD", "é"},
                                                   {"BAD\xff", "x"},
                                                   {"LATIN", "caf\xe9"},
                                                   {"A=B", "c"},
                                                   {"", "v"},
                                                   {"NUL", std::string("a\0b", 3)},
                                                   {"LAST", "1"}});
    const auto block = environment.block();
    TTLogSetSink(previous);
    // One bad entry does not stop the rest: LAST comes after all of them and still arrives.
    EXPECT_EQ(blockStrings(block), (Strings{"GOOD=é", "LAST=1"}));
    // Unprintable bytes are logged in visible form. 0xe9 less the high bit is 0x69, the letter i,
    // hence M-i; 0xff becomes M^? and NUL becomes ^@.
    EXPECT_EQ(log, (Strings{"Unable to get C string for environment variable: BADM^?",
                            "Unable to get value C string for environment variable: LATIN=cafM-i",
                            "Unable to create string to set environment variable: A=B=c",
                            "Unable to create string to set environment variable: =v",
                            "Unable to create string to set environment variable: NUL=a^@b"}));
}

TEST(TTShellEnvironment, StartEnvironmentRules) {
    const char* block[] = {"HOME=/root", "USER=u", "LOGNAME=u", "PATH=/bin", "SHELL=/bin/sh", "COMMAND_MODE=x",
                           "__CX_USER_TEXT_ENCODING=0", "DESKTOP_STARTUP_ID=id", "XDG_ACTIVATION_TOKEN=t",
                           "LINES=24", "COLUMNS=80", "COLORTERM=truecolor", "VTE_VERSION=7000", "WINDOWID=42",
                           "DISPLAY=:0", "LANG=sv_SE.UTF-8", nullptr};
    const auto process = TTShellEnvironment::fromBlock(block);
    // With false, the account variables such as HOME and PATH go, along with those describing the
    // parent's terminal, such as LINES and WINDOWID. With true, the account variables stay but the
    // terminal ones are still removed.
    EXPECT_EQ(TTInitialEnvironment(process, false).variables(), (Variables{{"DISPLAY", ":0"}, {"LANG", "sv_SE.UTF-8"}}));
    EXPECT_EQ(TTInitialEnvironment(process, true).variables(),
              (Variables{{"HOME", "/root"}, {"USER", "u"}, {"LOGNAME", "u"}, {"PATH", "/bin"}, {"SHELL", "/bin/sh"},
                         {"DISPLAY", ":0"}, {"LANG", "sv_SE.UTF-8"}}));

    const char* install[] = {"__OSINSTALL_ENVIRONMENT=1", "HOME=/var/root", nullptr};
    const TTStandInApplicationServices services(install, "/bin/zsh", "447");
    EXPECT_TRUE(services.isRunningInInstallEnvironment());
    // HOME survives here because the service found the install marker in its block and kept the
    // account variables.
    EXPECT_EQ(services.initialEnvironment().value("HOME"), "/var/root");
    EXPECT_EQ(services.defaultShell(), "/bin/zsh");
    EXPECT_FALSE(TTStandInApplicationServices(block).isRunningInInstallEnvironment());
}

TEST(TTShellEnvironment, AddsTheSessionVariablesInOrderReplacingInheritedOnes) {
    // TERM, TERM_SESSION_ID and PWD are inherited with outdated values. The expected list shows
    // them replaced where they stood, with the new names appended after them.
    const TTShellEnvironment start(Variables{{"TERM", "old"}, {"DISPLAY", ":0"}, {"TERM_SESSION_ID", "stale"},
                                             {"LANG", "sv_SE.UTF-8"}, {"PWD", "/elsewhere"}});
    auto inputs = profileInputs();
    inputs.setLanguageEnvironmentVariables = true;
    inputs.sessionClassID = "0D3F7C52-6C0E-4D7B-8E0A-3B64F1A2C9D1";
    // Percent escapes are decoded and the trailing slash is dropped, giving /tmp/My Work for both
    // PWD and the working directory.
    inputs.workingDirectoryURL = "file:///tmp/My%20Work/";
    const auto built = TTBuildShellEnvironment(start, inputs, fakeLookups({"xterm-256color"}));
    EXPECT_EQ(built.environment.variables(),
              (Variables{{"TERM", "xterm-256color"},
                         {"DISPLAY", ":0"},
                         {"TERM_SESSION_ID", inputs.sessionID},
                         {"LANG", "sv_SE.UTF-8"},
                         {"PWD", "/tmp/My Work"},
                         {"TERM_PROGRAM", "Velmora_Terminal"},
                         {"TERM_PROGRAM_VERSION", "447"},
                         {"TERM_SESSION_CLASS_ID", *inputs.sessionClassID}}));
    EXPECT_EQ(built.workingDirectory, "/tmp/My Work");
}

TEST(TTShellEnvironment, LanguageOnlyWhenTheProfileAsks) {
    const TTShellEnvironment start(Variables{{"LANG", "xx_YY.UTF-8"}});
    auto inputs = profileInputs();
    // The flag is off, so LANG passes through untouched although the fake locale check would
    // refuse it.
    EXPECT_EQ(TTBuildShellEnvironment(start, inputs, fakeLookups({})).environment.value("LANG"), "xx_YY.UTF-8");
    inputs.setLanguageEnvironmentVariables = true;
    const auto built = TTBuildShellEnvironment(start, inputs, fakeLookups({}));
    // With the flag on and LANG refused, the accepted character type is set instead.
    EXPECT_EQ(built.environment.value("LC_CTYPE"), "C.UTF-8");
    // The empty terminfo set means the requested type has no entry, so TERM falls back to
    // "unknown".
    EXPECT_EQ(built.environment.value("TERM"), "unknown");
    EXPECT_FALSE(built.environment.value("TERM_SESSION_CLASS_ID"));
}

TEST(TTShellEnvironment, WorkingDirectoryOnlyForANonEmptyFilePathWithBash) {
    struct Case {
        std::optional<std::string> url;
        bool bash;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"file:///srv/data", true, "/srv/data"},
        {"file:///srv/data", false, std::nullopt},
        {"http://host/srv", true, std::nullopt},
        {"file://host", true, std::nullopt},
        {"", true, std::nullopt},
        {std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto inputs = profileInputs();
        inputs.workingDirectoryURL = c.url;
        // Starting from an empty environment means that any PWD found below came from the URL.
        const auto built = TTBuildShellEnvironment(TTShellEnvironment(), inputs, fakeLookups({}, c.bash));
        EXPECT_EQ(built.workingDirectory, c.expected) << c.url.value_or("none");
        EXPECT_EQ(built.environment.value("PWD"), c.expected) << c.url.value_or("none");
    }
}
