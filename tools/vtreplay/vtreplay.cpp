// vtreplay: feeds a file of terminal output through the engine (byte-stream decoder, then the
// emulator, into a logical screen with the built-in profile) and prints the screen.
//
//   vtreplay [--rows R] [--columns C] [--chunk N] [--encoding E] [--scrollback] [--keys EVENTS] FILE
//   vtreplay --bench [--repeat N] [--rows R] [--columns C] [--chunk N] [--encoding E] FILE
//   vtreplay [--rows R] [--columns C] [--scrollback] --command "CMD ARGS"
//
// Output: with --scrollback every scrollback line, then "--"; then every row (trailing spaces
// removed, each tab run one tab); then "cursor ROW COLUMN" (0-based); then "replies " and the
// bytes sent back in lower-case hex. --bench instead decodes the file N times (default 5) and
// prints "MB/s X", the median of the runs. --keys then encodes the events listed in EVENTS and
// prints one line for each (format in VTReplayKeys.h). --encoding decodes the file in the string
// encoding E (the number a profile's `CharacterEncoding` holds: 4 UTF-8, 8 Shift JIS, ...)
// instead of the built-in profile's. --command runs the command in a real session instead of
// reading a file and prints its screen the same way once it has ended (VTReplayCommand.h).

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTEncodingConverter.h"
#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenEmulatorScreen.h"
#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTStringEncodings.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/profiles/TTBuiltinProfile.h"
#include "tools/vtreplay/VTReplayCommand.h"
#include "tools/vtreplay/VTReplayKeys.h"
#include "tools/vtreplay/VTReplayPrint.h"

namespace {

struct Options {
    uint64_t rows = 24;
    uint64_t columns = 80;
    size_t chunk = 4096;
    bool scrollback = false;
    bool bench = false;
    int repeat = 5;
    std::optional<uint64_t> encoding;
    std::string file;
    std::string keys;
    std::string command;
};

[[noreturn]] void usage() {
    std::fprintf(
        stderr,
        "usage: vtreplay [--rows R] [--columns C] [--chunk N] [--encoding E] [--scrollback] [--keys EVENTS]\n"
        "                FILE\n"
        "       vtreplay --bench [--repeat N] [--rows R] [--columns C] [--chunk N] [--encoding E] FILE\n"
        "       vtreplay [--rows R] [--columns C] [--scrollback] --command \"CMD ARGS\"\n");
    std::exit(2);
}

// A decimal number, or with base 0 also "0x..." (encoding numbers are often written in hex).
uint64_t number(const char* text, uint64_t low, uint64_t high = 1000000000ULL, int base = 10) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, base);
    if (!end || *end || *text == '-' || value < low || value > high) usage();
    return value;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--rows") {
            o.rows = number(next(), 1);
        } else if (a == "--columns") {
            o.columns = number(next(), 1);
        } else if (a == "--chunk") {
            o.chunk = number(next(), 1);
        } else if (a == "--encoding") {
            o.encoding = number(next(), 0, UINT32_MAX, 0);
            if (!TTStringEncodingEntryFor(*o.encoding)) {
                std::fprintf(stderr, "vtreplay: no converter for encoding %llu\n",
                             static_cast<unsigned long long>(*o.encoding));
                std::exit(2);
            }
        } else if (a == "--keys") {
            o.keys = next();
        } else if (a == "--command") {
            o.command = next();
            if (o.command.empty()) usage();
        } else if (a == "--scrollback") {
            o.scrollback = true;
        } else if (a == "--bench") {
            o.bench = true;
        } else if (a == "--repeat") {
            o.repeat = static_cast<int>(number(next(), 1));
        } else if (!a.empty() && a[0] == '-') {
            usage();
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            usage();
        }
    }
    if (!o.command.empty()) {
        if (!o.file.empty() || o.bench || !o.keys.empty() || o.encoding) usage();
    } else if (o.file.empty()) {
        usage();
    }
    return o;
}

struct Session {
    Session(const Options& o)
        : profile(TTBuiltinProfile::sharedBuiltinProfile()),
          screen(TTLogicalScreen::create(profile, o.columns, o.rows)),
          emulatorScreen(std::make_shared<TTLogicalScreenEmulatorScreen>(screen)),
          converter(profile),
          emulator(&controller, emulatorScreen, profile) {
        if (o.encoding) {
            converter.setProfile(nullptr);
            converter.setStringEncoding(static_cast<uint32_t>(*o.encoding));
        }
    }

    void feed(const std::vector<uint8_t>& data, size_t chunk) {
        std::vector<uint8_t> piece;
        for (size_t at = 0; at < data.size(); at += chunk) {
            piece.assign(data.begin() + static_cast<long>(at),
                         data.begin() + static_cast<long>(std::min(data.size(), at + chunk)));
            std::vector<uint8_t> text = converter.decodeData(piece);
            emulator.decodeData(std::span<uint8_t>(text));
        }
    }

    std::shared_ptr<TTObject> profile;
    std::shared_ptr<TTLogicalScreen> screen;
    std::shared_ptr<TTLogicalScreenEmulatorScreen> emulatorScreen;
    TTEncodingConverter converter;
    TTStandInTabController controller;
    TTVT100Emulator emulator;
};

bool readEvents(const std::string& path, std::vector<VTReplayEvent>& events) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "vtreplay: cannot read %s\n", path.c_str());
        return false;
    }
    std::string error;
    auto parsed = VTReplayParseEvents(in, error);
    if (!parsed) {
        std::fprintf(stderr, "vtreplay: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    events = std::move(*parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    QCoreApplication application(argc, argv);
    if (!options.command.empty())
        return VTReplayRunCommand(options.command, options.rows, options.columns, options.scrollback);

    std::ifstream in(options.file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vtreplay: cannot read %s\n", options.file.c_str());
        return 1;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    if (options.bench) {
        std::vector<double> rates;
        for (int run = 0; run < options.repeat; ++run) {
            Session session(options);
            const auto start = std::chrono::steady_clock::now();
            session.feed(data, options.chunk);
            const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
            rates.push_back(static_cast<double>(data.size()) / 1e6 / std::max(seconds.count(), 1e-9));
        }
        std::sort(rates.begin(), rates.end());
        std::printf("MB/s %.1f\n", rates[rates.size() / 2]);
        return 0;
    }

    std::vector<VTReplayEvent> events;
    if (!options.keys.empty() && !readEvents(options.keys, events)) return 1;

    Session session(options);
    session.feed(data, options.chunk);
    VTReplayPrintScreen(*session.screen, options.scrollback, session.controller.replies());
    if (!options.keys.empty()) {
        std::fflush(stdout);
        VTReplayEncodeEvents(events, session.emulator, session.controller, std::cout);
    }
    return 0;
}
