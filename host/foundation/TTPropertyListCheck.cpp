/*
 * Examines raw property list bytes ahead of the parser and describes what makes them unacceptable:
 * excessive nesting and, in binary files, objects that contain themselves, dictionary keys with a
 * NUL and too many elements once shared objects are expanded. For binary files, Graph decodes the
 * trailer, offsets and containers with bounds checks, and binaryProblem walks from the top object
 * with its own stack. For XML, a scan counts open array and dict tags. An empty answer means that
 * no such problem was found, not that the file is well formed; other damage is left for the
 * library to refuse.
 */
#include "host/foundation/TTPropertyListCheck.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The binary form: "bplist00", objects, a table of object offsets, and a 32-byte trailer with
// the offset and reference sizes, the object count, the top object and the table's offset.
class Graph {
public:
    Graph(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

    // False when the trailer is unusable; the library then refuses the file itself.
    bool readTrailer() {
        // Header and trailer need 40 bytes; with fewer than 32 the trailer pointer would fall
        // before the buffer.
        if (length_ < 8 + 32) return false;
        const uint8_t* trailer = bytes_ + length_ - 32;
        offsetSize_ = trailer[6];
        referenceSize_ = trailer[7];
        objectCount_ = bigEndian(trailer + 8, 8);
        topObject_ = bigEndian(trailer + 16, 8);
        tableOffset_ = bigEndian(trailer + 24, 8);
        if (offsetSize_ == 0 || offsetSize_ > 8 || referenceSize_ == 0 || referenceSize_ > 8) return false;
        // Dividing avoids the overflow that multiplying a huge count could cause. With 100 bytes,
        // a table at 60 and 2-byte offsets, at most 20 objects fit. offsetOf relies on this test.
        if (tableOffset_ > length_ || objectCount_ > (length_ - tableOffset_) / offsetSize_) return false;
        // This also refuses a file with no objects, as no index is below 0.
        return topObject_ < objectCount_;
    }

    uint64_t objectCount() const { return objectCount_; }
    uint64_t topObject() const { return topObject_; }

    // The references an array, set or dictionary holds (a dictionary's keys first); none for
    // other objects and for containers whose contents do not fit in the file.
    struct Contents {
        // The byte position of the first reference. For a dictionary of 3 entries, references is 6
        // and keys is 3.
        uint64_t start = 0;
        uint64_t references = 0;
        uint64_t keys = 0;
    };
    // The object must be below objectCount(), because offsetOf does not check it.
    std::optional<Contents> contentsOf(uint64_t object) const {
        uint64_t at = offsetOf(object);
        if (at >= length_) return std::nullopt;
        int kind = bytes_[at] >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) return std::nullopt;
        uint64_t count = 0, start = 0;
        if (!countAt(at, count, start)) return std::nullopt;
        uint64_t perElement = kind == 0xD ? 2 : 1;
        // Divides step by step so that nothing overflows: with 40 bytes left and 2-byte
        // references, a dictionary can hold 10 entries. Passing this test is what keeps later
        // calls of reference() inside the buffer.
        if (count > (length_ - start) / referenceSize_ / perElement) return std::nullopt;
        return Contents{start, count * perElement, kind == 0xD ? count : 0};
    }

    uint64_t reference(uint64_t at) const { return bigEndian(bytes_ + at, referenceSize_); }
    uint64_t referenceSize() const { return referenceSize_; }

    // Keys are checked here because the library hands them out as C strings, where a NUL can no
    // longer be told from the end.
    bool stringHasNUL(uint64_t object) const {
        uint64_t at = offsetOf(object);
        if (at >= length_) return false;
        int kind = bytes_[at] >> 4;
        if (kind != 0x5 && kind != 0x6) return false;
        uint64_t count = 0, start = 0;
        if (!countAt(at, count, start)) return false;
        uint64_t unit = kind == 0x5 ? 1 : 2;
        if (count > (length_ - start) / unit) return false;
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* p = bytes_ + start + i * unit;
            // In a two-byte unit both bytes must be zero: 00 41 is the letter A.
            if (p[0] == 0 && (unit == 1 || p[1] == 0)) return true;
        }
        return false;
    }

private:
    static uint64_t bigEndian(const uint8_t* p, size_t size) {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) value = (value << 8) | p[i];
        return value;
    }

    uint64_t offsetOf(uint64_t object) const { return bigEndian(bytes_ + tableOffset_ + object * offsetSize_, offsetSize_); }

    // The element count of the object at `at` and where its contents start.
    bool countAt(uint64_t at, uint64_t& count, uint64_t& start) const {
        // The low four bits hold counts up to 14; 15 says that an integer object with the count
        // follows. The bytes AF 10 14 give a one-byte count of 20, with the contents starting
        // three bytes after `at`.
        count = bytes_[at] & 0xF;
        start = at + 1;
        if (count != 0xF) return true;
        if (start >= length_ || (bytes_[start] >> 4) != 0x1) return false;
        size_t size = size_t(1) << (bytes_[start] & 0xF);
        // start is below length_ here, so the subtraction cannot wrap. On success start is at most
        // length_, which the callers need for their own subtractions.
        if (size > 8 || size > length_ - start - 1) return false;
        count = bigEndian(bytes_ + start + 1, size);
        start += 1 + size;
        return true;
    }

    const uint8_t* bytes_;
    size_t length_;
    uint64_t offsetSize_ = 0, referenceSize_ = 0;
    uint64_t objectCount_ = 0, topObject_ = 0, tableOffset_ = 0;
};

