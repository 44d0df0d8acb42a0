// The private folder of one compile: its definition file and its copy of the compiler.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "host/runner/env.h"

namespace vmx::host {

// Every compile gets a folder of its own, so that compiles of several windows at once never read
// or replace each other's files, and nobody can prepare a folder or file under a name the host
// will use: the name is new and unpredictable (mkdtemp), the mode 0700. It is made in
//   1. $XDG_RUNTIME_DIR, when that is an absolute path to a directory owned by `uid` with no
//      access for group or others;
//   2. else $TMPDIR (only when absolute), or /tmp.
// A parent in which others could rename or remove the folder (writable by them and not sticky
// like /tmp) is passed over. nullopt, with the reason in *failure, when no folder can be made.
std::optional<std::string> MakeCompileFolder(const EnvLookup& env, uid_t uid,
                                             std::string* failure);

// Removes a compile's folder and the files in it; links in it are removed, never followed.
void RemoveCompileFolder(const std::string& folder);

}  // namespace vmx::host
