// Decode throughput of the emulator against a reference terminal library, on the standard
// corpora (bench/decoder/generate-corpora; made in the build folder when missing). Each corpus
// goes in 4096-byte chunks into a 200x50 screen with unlimited scrollback, ours and the
// library's (whose scrollback callback keeps every line). One line per corpus:
//   NAME ours=X MB/s libvterm=Y MB/s ratio=Z
//
//   bench_decoder [--repeat N] [--only NAME] [--ours] [--null-screen] [--converter] [CORPUS-FOLDER]
// --ours skips the library (for profiling); --null-screen decodes into a screen that keeps
// nothing, which measures the decoder apart from the screen.
// --converter also runs the byte-stream decoder in front of ours, as a session does. A corpus in
// another encoding than UTF-8 (sjis) always goes through it, and the library is given the same
// text as UTF-8, converted before the clock starts.

#include <vterm.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Vizadera/engine/TTEncodingConverter.h"
#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenEmulatorScreen.h"
#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTStringEncodings.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/profiles/TTBuiltinProfile.h"

namespace {

constexpr int kRows = 50;
constexpr int kColumns = 200;
// Both decoders are fed in pieces of this size, so a multi-byte character or an escape sequence
// can be split between two calls and each decoder has to carry its state over.
constexpr size_t kChunk = 4096;
struct Corpus {
    const char* name;
    uint64_t encoding;  // string encoding of the file
};
// The names are also the file names, without ".vt", and the values --only is compared with.
const Corpus kCorpora[] = {{"ascii", TTStringEncodingUTF8},  {"sgr", TTStringEncodingUTF8},
                           {"cjk", TTStringEncodingUTF8},    {"cursor", TTStringEncodingUTF8},
                           {"scroll", TTStringEncodingUTF8}, {"sjis", TTStringEncodingShiftJIS}};

// A file that cannot be opened gives an empty vector rather than an error; main treats the two
// alike and stops. Binary mode and the stream buffer iterators keep each byte as it is, white
// space and control bytes included.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A screen that keeps nothing: the cursor moves as over a screen of ASCII, rows never change.
// With it the benchmark measures the decoder's own work apart from the screen's.
class NullScreen final : public TTObject, public TTEmulatorScreen {
public:
    TTObject* observableScreen() override { return this; }
    uint64_t rowCount() const override { return kRows; }
    uint64_t columnCount() const override { return kColumns; }
    uint64_t lineCount() const override { return kRows; }
    void setColumnCount(uint64_t) override {}
    void setRowCountColumnCount(uint64_t, uint64_t) override {}
    int logicalWidthForCharacter(char32_t) const override { return 1; }
    TTDisplayPosition cursorPosition() const override { return cursor_; }
    // Lines count from 0, so the last one is 49. Clamping keeps the cursor inside the screen
    // however far a sequence in the corpus tries to move it.
    void setCursorLine(uint64_t line) override { cursor_.line = std::min<uint64_t>(line, kRows - 1); }
    void setCursorColumn(uint64_t column) override {
        cursor_.column = std::min<uint64_t>(column, kColumns - 1);
    }
    void setCursorPosition(TTDisplayPosition p) override {
        setCursorColumn(p.column);
        setCursorLine(p.line);
    }
    bool isCursorRowWrapped() const override { return false; }
    void setCursorRowWrapped(bool) override {}
    void setCursorRowWrappedToNextRow(bool) override {}
    uint64_t logicalWidthForRow(uint64_t) const override { return 0; }
    uint64_t cursorLineSize() const override { return 0; }
    void setSizeForLine(uint64_t, uint64_t) override {}
    // Takes each byte as one column and never wraps: 150 bytes written from column 100 end at 200.
    // That is one past the last column, a position the returned value may hold although
    // setCursorColumn stops at 199.
    TTDisplayPosition overwriteUTF8Characters(const uint8_t*, uint64_t length, const TTVT100Attributes&,
                                              TTDisplayPosition p) override {
        return {p.line, std::min<uint64_t>(kColumns, p.column + length)};
    }
    TTDisplayPosition insertUTF8Characters(const uint8_t* b, uint64_t length, const TTVT100Attributes& a,
                                           TTDisplayPosition p) override {
        return overwriteUTF8Characters(b, length, a, p);
    }
    // With one byte to a column, the fitting prefix is the smaller of the two lengths: 300 bytes
    // offered to 200 columns give 200, both as length and as width. The width is optional and is
    // written only when the caller passes a pointer.
    uint64_t fittingTextLength(const uint8_t*, uint64_t length, uint64_t columns,
                               uint64_t* width) const override {
        const uint64_t fit = std::min(length, columns);
        if (width) *width = fit;
        return fit;
    }
    void eraseUTF8Characters(uint64_t, const TTVT100Attributes&, TTDisplayPosition) override {}
    void deleteUTF8Characters(uint64_t, TTDisplayPosition, uint64_t) override {}
    void deleteUTF8CharactersInLineRange(TTRange, uint64_t) override {}
    void shiftLineRange(TTRange, uint64_t, uint64_t, uint64_t) override {}
    void clearScrollbackStorage() override {}
    bool autoWrap() const override { return true; }
    void setAutoWrap(bool) override {}
    void setScrollRange(TTRange) override {}
    bool isInverted() const override { return false; }
    void setInverted(bool) override {}
    bool isCursorVisible() const override { return true; }
    void setCursorVisible(bool) override {}
    void setCursorStyle(uint64_t) override {}
    void setBracketedPasteMode(bool) override {}
    bool isAlternateScreenActive() const override { return false; }
    void activateAlternateScreen(bool, bool) override {}
    void setTabTitle(const std::optional<std::string>&) override {}
    void setWindowTitle(const std::optional<std::string>&) override {}
    void setRepresentedURLString(const std::optional<std::string>&) override {}
    void setWorkingDirectoryURLString(const std::optional<std::string>&) override {}

private:
    TTDisplayPosition cursor_;
};

// Gives megabytes (10^6 bytes) of corpus per second for one pass. Screen, emulator and converter
// are made anew in each call, so no run inherits scrollback or decoder state from the one before,
// and all of that setup happens before the clock starts.
double ours(const std::vector<uint8_t>& data, bool withConverter, bool nullScreen, uint64_t encoding) {
    auto profile = TTBuiltinProfile::sharedBuiltinProfile();
    std::shared_ptr<TTLogicalScreen> screen;
    std::shared_ptr<TTEmulatorScreen> emulatorScreen;
    // The emulator sees only the TTEmulatorScreen interface, so the same decode loop serves both
    // screens and the difference between two runs is the cost of the screen.
    if (nullScreen) {
        emulatorScreen = std::make_shared<NullScreen>();
    } else {
        screen = TTLogicalScreen::create(profile, kColumns, kRows);
        emulatorScreen = std::make_shared<TTLogicalScreenEmulatorScreen>(screen);
    }
    TTStandInTabController controller;
    TTVT100Emulator emulator(&controller, emulatorScreen, profile);
    TTEncodingConverter converter(profile);
    // The emulator is fed UTF-8, so a corpus in another encoding goes through the converter even
    // without --converter. Its encoding is then set from the corpus table, with the profile taken
    // away first.
    if (encoding != TTStringEncodingUTF8) {
        withConverter = true;
        converter.setProfile(nullptr);
        converter.setStringEncoding(static_cast<uint32_t>(encoding));
    }
    // The emulator never writes into a chunk, so it reads the corpus in place, as the library does.
    std::vector<uint8_t> chunk(kChunk);
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < data.size(); at += kChunk) {
        // The last chunk may be short: 10,000 bytes go in as 4096, 4096 and 1808.
        const size_t n = std::min(kChunk, data.size() - at);
        if (withConverter) {
            // The corpus is const and must stay unchanged for the next run, so the converter gets
            // a copy of the piece. assign reuses the room reserved before the clock started, which
            // leaves only the copying itself in the measured time.
            chunk.assign(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
            std::vector<uint8_t> text = converter.decodeData(chunk);
            emulator.decodeData(std::span<uint8_t>(text));
        } else {
            emulator.decodeData(std::span<const uint8_t>(data.data() + at, n));
        }
    }
    // The clock stops before the screen and the emulator are destroyed, so releasing a long
    // scrollback is not measured.
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return static_cast<double>(data.size()) / 1e6 / seconds.count();
}

// The library's lines as their code points up to the last used cell, about as compact as our
// own scrollback keeps them.
struct KeptLines {
    std::vector<std::u32string> lines;
};

// Called by the library for each line that leaves the top of its screen; user is the KeptLines
// given along with the callbacks. The line has to be copied here, because the cells belong to the
// library and are valid only during the call.
int pushLine(int columns, const VTermScreenCell* cells, void* user) {
    // Trailing empty cells are cut off, so a line with 12 used cells out of 200 keeps 12 and an
    // empty line keeps none.
    int used = columns;
    while (used > 0 && cells[used - 1].chars[0] == 0) --used;
    std::u32string line;
    line.reserve(static_cast<size_t>(used));
    for (int c = 0; c < used; ++c) {
        // A cell holds a base character and its combining marks, ended by a zero unless all the
        // places are taken; the count is tested first so that the loop never reads past the array.
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cells[c].chars[k]; ++k)
            line.push_back(cells[c].chars[k]);
        // An empty cell between used ones becomes a space, which keeps the text after it in its
        // column.
        if (cells[c].chars[0] == 0) line.push_back(U' ');
    }
    static_cast<KeptLines*>(user)->lines.push_back(std::move(line));
    // Nonzero tells the library that the line was taken.
    return 1;
}

