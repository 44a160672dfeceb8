#pragma once
// tavrin-recover check: every table read whole, with a verdict each.

#include <ostream>
#include <string>

#include "cli/command_support.h"

namespace tavrin::cli {

// --format text (one line an object, the default) or json (one JSON object a line).
Status checkFormatOption(const Invocation& a);
Status checkCommand(const Invocation& a, const std::string& exeFolder, std::ostream& out, std::ostream& err);

}  // namespace tavrin::cli
