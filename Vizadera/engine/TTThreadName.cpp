/*
 * Cuts long names itself, because pthread_setname_np rejects anything over 15 characters instead
 * of truncating.
 */
#include "Vizadera/engine/TTThreadName.h"

#include <cstring>
#include <pthread.h>

void TTSetCurrentThreadName(const char* name) {
    size_t length = std::strlen(name);
    const char* kept = length > 15 ? name + (length - 15) : name;
    pthread_setname_np(pthread_self(), kept);
}
