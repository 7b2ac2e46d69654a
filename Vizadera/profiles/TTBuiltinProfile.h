#pragma once
// The single, read-only profile that holds the default of every profile key. It has no
// parent; renaming, re-parenting or writing it raises TTInternalInconsistencyException before
// any notice is posted. Copying it gives a plain, changeable TTProfile that inherits from it.

#include <memory>

#include "Vizadera/profiles/TTProfile.h"

class TTBuiltinProfile final : public TTProfile {
    struct Passkey {};

public:
    explicit TTBuiltinProfile(Passkey);

    // Made on first use and kept for the life of the process.
    static const std::shared_ptr<TTBuiltinProfile>& sharedBuiltinProfile();
    // The default key mappings, read once from the key-mapping resource.
    static const TTValue::Dictionary& defaultKeyMappings();

    std::string name() const override;
    void setName(const std::string& name) override;
    void setParentProfile(std::shared_ptr<TTProfile> parent) override;
    void setScopeValue(const TTValue& value, const std::string& key) override;
    // Every keyed write raises here, before the key is announced.
    void setValueForKey(const TTValue& value, const std::string& key) override;
    std::shared_ptr<TTProfile> copy() const override;
    std::string description() const override;
};
