/*
 * Turns the chosen paths into one flat batch in which `entries[i]` and `sources[i]` describe the
 * same item. `walkBatch` takes the paths in order, adds a file directly and hands a folder to
 * `walkFolder`, which adds the folder's own entry and then recurses into what it holds. A refused
 * name, an unreadable listing or a failed `statPath` ends the whole walk with an error, and the
 * partly filled batch is dropped.
 */
#include "session/batch_walk.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/utf8_path.h"
#include "files/files.h"
#include "files/names.h"
#include "session/entry_paths.h"
#include "session/sendable.h"
#include "session/shown_paths.h"
#include "session/texts.h"

namespace sail {
namespace {

namespace fs = std::filesystem;

// The receiver's numbering goes no further either.
constexpr int maxNumberedName = 9999;

error refusedName(const std::string& name) {
  if (hasDirectionControl(name)) return directionControlRefusal(name);
  return error::plain(texts::fill(texts::unsendableName, name));
}

// Adds the folder at `dir`, named `relative` in the batch, and everything below it.
status walkFolder(const fs::path& dir, const std::string& relative, outgoingBatch& batch) {
  // This also bounds the recursion: a folder nested deeper than `maxPathComponents` is refused
  // here.
  if (!safePath(relative)) return fail(refusedName(relative));
  batch.entries.push_back({relative + pathSeparator, 0});
  // A folder has no content to read, but needs an empty source to keep both lists in step.
  batch.sources.emplace_back();
  std::error_code failed;
  std::vector<fs::directory_entry> children;
  // The listing is finished before any recursion, so nested levels do not each hold a directory
  // open. A failed `increment` ends the loop and is reported below.
  for (fs::directory_iterator it(dir, failed), end; !failed && it != end; it.increment(failed)) {
    children.push_back(*it);
  }
  if (failed) {
    return fail(error::wrap(texts::fill(texts::cannotRead, relative),
                            shownWithout(osError(failed.value(), "list", relative), relative)));
  }
  std::ranges::sort(children, {}, [](const fs::directory_entry& e) { return e.path(); });
  for (const fs::directory_entry& child : children) {
    const std::string name = relative + pathSeparator + utf8FromPath(child.path().filename());
    // Must come before `is_directory`, which follows links: a link to a parent folder would be
    // walked again.
    if (child.is_symlink(failed) || failed) {
      if (!failed) ++batch.skippedLinks;
      continue;
    }
    if (child.is_directory(failed)) {
      if (auto walked = walkFolder(child.path(), name, batch); !walked) return walked;
      continue;
    }
    if (!child.is_regular_file(failed)) {
      if (!failed) ++batch.skippedSpecial;
      continue;
    }
    const std::string source = utf8FromPath(child.path());
    auto st = statPath(source);
    if (!st) {
      return fail(
          error::wrap(texts::fill(texts::cannotRead, name), shownWithout(st.error(), source)));
    }
    if (!safePath(name)) return fail(refusedName(name));
    batch.entries.push_back({name, st->size});
    batch.sources.push_back(source);
  }
  return {};
}

}  // namespace

bool isFolderPath(const std::string& path) {
  std::error_code failed;
  return fs::is_directory(pathFromUtf8(path), failed);
}

result<outgoingBatch> walkBatch(const std::vector<std::string>& paths) {
  outgoingBatch batch;
  std::set<std::string> topNames;  // of the chosen items so far
  for (const std::string& path : paths) {
    auto st = statPath(path);
    if (!st) {
      return fail(error::wrap(texts::fill(texts::cannotRead, lastElement(path)),
                              shownWithout(st.error(), path)));
    }
    if (isFolderPath(path)) {
      std::string name = st->name;
      for (int n = 1; topNames.contains(name) && n <= maxNumberedName; ++n) {
        // Built from `st->name`, not from the last try, so that suffixes do not pile up.
        name = numberedName(st->name, n);
      }
      topNames.insert(name);
      if (auto walked = walkFolder(pathFromUtf8(path), name, batch); !walked) {
        return fail(walked.error());
      }
      continue;
    }
    if (hasDirectionControl(st->name)) return fail(directionControlRefusal(st->name));
    if (!st->regular || !safeName(st->name)) return fail(texts::notRegular);
    // A file keeps its name; recording it makes a later folder of that name take a number.
    topNames.insert(st->name);
    batch.entries.push_back({st->name, st->size});
    batch.sources.push_back(path);
  }
  return batch;
}

}  // namespace sail
