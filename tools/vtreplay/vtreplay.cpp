// vtreplay: feeds a file of terminal output through the engine (byte-stream decoder, then the
// emulator, into a logical screen with the built-in profile) and prints the screen.
//
//   vtreplay [--rows R] [--columns C] [--chunk N] [--scrollback] [--keys EVENTS] FILE
//   vtreplay --bench [--repeat N] [--rows R] [--columns C] [--chunk N] FILE
//
// Output: with --scrollback every scrollback line, then "--"; then every row (trailing spaces
// removed, each tab run one tab); then "cursor ROW COLUMN" (0-based); then "replies " and the
// bytes sent back in lower-case hex. --bench instead decodes the file N times (default 5) and
// prints "MB/s X", the median of the runs. --keys then encodes the events listed in EVENTS and
// prints one line for each (format in VTReplayKeys.h).

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTEncodingConverter.h"
#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenEmulatorScreen.h"
#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/profiles/TTBuiltinProfile.h"
#include "tools/vtreplay/VTReplayKeys.h"

#include <iostream>

namespace {

struct Options {
    uint64_t rows = 24;
    uint64_t columns = 80;
    size_t chunk = 4096;
    bool scrollback = false;
    bool bench = false;
    int repeat = 5;
    std::string file;
    std::string keys;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: vtreplay [--rows R] [--columns C] [--chunk N] [--scrollback] [--keys EVENTS] FILE\n"
                 "       vtreplay --bench [--repeat N] [--rows R] [--columns C] [--chunk N] FILE\n");
    std::exit(2);
}

uint64_t number(const char* text, uint64_t low) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (!end || *end || value < low || value > 1000000000ULL) usage();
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
        } else if (a == "--keys") {
            o.keys = next();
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
    if (o.file.empty()) usage();
    return o;
}

struct Session {
    Session(const Options& o)
        : profile(TTBuiltinProfile::sharedBuiltinProfile()),
          screen(TTLogicalScreen::create(profile, o.columns, o.rows)),
          emulatorScreen(std::make_shared<TTLogicalScreenEmulatorScreen>(screen)),
          converter(profile),
          emulator(&controller, emulatorScreen, profile) {}

    void feed(const std::vector<uint8_t>& data, size_t chunk) {
        std::vector<uint8_t> piece;
        for (size_t at = 0; at < data.size(); at += chunk) {
            piece.assign(data.begin() + static_cast<long>(at),
                         data.begin() + static_cast<long>(std::min(data.size(), at + chunk)));
            std::vector<uint8_t> text = converter.decodeData(piece);
            emulator.decodeData(std::span<uint8_t>(text));
        }
    }

    std::string lineText(uint64_t line) {
        TTBufferPtr chars(TTBufferCreate(1));
        screen->getLineCollapsingTabs(line, chars.get());
        std::string text(reinterpret_cast<const char*>(chars->bytes), chars->count);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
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
    TTLogicalScreen& screen = *session.screen;
    const uint64_t scrollbackLines = screen.scrollbackLineCount();
    if (options.scrollback) {
        for (uint64_t line = 0; line < scrollbackLines; ++line) std::printf("%s\n", session.lineText(line).c_str());
        std::printf("--\n");
    }
    for (uint64_t row = 0; row < screen.rowCount(); ++row) {
        std::printf("%s\n", session.lineText(scrollbackLines + row).c_str());
    }
    std::printf("cursor %llu %llu\n", static_cast<unsigned long long>(screen.cursorLine()),
                static_cast<unsigned long long>(screen.cursorColumn()));
    std::printf("replies ");
    for (uint8_t byte : session.controller.replies()) std::printf("%02x", byte);
    std::printf("\n");
    if (!options.keys.empty()) {
        std::fflush(stdout);
        VTReplayEncodeEvents(events, session.emulator, session.controller, std::cout);
    }
    return 0;
}
