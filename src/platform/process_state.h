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

// Hands memory the process freed but still holds back to the system (glibc keeps freed
// blocks of its arenas, so a few large answers would otherwise leave their peak with the
// process); elsewhere nothing happens.
void trim_freed_memory();

// Blocks of 1 MB and more (a statement's page, a whole export) are mapped for themselves and go
// back to the system when freed. glibc would otherwise raise that size after the first large
// block is freed and take later ones from its heap, where the rows the reports keep between
// requests pin the freed pages around them. Elsewhere nothing happens. Call once at start.
void return_large_blocks_to_system();

}  // namespace platform
