#pragma once
// A named notification: its name, the object that posted it (may be null) and user
// information (a dictionary value, or null).

#include <string>

#include "host/foundation/TTValue.h"

class TTObject;

struct TTNotification {
    std::string name;
    TTObject* object = nullptr;
    TTValue userInfo;
};
