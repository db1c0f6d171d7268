// The console control handler that the Windows interrupt watcher registers; exposed so that
// tests can deliver an event where the process has no console.
#pragma once

namespace sail::cli {

// Handles one console control event (CTRL_C_EVENT, CTRL_CLOSE_EVENT, ...): wakes the watcher
// and, for the events after which Windows ends the process, waits (bounded) until the watcher
// is gone. Nonzero when the event was handled. The signature is a PHANDLER_ROUTINE's.
int __stdcall consoleControl(unsigned long type);

}  // namespace sail::cli
