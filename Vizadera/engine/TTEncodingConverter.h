#pragma once
// The byte-stream decoder of a session: it makes each chunk of the child's output whole and valid in
// the session's encoding (holding an incomplete character back for the next chunk, replacing
// invalid bytes) and converts it to the UTF-8 that the emulator decodes.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Vizadera/engine/TTOutputDecoder.h"
#include "host/foundation/TTObject.h"

struct UConverter;

class TTEncodingConverter final : public TTOutputDecoder, public TTKeyValueObserver {
public:
    // Follows the profile's `CharacterEncoding` (the profile is any object with that key, so
    // that the engine needs no more of the profiles than keyed access).
    explicit TTEncodingConverter(std::shared_ptr<TTObject> profile);
    // A fixed encoding, for tools that have no profile.
    explicit TTEncodingConverter(uint64_t stringEncoding);
    ~TTEncodingConverter() override;
    TTEncodingConverter(const TTEncodingConverter&) = delete;
    TTEncodingConverter& operator=(const TTEncodingConverter&) = delete;

    // Prepends the bytes held back from the previous chunk and validates in `encoding`, holding
    // back an incomplete tail. The result is still in that encoding.
    std::vector<uint8_t> alignData(std::span<const uint8_t> data, uint64_t encoding);

    // The chunk as complete, well-formed UTF-8; the chunk is not modified.
    std::vector<uint8_t> decodeData(std::span<uint8_t> data) override;

    void softReset() override {}
    void hardReset() override;

    const std::shared_ptr<TTObject>& profile() const { return _profile; }
    // Retains the profile and observes its `CharacterEncoding`, taking its value at once; none
    // stops the observation.
    void setProfile(std::shared_ptr<TTObject> profile);
    void observeValueForKeyPath(const std::string& keyPath, TTObject* object, const TTKeyValueChange& change,
                                void* context) override;

    uint64_t stringEncoding() const { return _stringEncoding; }
    // A change of the encoding. The held-back bytes and the ISO-2022-JP state stay: they belong
    // to the stream, not to the encoding.
    void setStringEncoding(uint32_t stringEncoding) { _stringEncoding = stringEncoding; }

    const std::vector<uint8_t>& inputBuffer() const { return _inputBuffer; }
    int32_t iso2022jpCSState() const { return _iso2022jpCSState; }

    // The codeset name for LANG of a core encoding identifier; empty for one without a name.
    static std::string localeCompliantStringFromEncoding(uint32_t coreEncoding);

    // Replaces every broken UTF-8 sequence and stray byte by one "?". With a holder, an unfinished
    // character at the end goes into it (before what it holds); without one it becomes one "?".
    // Keeps no state, so any thread may call it.
    static std::vector<uint8_t> validateUTF8Data(std::span<const uint8_t> data, std::vector<uint8_t>* holder);

private:
    std::vector<uint8_t> _utf8ValidateData(std::vector<uint8_t> data, bool pushBack);
    std::vector<uint8_t> _iso2022jpValidateData(std::vector<uint8_t> data, bool pushBack);
    std::vector<uint8_t> _validateData(std::vector<uint8_t> data, bool pushBack, uint64_t encoding);

    // Opens the ICU converter for the current encoding when it changed.
    void prepareConverter();
    std::vector<uint8_t> convertToUTF8(std::span<const uint8_t> bytes);

    std::shared_ptr<TTObject> _profile;
    std::vector<uint8_t> _inputBuffer;
    int32_t _iso2022jpCSState = 0;
    uint64_t _stringEncoding = 4;  // UTF-8 until a profile says otherwise

    // One ICU converter for the session's encoding, kept across chunks so that a character split
    // between chunks converts whole also where no validator holds it back.
    UConverter* _converter = nullptr;
    uint64_t _converterEncoding = 0;
    bool _hasConverterEncoding = false;
    std::vector<char16_t> _pivot;       // UTF-16 between ICU and UTF-8, reused per chunk
    char16_t _leadSurrogate = 0;        // ended the last output; waits for its trail
    std::vector<uint8_t> _recentInput;  // the last bytes given to ICU, for its pending ones
};
