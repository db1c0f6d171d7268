// Lines read from a Windows handle; standardInput() uses the process's standard input, tests a
// pipe of their own.
#pragma once

#include "app/cli/lines.h"

namespace sail::cli {

// Lines of `handle` (a HANDLE: console, pipe or file), which must stay open while the source
// lives. A console is read as UTF-16 and handed on as UTF-8; other handles as bytes.
[[nodiscard]] result<std::unique_ptr<lineSource>> handleLines(void* handle);

}  // namespace sail::cli