// Open means that the object is on the stack, so meeting it again is a cycle. Done means that its
// entry in elements is final.
enum class State : uint8_t { Unseen, Open, Done };

struct Frame {
    uint64_t object;
    Graph::Contents contents;
    // The index of the next reference to follow; the frame is finished when it reaches
    // contents.references.
    uint64_t next = 0;
    uint64_t elements = 1;  // this object and everything it expands to
};

}  // namespace

std::optional<std::string> TTPropertyListCheck::binaryProblem(const uint8_t* bytes, size_t length,
                                                              size_t maximumDepth, uint64_t maximumElements) {
    Graph graph(bytes, length);
    if (!graph.readTrailer()) return std::nullopt;

    // Depth-first from the top object without recursion, remembering each object's expanded
    // size, so that shared objects are counted as often as the library would copy them.
    std::vector<State> state(graph.objectCount(), State::Unseen);
    std::vector<uint64_t> elements(graph.objectCount(), 1);
    std::vector<bool> keyChecked(graph.objectCount(), false);
    std::vector<Frame> stack;
    // Starts on an object: a leaf is Done at once, while a container goes on the stack. The
    // stack's size is the nesting depth, so the limit is tested before the push.
    auto open = [&](uint64_t object) -> std::optional<std::string> {
        std::optional<Graph::Contents> contents = graph.contentsOf(object);
        if (!contents) {
            state[object] = State::Done;
            return std::nullopt;
        }
        if (stack.size() >= maximumDepth) return std::string("nested too deeply");
        state[object] = State::Open;
        stack.push_back(Frame{object, *contents});
        return std::nullopt;
    };
    auto add = [maximumElements](uint64_t& total, uint64_t more) {
        // Stops at one above the maximum instead of overflowing. With a maximum of 10 and a total
        // of 8, adding 2 gives 10 and passes; adding 3 gives 11 and fails.
        total = more > maximumElements - std::min(total, maximumElements) ? maximumElements + 1 : total + more;
        return total <= maximumElements;
    };

    if (auto refused = open(graph.topObject())) return refused;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.contents.references) {
            // A copy, because pop_back ends the life of what frame refers to.
            Frame done = frame;
            stack.pop_back();
            state[done.object] = State::Done;
            elements[done.object] = done.elements;
            // A finished container adds its expanded size to its parent, which is now on top of
            // the stack.
            if (!stack.empty() && !add(stack.back().elements, done.elements)) return std::string("too many elements");
            continue;
        }
        bool isKey = frame.next < frame.contents.keys;
        uint64_t child = graph.reference(frame.contents.start + frame.next * graph.referenceSize());
        // Advanced before open(), whose push may move the stack's storage and leave frame
        // dangling.
        ++frame.next;
        if (child >= graph.objectCount()) continue;  // the library refuses it
        // A key shared by many dictionaries is scanned once, which keeps repeated references to a
        // long string cheap.
        if (isKey && !keyChecked[child]) {
            keyChecked[child] = true;
            if (graph.stringHasNUL(child)) return std::string("a dictionary key with a NUL character");
        }
        switch (state[child]) {
            case State::Open: return std::string("an object that contains itself");
            case State::Done:
                // A shared object adds its remembered size without another walk. If an array
                // refers twice to an array of 3 strings, the inner one counts 4 and the outer 1 +
                // 4 + 4 = 9.
                if (!add(frame.elements, elements[child])) return std::string("too many elements");
                break;
            case State::Unseen:
                if (auto refused = open(child)) return refused;
                // A leaf is counted here, as it never gets a frame; a container is counted when
                // its frame finishes.
                if (state[child] == State::Done && !add(stack.back().elements, 1)) {
                    return std::string("too many elements");
                }
                break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> TTPropertyListCheck::xmlProblem(const char* text, size_t length, size_t maximumDepth) {
    std::string_view xml(text, length);
    size_t depth = 0;
    for (size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        bool closing = at + 1 < xml.size() && xml[at + 1] == '/';
        std::string_view rest = xml.substr(at + (closing ? 2 : 1));
        // Array and dict are the tags that nest; others, such as string or plist, leave the depth
        // alone.
        size_t nameLength = rest.starts_with("array") ? 5 : rest.starts_with("dict") ? 4 : 0;
        if (nameLength == 0 || nameLength >= rest.size()) continue;
        char after = rest[nameLength];
        // The name must end here, so a longer one such as <arrayed> does not count.
        if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\r' && after != '\n') continue;
        if (closing) {
            // A stray closing tag at depth 0 is ignored; an unsigned depth would otherwise wrap to
            // a huge value.
            if (depth > 0) --depth;
            continue;
        }
        size_t end = rest.find('>');
        // An empty element opens nothing: <array><dict/></array> goes to depth 1, stays there and
        // returns to 0.
        if (end != std::string_view::npos && end > 0 && rest[end - 1] == '/') continue;  // <array/>
        if (++depth > maximumDepth) return std::string("nested too deeply");
    }
    return std::nullopt;
}
