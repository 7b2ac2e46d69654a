/*
 * Checks the texts a process record derives from its arguments, kernel name, terminal device and
 * user id. The same arguments lead to three different results: a shortened list, a display line
 * that is cut in the middle and shows control characters visibly, and a command quoted for a
 * shell. Where there are no arguments, the name takes their place in the last two. Records are
 * filled through setters, so apart from the terminal and user lookups no real process or system
 * state is involved.
 */
#include "Vizadera/engine/TTProcessInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using Args = std::vector<std::string>;

TEST(TTProcessInfo, AbbreviatedArguments) {
    const Args& interpreters = TTProcessInfo::interpreterCommandNames();
    struct Case {
        Args argv, expected;
    };
    // An interpreter gives way to its script when the script is given with a path, and its own
    // name is compared without regard to case or directory. The home directory matches at a path
    // boundary: "/home/me" becomes "~" although it is passed with a trailing slash, while
    // "/home/meat" stays.
    const Case cases[] = {
        {{"/usr/bin/python3", "./tool.py", "-v"}, {"tool.py", "-v"}},
        {{"/opt/Python", "../x/run.py"}, {"run.py"}},
        {{"ruby", "/home/me/bin/r.rb", "/home/me/in"}, {"r.rb", "~/in"}},
        {{"perl", "script.pl"}, {"perl", "script.pl"}},
        {{"bash"}, {"bash"}},
        {{"/usr/bin/vim", "/home/me/notes.txt", "/home/meat", "/etc/hosts", "/home/me", "~x"},
         {"vim", "~/notes.txt", "/home/meat", "/etc/hosts", "~", "~x"}},
        {{"node", "./app.js"}, {"node", "./app.js"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TTProcessInfo::abbreviatedArguments(c.argv, interpreters, "/home/me/"), c.expected)
            << (c.argv.empty() ? "" : c.argv[0]);
    }
}

TEST(TTProcessInfo, CommandTexts) {
    TTProcessInfo long_;
    long_.setArgv({"echo", std::string(499, 'h') + std::string(1000, 'm') + std::string(996, 't')});  // 2500 joined
    std::string shown = long_.displayCommand();
    // The first 500 characters are "echo " and 495 of the 499 h's, the last 500 come from the 996
    // t's, and the ellipsis stands for the rest.
    EXPECT_EQ(shown, "echo " + std::string(495, 'h') + "\u2026" + std::string(500, 't'));
    EXPECT_EQ(long_.displayCommand(), shown);

    TTProcessInfo multibyte;
    std::string wide;
    // 1001 characters are one more than the two halves of 500 hold, so a single one gives way to
    // the three-byte ellipsis.
    for (int i = 0; i < 1001; ++i) wide += "\u00e9";
    multibyte.setArgv({wide});
    std::string cut = multibyte.displayCommand();
    EXPECT_EQ(cut.size(), 500 * 2 + 3 + 500 * 2) << "cut at characters, never inside one";

    TTProcessInfo control;
    control.setArgv({"printf", "a\tb\x01"});
    EXPECT_EQ(control.displayCommand(), "printf a\\011b^A");

    TTProcessInfo quoted;
    quoted.setArgv({"-bash", "it's", "a b", "-"});
    // The login dash is taken off the program name, but an argument that is just "-" stays, and so
    // does a program name with nothing after its dash.
    EXPECT_EQ(quoted.command(), "bash it\\'s 'a b' -");
    TTProcessInfo dash;
    dash.setArgv({"-"});
    EXPECT_EQ(dash.command(), "-");

    TTProcessInfo bare;
    bare.setName("kworker");
    EXPECT_TRUE(bare.abbrevArgv().empty());
    EXPECT_EQ(bare.displayCommand(), "kworker");
    EXPECT_EQ(bare.command(), "kworker");
}

TEST(TTProcessInfo, CommandQuotesTheProgramNameAsWell) {
    // Any program can choose its argument 0 and its kernel name: the copied command must still
    // run that program, and nothing more.
    struct Case {
        Args argv;
        std::string name, expected;
    };
    const Case cases[] = {
        {{"/opt/tools/my tool", "a b"}, "", "'my tool' 'a b'"},
        {{"x;touch pwned", "-v"}, "", "'x;touch pwned' -v"},
        {{"-bash"}, "", "bash"},
        {{}, "x$(id)", "'x$(id)'"},
    };
    for (const Case& c : cases) {
        TTProcessInfo process;
        process.setArgv(c.argv);
        process.setName(c.name);
        EXPECT_EQ(process.command(), c.expected) << (c.argv.empty() ? c.name : c.argv[0]);
    }
}

TEST(TTProcessInfo, TerminalUserAndIdentity) {
    TTProcessInfo p;
    EXPECT_EQ(p.tty(), "??");
    p.setHasCTTY(true);
    EXPECT_EQ(p.tty(), "--");
    // Major number 136 belongs to the pseudo-terminals on Linux, and the minor number is the one
    // in pts/3.
    p.setTdev(static_cast<int32_t>(makedev(136, 3)));
    EXPECT_EQ(p.tty(), "pts/3");
    EXPECT_EQ(p.tt(), "pts/3");
    // Device 4:1 is the first virtual console, which a container may lack, hence the check.
    if (std::filesystem::exists("/sys/dev/char/4:1")) {
        p.setTdev(static_cast<int32_t>(makedev(4, 1)));
        EXPECT_EQ(p.tty(), "tty1");
        EXPECT_EQ(p.tt(), "1");
    }

    p.setEuid(4000000);
    EXPECT_EQ(p.user(), "4000000");
    if (struct passwd* me = getpwuid(getuid())) {
        p.setEuid(getuid());
        EXPECT_EQ(p.user(), me->pw_name);
    }

    p.setPid(42);
    p.setName("vim");
    TTProcessInfo same;
    same.setPid(42);
    // Equality goes by the process id: the other record has no name and is still equal.
    EXPECT_TRUE(p.isEqual(same));
    same.setPid(43);
    EXPECT_FALSE(p.isEqual(same));
    EXPECT_NE(p.description().find(" vim (42)"), std::string::npos) << p.description();

    p.setArgv({"/usr/bin/vim", "x"});
    EXPECT_EQ(p.valueForKey("name"), TTValue("vim"));
    EXPECT_EQ(p.valueForKey("abbrevArgv"), TTValue(TTValue::Array{"vim", "x"}));
    EXPECT_EQ(p.valueForKey("pid"), TTValue(42));
}
