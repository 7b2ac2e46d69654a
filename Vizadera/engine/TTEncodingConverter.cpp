#include "Vizadera/engine/TTEncodingConverter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "Vizadera/engine/TTStringEncodings.h"
#include "host/foundation/TTLog.h"

namespace {

// ICU may keep up to this many bytes of an unfinished sequence.
constexpr size_t kRecentInputLength = 32;

// What ICU cannot decode becomes U+FFFD. ICU's own substitute is U+001A for some code pages, which
// the emulator would take for the SUB control.
void substituteReplacementCharacter(const void*, UConverterToUnicodeArgs* arguments, const char*, int32_t,
                                    UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return;
    *error = U_ZERO_ERROR;
    static const UChar kReplacement = 0xFFFD;
    ucnv_cbToUWriteUChars(arguments, &kReplacement, 1, 0, error);
}

char characterEncodingContext;

bool hasValidator(uint64_t encoding) {
    return encoding == TTStringEncodingUTF8 || encoding == TTStringEncodingISO2022JP ||
           encoding == TTStringEncodingEUCJP || encoding == TTStringEncodingShiftJIS ||
           encoding == TTStringEncodingCoreShiftJIS;
}

}  // namespace

TTEncodingConverter::TTEncodingConverter(std::shared_ptr<TTObject> profile) {
    setProfile(std::move(profile));
}

TTEncodingConverter::TTEncodingConverter(uint64_t stringEncoding) : _stringEncoding(stringEncoding) {}

TTEncodingConverter::~TTEncodingConverter() {
    setProfile(nullptr);
    if (_converter) ucnv_close(_converter);
}

void TTEncodingConverter::setProfile(std::shared_ptr<TTObject> profile) {
    if (profile == _profile) return;
    if (_profile) _profile->removeObserver(this, "CharacterEncoding", &characterEncodingContext);
    _profile = std::move(profile);
    if (_profile) {
        _profile->addObserver(this, "CharacterEncoding",
                              TTKeyValueObservingOptionNew | TTKeyValueObservingOptionInitial,
                              &characterEncodingContext);
    }
}

void TTEncodingConverter::observeValueForKeyPath(const std::string& keyPath, TTObject* object,
                                                 const TTKeyValueChange& change, void* context) {
    if (context != &characterEncodingContext || object != _profile.get() || keyPath != "CharacterEncoding") {
        return;
    }
    setStringEncoding(static_cast<uint32_t>(change.newValue.integerValue()));
}

std::vector<uint8_t> TTEncodingConverter::alignData(std::span<const uint8_t> data, uint64_t encoding) {
    std::vector<uint8_t> buffer;
    buffer.reserve(_inputBuffer.size() + data.size());
    buffer.insert(buffer.end(), _inputBuffer.begin(), _inputBuffer.end());
    _inputBuffer.clear();
    buffer.insert(buffer.end(), data.begin(), data.end());

    switch (encoding) {
        case TTStringEncodingUTF8:
            return _utf8ValidateData(std::move(buffer), true);
        case TTStringEncodingISO2022JP:
            return _iso2022jpValidateData(std::move(buffer), true);
        case TTStringEncodingEUCJP:
        case TTStringEncodingShiftJIS:
        case TTStringEncodingCoreShiftJIS:
            return _validateData(std::move(buffer), true, encoding);
        default:
            return buffer;
    }
}

std::vector<uint8_t> TTEncodingConverter::decodeData(std::span<uint8_t> data) {
    prepareConverter();
    const uint64_t encoding = _stringEncoding;
    std::vector<uint8_t> aligned = alignData(data, encoding);
    if (encoding == TTStringEncodingUTF8) return aligned;

    // Our converter keeps its state across chunks, so it needs no designation prefix; a repeated
    // designation would even undo a shift (SO) in force.
    std::span<const uint8_t> bytes(aligned);
    if (encoding == TTStringEncodingISO2022JP) bytes = bytes.subspan(3);

    if (!_converter) {
        // No converter for this encoding: pass the bytes on as UTF-8, validated so that the
        // emulator still gets well-formed text.
        const bool holdBack = !hasValidator(encoding);
        return validateUTF8Data(bytes, holdBack ? &_inputBuffer : nullptr);
    }
    return convertToUTF8(bytes);
}

void TTEncodingConverter::hardReset() {
    _iso2022jpCSState = 0;
    _inputBuffer.clear();
    if (_converter) ucnv_resetToUnicode(_converter);
    _recentInput.clear();
    _leadSurrogate = 0;
}

std::string TTEncodingConverter::localeCompliantStringFromEncoding(uint32_t coreEncoding) {
    return std::string(TTLocaleCodesetForCoreEncoding(coreEncoding));
}

