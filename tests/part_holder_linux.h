// A receiver that dies while it writes a named temporary file, as a child process.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <span>
#include <string>
#include <string_view>

#include "files/files.h"
#include "files/save_tree.h"
#include "net/connection.h"

namespace sail::testing {

// Makes a named temporary file for a file received into `folder`, or into the folders `below`
// it (made by the child), in a child process, writes to it and kills the child with SIGKILL
// while it holds the file: the name of the file left behind, empty when the child could not
// make one.
inline std::string abandonedPart(const std::string& folder,
                                 std::span<const std::string_view> below = {}) {
  int ready[2];
  if (::pipe(ready) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::close(ready[0]);
    auto opened = saveFolder::open(folder);
    if (!opened) ::_exit(1);
    saveTree tree(*opened);
    auto into = tree.folder(below);
    if (!into) ::_exit(1);
    auto part = partFile::create(**into, "a.txt", partFile::form::named);
    if (!part || !part->write(asBytes("half a file"))) ::_exit(2);
    const std::string& name = part->name();
    if (::write(ready[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) {
      ::_exit(3);
    }
    ::close(ready[1]);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  std::string name;
  char buffer[256];
  for (ssize_t n; (n = ::read(ready[0], buffer, sizeof buffer)) > 0;) {
    name.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return name;
}

}  // namespace sail::testing
