// What sail-courier-cli takes from its process: the arguments and the standard streams, as each
// platform provides them (process_posix.cpp, process_windows.cpp).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sail::cli {

// The arguments after the program name, in UTF-8.
[[nodiscard]] std::vector<std::string> programArguments(int argc, char** argv);
// The same from the UTF-16 argument vector of Windows, program name first.
[[nodiscard]] std::vector<std::string> argumentsFromUtf16(
    std::span<const std::u16string_view> argv);

// Settings made once, before pairing starts.
void prepareProcess();

// UTF-8 text to standard output or standard error: a console shows it as text, a pipe or file
// receives the bytes as they are.
void writeOut(std::string_view text);
void writeErr(std::string_view text);
// Readies standard error for lines rewritten in place where it is a terminal (a Windows console
// needs virtual-terminal processing switched on for it); true when it is such a terminal.
[[nodiscard]] bool enableErrRewriting();

}  // namespace sail::cli
