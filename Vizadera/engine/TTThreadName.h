#pragma once
// Names the calling thread. The kernel keeps 15 characters; the end of our dotted names is the part
// that tells the threads apart, so that is what it keeps.

void TTSetCurrentThreadName(const char* name);
