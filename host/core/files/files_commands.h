#pragma once
#include "core/commands.h"
#include "core/files/file_store.h"

namespace lirra {

// files_prefs, files_set_prefs, files_choose_folder, files_batch, files_begin,
// files_append, files_close, files_finish, files_abort, files_read and
// files_reveal, all answered by `store`. (Showing the main window, open_main,
// belongs to the windows.)
void install_files_commands(Dispatcher& dispatcher, FileStore& store);

}  // namespace lirra
