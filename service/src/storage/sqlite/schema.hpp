#pragma once
#include <vector>

namespace lirra::sync::sqlite {

// The database's tables as numbered steps: PRAGMA user_version is the last step
// a database took. Only ever append.
std::vector<const char*> migrationSteps();

}  // namespace lirra::sync::sqlite
