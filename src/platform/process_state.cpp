/*
 * Narrows the umask at start and puts the original back in a forked child, and tunes glibc's
 * allocator; where the platform lacks these, the functions do nothing.
 */
#include "platform/process_state.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

#ifdef _WIN32

void restrict_new_files() {}
void reset_for_started_program() {}

#else

namespace {
// The mask the program was started with; restrict_new_files runs before any other thread.
mode_t g_start_umask = 022;
bool g_umask_changed = false;
}  // namespace

void restrict_new_files() {
  // umask returns the mask it replaces, so a second call would record 077 as the start mask.
  g_start_umask = ::umask(077);
  g_umask_changed = true;
}

void reset_for_started_program() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (g_umask_changed) ::umask(g_start_umask);
}

#endif

#ifdef __GLIBC__
void trim_freed_memory() { malloc_trim(0); }
void return_large_blocks_to_system() { mallopt(M_MMAP_THRESHOLD, 1 << 20); }
#else
void trim_freed_memory() {}
void return_large_blocks_to_system() {}
#endif

}  // namespace platform