void TTEncodingConverter::prepareConverter() {
    if (_hasConverterEncoding && _converterEncoding == _stringEncoding) return;

    if (_converter) {
        // Bytes of an unfinished character that ICU holds belong to the stream, like our own
        // held-back bytes: they come first in the next chunk, whatever its encoding.
        UErrorCode error = U_ZERO_ERROR;
        const int32_t pending = ucnv_toUCountPending(_converter, &error);
        if (U_SUCCESS(error) && pending > 0 && static_cast<size_t>(pending) <= _recentInput.size()) {
            _inputBuffer.insert(_inputBuffer.begin(), _recentInput.end() - pending, _recentInput.end());
        }
        ucnv_close(_converter);
        _converter = nullptr;
    }
    _recentInput.clear();
    _converterEncoding = _stringEncoding;
    _hasConverterEncoding = true;
    // A lead surrogate still waiting goes to the next converter, which shows it as a replacement
    // unless its trail comes; without one it is dropped.
    if (_stringEncoding == TTStringEncodingUTF8) {
        _leadSurrogate = 0;
        return;
    }

    const TTStringEncodingEntry* entry = TTStringEncodingEntryFor(_stringEncoding);
    if (!entry) {
        _leadSurrogate = 0;
        TTLog(TTLogLevel::Warning, "No converter for text encoding %llu; decoding it as UTF-8",
              static_cast<unsigned long long>(_stringEncoding));
        return;
    }
    UErrorCode error = U_ZERO_ERROR;
    _converter = ucnv_open(entry->icuName, &error);
    if (U_FAILURE(error) || !_converter) {
        TTLog(TTLogLevel::Warning,
              "Cannot open converter %s for text encoding %llu (%s); decoding it as UTF-8", entry->icuName,
              static_cast<unsigned long long>(_stringEncoding), u_errorName(error));
        if (_converter) ucnv_close(_converter);
        _converter = nullptr;
        _leadSurrogate = 0;
        return;
    }
    error = U_ZERO_ERROR;
    ucnv_setToUCallBack(_converter, substituteReplacementCharacter, nullptr, nullptr, nullptr, &error);

    // The ISO-2022-JP state outlives a change of encoding; a new converter starts in it.
    if (_stringEncoding == TTStringEncodingISO2022JP && _iso2022jpCSState != 0) {
        convertToUTF8(_iso2022jpValidateData({}, false));
    }
}

std::vector<uint8_t> TTEncodingConverter::convertToUTF8(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {};

    const char* source = reinterpret_cast<const char*>(bytes.data());
    const char* const sourceEnd = source + bytes.size();
    if (_pivot.size() < bytes.size() + 16) _pivot.resize(bytes.size() + 16);
    size_t produced = 0;
    if (_leadSurrogate) {
        _pivot[produced++] = _leadSurrogate;
        _leadSurrogate = 0;
    }
    for (;;) {
        UChar* target = _pivot.data() + produced;
        UErrorCode error = U_ZERO_ERROR;
        ucnv_toUnicode(_converter, &target, _pivot.data() + _pivot.size(), &source, sourceEnd, nullptr, false,
                       &error);
        produced = static_cast<size_t>(target - _pivot.data());
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            _pivot.resize(_pivot.size() * 2);
            continue;
        }
        if (U_FAILURE(error)) {
            // Our callback substitutes every bad sequence, so this is ICU itself failing: show
            // the rest as one replacement and start the converter afresh.
            TTLog(TTLogLevel::Warning, "Text conversion failed (%s)", u_errorName(error));
            if (produced == _pivot.size()) _pivot.resize(_pivot.size() + 1);
            _pivot[produced++] = 0xFFFD;
            ucnv_resetToUnicode(_converter);
        }
        break;
    }

    // Keep the last bytes given to ICU, to learn its pending ones when the encoding changes.
    if (bytes.size() >= kRecentInputLength) {
        _recentInput.assign(bytes.end() - kRecentInputLength, bytes.end());
    } else {
        _recentInput.insert(_recentInput.end(), bytes.begin(), bytes.end());
        if (_recentInput.size() > kRecentInputLength) {
            _recentInput.erase(_recentInput.begin(),
                               _recentInput.end() - static_cast<std::ptrdiff_t>(kRecentInputLength));
        }
    }

    // Some converters (UTF-7) give out the lead surrogate of a pair whose trail is still to come.
    if (produced > 0 && U16_IS_LEAD(_pivot[produced - 1])) _leadSurrogate = _pivot[--produced];

    std::vector<uint8_t> output(produced * 3);
    if (produced == 0) return output;
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8WithSub(reinterpret_cast<char*>(output.data()), static_cast<int32_t>(output.size()), &length,
                       _pivot.data(), static_cast<int32_t>(produced), 0xFFFD, nullptr, &error);
    output.resize(U_SUCCESS(error) ? static_cast<size_t>(length) : 0);
    return output;
}