// The counterpart of ours: the same chunks, screen size and unit, with a new terminal for each
// run. The text must already be UTF-8.
double reference(const std::vector<uint8_t>& data) {
    VTerm* vt = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    // The library keeps the pointers to callbacks and kept rather than copies, so both must live
    // until vterm_free. Callbacks left at null are not called.
    VTermScreenCallbacks callbacks{};
    callbacks.sb_pushline = pushLine;
    KeptLines kept;
    vterm_screen_set_callbacks(screen, &callbacks, &kept);
    // The screen layer has to be reset once before its first input; the 1 asks for a hard reset.
    vterm_screen_reset(screen, 1);
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < data.size(); at += kChunk) {
        vterm_input_write(vt, reinterpret_cast<const char*>(data.data() + at),
                          std::min(kChunk, data.size() - at));
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    vterm_free(vt);
    return static_cast<double>(data.size()) / 1e6 / seconds.count();
}

// Takes the values by copy, so sorting leaves the caller's vector alone. An even count gives the
// upper of the two middle values: of four runs, the third smallest. The vector must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    bool withConverter = false;
    std::string only;
    bool withReference = true;
    bool nullScreen = false;
    std::filesystem::path folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc) {
            // atoi gives 0 for text that is no number, and the lower bound turns that into one
            // run. Without it median would index into an empty vector.
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--null-screen") {
            nullScreen = true;
        } else if (a == "--ours") {
            withReference = false;
        } else if (a == "--converter") {
            withConverter = true;
        } else {
            folder = a;
        }
    }
    QCoreApplication application(argc, argv);
    if (folder.empty()) {
        // Corpora are generated only for this default folder beside the program; a folder named on
        // the command line must already hold them.
        folder = std::filesystem::path(argv[0]).parent_path() / "decoder-corpora";
        // One file stands for the whole set: when it exists, the generator is not started, even if
        // another corpus is missing.
        if (!std::filesystem::exists(folder / "sjis.vt")) {
            // The quotes keep a path with spaces together as a single argument of the shell.
            const std::string command = std::string("'") + HALVEX_SOURCE_DIR +
                                        "/bench/decoder/generate-corpora' '" + folder.string() + "'";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "bench_decoder: could not generate the corpora\n");
                return 1;
            }
        }
    }
    for (const Corpus& corpus : kCorpora) {
        const char* name = corpus.name;
        if (!only.empty() && only != name) continue;
        const std::vector<uint8_t> data = readFile(folder / (std::string(name) + ".vt"));
        // Covers a missing file as well as an empty one, either of which would leave nothing to
        // measure.
        if (data.empty()) {
            std::fprintf(stderr, "bench_decoder: no corpus %s in %s\n", name, folder.c_str());
            return 1;
        }
        std::vector<uint8_t> utf8;
        if (withReference && corpus.encoding != TTStringEncodingUTF8) {
            TTEncodingConverter converter(corpus.encoding);
            // decodeData takes a vector it may change, while data is still needed in its own
            // encoding for our runs.
            std::vector<uint8_t> whole = data;
            utf8 = converter.decodeData(whole);
        }
        std::vector<double> a, b;
        // Runs of the two decoders alternate, so a slow change in the machine's speed falls on
        // both instead of on one.
        for (int run = 0; run < repeat; ++run) {
            a.push_back(ours(data, withConverter, nullScreen, corpus.encoding));
            // utf8 stays empty for corpora that are UTF-8 already, and those go to the library
            // directly, without a copy.
            if (withReference) b.push_back(reference(utf8.empty() ? data : utf8));
        }
        const double x = median(a);
        const double y = withReference ? median(b) : 0;
        std::printf("%s ours=%.0f MB/s libvterm=%.0f MB/s ratio=%.2f\n", name, x, y, x / y);
        // Shows each result as soon as its corpus is done, even when the output goes to a pipe or
        // a file.
        std::fflush(stdout);
    }
    return 0;
}
