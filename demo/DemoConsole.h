// The demonstration without a window: loads the libraries as the window does, runs one scenario
// or all of them, and prints the memo's lines.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vk {

// The definition libraries the demonstration loads, relative to the working directory, in the
// order it loads them.
inline constexpr const char* kDemoLibraries[] = {"data/VKHL722TRIAL.VKL", "data/VKHL724TRIAL.VKL"};

// Loads kDemoLibraries into the registry; raises the registry's error for the first library
// that cannot be read (the ones after it are not loaded).
void LoadDemoLibraries();

// Runs the console mode with the program's arguments after the program name (the "--console"
// switch may be among them): "[--xml] [NAME|all]", "--list" or "--help". Each scenario writes
// into a memo of its own, printed under a heading line "== <caption>", each line of text on a
// line of its own. Errors go to AErr and the run goes on. Returns the exit code: 0 when
// everything ran, 1 when a library or a scenario failed, 2 for arguments it does not know.
int RunConsole(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr);

} // namespace vk
