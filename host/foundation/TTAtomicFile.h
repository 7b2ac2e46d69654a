#pragma once
// Writing a whole file so that readers see either the old contents or the new, never a mix,
// even across a crash or power loss: a temporary file in the same directory is written and
// flushed, renamed over the target, and the directory is flushed.

#include <cstddef>
#include <filesystem>
#include <string>
#include <sys/types.h>

// Creates missing parent directories with `directoryMode`. The new file gets `mode`. On failure
// the target is untouched, the temporary file is removed, and `error` (when given) says why.
bool TTWriteFileAtomically(const std::filesystem::path& file, const void* bytes, size_t length,
                           std::string* error = nullptr, mode_t mode = 0600, mode_t directoryMode = 0700);
