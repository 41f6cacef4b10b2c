// Process-wide settings the program makes at start, and their undoing in a program it starts
// (the browser), which must not inherit them.
#pragma once

namespace platform {

// From now on every file and folder the process creates is its user's alone (umask 077 on
// POSIX; on Windows the storage folder under %LOCALAPPDATA% already belongs to the user).
// Call once at start, before any other thread exists.
void restrict_new_files();

// In a forked child just before exec: no blocked signals, and the file-creation mask the
// program was started with. Async-signal-safe.
void reset_for_started_program();

// Freed large blocks go back to the system at once instead of staying with the process, and
// trim_freed_memory hands back what is still held after a large answer (glibc; elsewhere
// nothing happens).
void return_large_blocks_promptly();
void trim_freed_memory();

}  // namespace platform
