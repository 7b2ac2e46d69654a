#pragma once
// What profiles need of the encodings list: the shared list, told of a profile's encoding so
// that it is always listed. The preferences install the real list; until then a stand-in keeps
// the transient encoding and the enabled encodings.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TTEncodingController {
public:
    virtual ~TTEncodingController() = default;

    // The single encodings list (the stand-in unless another was installed).
    static TTEncodingController& sharedEncodingController();
    // Installs the real list; none restores the stand-in.
    static void setSharedEncodingController(std::unique_ptr<TTEncodingController> controller);

    // Records the encoding and, when it is not enabled, lists it among the enabled ones.
    virtual void setTransientEncoding(uint32_t encoding) = 0;
};

// The stand-in: an enabled list (UTF-8 alone at first) and the transient encoding.
class TTEncodingControllerStandIn final : public TTEncodingController {
public:
    void setTransientEncoding(uint32_t encoding) override;
    std::optional<uint32_t> transientEncoding() const { return transient_; }
    const std::vector<uint32_t>& enabledEncodings() const { return enabled_; }

private:
    std::optional<uint32_t> transient_;
    std::vector<uint32_t> enabled_{4};
};
