#include "storage/storage.hpp"

#include <map>

namespace lirra::sync {

std::vector<int64_t> Tx::appendNewer(const std::string& account, const std::vector<LogRow>& rows) {
  std::vector<int64_t> seqs;
  seqs.reserve(rows.size());
  for (const auto& r : rows) {
    auto stored = recordTs(account, r.id);
    // The newest version wins whole; one that is not newer changes nothing.
    seqs.push_back(stored && r.ts <= *stored ? 0 : appendLog(account, r));
  }
  return seqs;
}

std::unique_ptr<Storage> openStorage(const std::string& db, const std::string& dataDir) {
  if (db.empty()) return openSqliteStorage(dataDir);
  return openPostgresStorage(db);
}

}  // namespace lirra::sync
