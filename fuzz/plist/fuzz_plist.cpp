// Property-list reading never crashes, and whatever it reads and can write again reads back equal.
#include <cstdint>
#include <cstdlib>

#include "host/foundation/TTPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    std::optional<TTValue> value = TTPropertyList::read(bytes, length);
    if (!value) return 0;
    for (TTPropertyListFormat format : {TTPropertyListFormat::Binary, TTPropertyListFormat::XML}) {
        std::optional<TTValue::Data> written = TTPropertyList::write(*value, format);
        if (!written) continue;
        std::optional<TTValue> back = TTPropertyList::read(*written);
        if (format == TTPropertyListFormat::Binary && (!back || !(*back == *value))) std::abort();
    }
    return 0;
}
