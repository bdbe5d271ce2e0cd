#pragma once

namespace reskin_tool {

/// Makes SIGTERM, SIGINT and SIGHUP stop the tool cleanly: they are blocked in every thread and
/// waited for on a thread of their own, which ends the game processes the tool runs (SIGTERM,
/// then SIGKILL for one still there after a second) and refuses to start more, so the command
/// unwinds and removes its work folders as on any failure. A command that has not ended two
/// seconds after the signal has its work folders removed for it, and the tool exits. Either
/// way the status is 128 + the signal, as a shell reports it. Call first in `main`, before any
/// thread starts.
void install_stop_signals();

/// The signal that stopped the tool, 0 while none has.
int stop_signal();

/// Says the command has ended, so the stop thread leaves the exit to `main`.
void mark_finished();

}  // namespace reskin_tool
