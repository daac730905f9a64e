// The programs' version and the source revision they were built from, both filled in by the
// build (cmake/write_version.cmake), for --version and the package names.
#pragma once

#include <string>

namespace halvik {

// The release version, "0.1.0".
const char* programVersion();
// The commit of the source tree ("7968cb12ab34", with "-dirty" for uncommitted
// changes), the revision given to the build, or "unknown".
const char* sourceRevision();

// The first line of --version: "NAME VERSION (revision REVISION)".
inline std::string versionLine(const std::string& program) {
  return program + " " + programVersion() + " (revision " + sourceRevision() + ")";
}

}  // namespace halvik
