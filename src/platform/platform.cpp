/*
 * Evaluates is_windows() at compile time, so it must remain a constant expression.
 */
#include "platform/platform.h"

namespace platform {
static_assert(is_windows() == false || is_windows() == true);
}  // namespace platform
