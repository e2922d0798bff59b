#pragma once
#include <QString>

namespace lirra {

// Says why Lirra cannot start: in the log, and in a dialog when there is a
// screen to show it on. Started from the application menu, the program has no
// terminal, and a log line alone would leave the user with nothing at all.
// Returns once the dialog is closed; the caller then ends the program.
void report_startup_failure(const QString& reason);

}  // namespace lirra
