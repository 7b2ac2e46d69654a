#pragma once
// How scripts name an object: a property of a container, or an element by unique ID. A missing
// container is the application.

#include <memory>
#include <optional>
#include <string>

#include "host/foundation/TTValue.h"

struct TTObjectSpecifier {
    enum class Form { Property, UniqueID };

    Form form = Form::Property;
    std::string key;   // the property, or the elements' key ("scriptSettings")
    TTValue uniqueID;  // for Form::UniqueID
    std::shared_ptr<const TTObjectSpecifier> container;

    friend bool operator==(const TTObjectSpecifier& a, const TTObjectSpecifier& b) {
        bool sameContainer =
            (!a.container && !b.container) || (a.container && b.container && *a.container == *b.container);
        return a.form == b.form && a.key == b.key && a.uniqueID == b.uniqueID && sameContainer;
    }
};

// Objects that scripts can name.
class TTScriptable {
public:
    virtual ~TTScriptable() = default;
    // None when the object cannot be named (for example, once it has left its container).
    virtual std::optional<TTObjectSpecifier> objectSpecifier() const = 0;
};
