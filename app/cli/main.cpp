// sail-courier-cli: pairs with another computer and exchanges files from a terminal.
#include <string>
#include <vector>

#include "app/cli/interrupt.h"
#include "app/cli/process.h"
#include "app/cli/run.h"
#include "app/system_environment.h"

int main(int argc, char** argv) {
  using namespace sail::cli;
  const std::vector<std::string> args = programArguments(argc, argv);
  const auto opts = parseArguments(args);
  if (!opts) {
    writeErr(opts.error().text() + "\n\n" + std::string(usageText));
    return exitUsage;
  }
  if (opts->help) {
    writeOut(usageText);
    return exitSuccess;
  }
  prepareProcess();

  const sail::canceller stop = sail::canceller::derive(sail::token{});
  // Comes ahead of the objects below and of run, so that any threads they start inherit the
  // blocked signals on POSIX.
  auto watcher = interruptWatcher::make(stop);
  if (!watcher) {
    writeErr(watcher.error().text() + "\n");
    return exitFailure;
  }
  console err(writeErr, enableErrRewriting());
  auto input = standardInput();
  const sail::systemEnvironment machine;
  surroundings env;
  env.machine = &machine;
  env.out = writeOut;
  env.err = &err;
  // Input that cannot be opened is not fatal here: run gets a null source. `input` keeps
  // ownership, and like the other locals lent to env it outlives the call to run.
  env.input = input ? input->get() : nullptr;
  env.awake = sail::systemSleepBlocker();
  return run(*opts, env, stop.tok());
}
