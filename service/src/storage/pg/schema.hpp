#pragma once
// The PostgreSQL tables, as numbered steps. A database remembers the last step it
// took (schema_version); an instance starting up takes the missing ones under a
// lock, so several instances starting together do the work once.
#include <string>
#include <vector>

namespace lirra::sync::pg {

class Conn;

// Step n of the list brings a database to version n + 1. Only ever append.
const std::vector<std::string>& migrations();

// Brings the database up to the newest version; StorageError when the database
// was made by a newer lirra-sync.
void migrate(Conn& conn);

}  // namespace lirra::sync::pg
