#pragma once
#include <string>
#include <string_view>

namespace lirra {

// Cleans a file name that came from outside (a peer, the web app) so that it
// names one plain file inside the folder it is written to: no folder parts,
// no "..", no characters or device names that a file system refuses. Never
// empty ("file" when nothing is left).
std::string clean_file_name(std::string_view name);

}  // namespace lirra
