// The network commands of the hl7 tool: `send` hands messages to an MLLP server and waits for
// each acknowledgement, `listen` receives messages, stores them and answers them.
#pragma once

#include <string_view>

namespace hl7tool {

// Whether ACommand is "send" or "listen".
bool IsNetCommand(std::string_view ACommand);

// Runs `hl7 send ...` or `hl7 listen ...` (argv[1] names the command) and returns the exit
// code; errors are reported on standard error.
int RunNetCommand(int argc, char** argv);

} // namespace hl7tool
