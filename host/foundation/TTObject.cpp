#include "host/foundation/TTObject.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

TTObject::TTObject() : lifeline_(std::make_shared<TTLifeline>()) {}

TTObject::TTObject(const TTObject&) : std::enable_shared_from_this<TTObject>(), lifeline_(std::make_shared<TTLifeline>()) {}

TTObject::~TTObject() { lifeline_->alive = false; }

std::string TTObject::description() const {
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + name + ": " + address + ">";
}
