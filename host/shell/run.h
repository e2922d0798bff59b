#pragma once

namespace lirra {

// The program's only entry point: starts the host, or hands over to the
// instance that already runs, and returns the process exit status.
int run(int argc, char** argv);

}  // namespace lirra
