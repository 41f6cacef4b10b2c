// What the shutdown and the update hand-over share on the web side: the job registries whose
// unfinished jobs stop them, and the request's wish to wait for those jobs.
#pragma once
#include <vector>

#include <httplib.h>

#include "update/program_stop.h"

namespace web {

// Every registry of background jobs (a new registry joins here).
std::vector<update::JobRegistryCheck> job_registries();

// The field or query value `wait` is "1", "true", "yes" or "on": stop once the jobs have ended
// instead of refusing while they run.
bool wait_for_jobs_requested(const httplib::Request& req);

}  // namespace web
