#pragma once
// What a start does to the profile before the browser is launched, as its plan says
// (browser/launch_plan.h): the files of an earlier run removed, the preferences file written.
// Read and written inside the profile only: a file there that is a link (to a file of another
// user's, or out of the profile) is never read nor written through.
#include <string>

#include "browser/launch_plan.h"
#include "service/failure.h"
#include "service/shell_context.h"

namespace lumoset {

// Fault::StartFailed when a file of an earlier run stays, Fault::UserJsNotWritten when the
// preferences file cannot be written (each logged); the preferences file's other lines are kept.
Outcome<void> prepareProfile(Context ctx, const std::string& profileDir, const LaunchPlan& plan);

}  // namespace lumoset
