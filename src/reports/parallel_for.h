// The reports' parallel loop: the core one, with libxml2 set up before any thread parses.
#pragma once
#include <libxml/parser.h>

#include <cstddef>
#include <utility>

#include "core/parallel_for.h"

namespace reports {

template <class Fn>
void parallel_for(size_t n, Fn&& fn) {
  // libxml2 sets up its globals on first use without a lock; do it here, before the threads.
  xmlInitParser();
  core::parallel_for(n, std::forward<Fn>(fn));
}

}  // namespace reports
