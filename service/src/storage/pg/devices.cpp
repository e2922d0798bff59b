/*
 * Keeps the device rows of an account: looks them up one at a time or all together, adds them,
 * updates when each was last seen, and removes them. Removing a device also deletes the keys it
 * holds, records that it was unlinked, and closes the drops still waiting for it.
 */
#include "storage/pg/tx.hpp"

namespace lirra::sync::pg {
namespace {

Device readDevice(const Result& r, int i) {
  // Columns by position: both SELECTs below must list them in this order.
  return Device{r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4), r.num(i, 5), r.num(i, 6)};
}


}  // namespace

std::optional<Device> PgTx::device(const std::string& account, const std::string& id) {
  auto r = run("SELECT id, name, platform, sign_key, seal_key, last_seen, created_at FROM devices "
               "WHERE account=$1 AND id=$2",
               Params().text(account).text(id));
  if (r.rows() == 0) return std::nullopt;
  return readDevice(r, 0);
}

std::vector<Device> PgTx::devices(const std::string& account) {
  // The "C" collation orders ids with the same creation time by their bytes, so the list comes out
  // the same whatever the database's locale.
  auto r = run("SELECT id, name, platform, sign_key, seal_key, last_seen, created_at FROM devices "
               "WHERE account=$1 ORDER BY created_at, id COLLATE \"C\"",
               Params().text(account));
  std::vector<Device> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back(readDevice(r, i));
  return out;
}

void PgTx::insertDevice(const std::string& account, const Device& d) {
  run("INSERT INTO devices(account, id, name, platform, sign_key, seal_key, last_seen, created_at) "
      "VALUES($1,$2,$3,$4,$5,$6,$7,$8)",
      Params().text(account).text(d.id).text(d.name).text(d.platform).text(d.signKey).text(d.sealKey)
          .num(d.lastSeen).num(d.createdAt));
}

void PgTx::removeDevice(const std::string& account, const std::string& id, int64_t now) {
  Params p;
  // These parameters are shared: $1 is the account and $2 the device, in each of the statements
  // that use `p`.
  p.text(account).text(id);
  run("DELETE FROM devices WHERE account=$1 AND id=$2", p);
  run("DELETE FROM keys WHERE account=$1 AND holder=$2", p);
  // A device unlinked again only has its time moved forward.
  run("INSERT INTO unlinked_devices(account, id, at) VALUES($1,$2,$3) "
      "ON CONFLICT(account, id) DO UPDATE SET at=EXCLUDED.at",
      Params().text(account).text(id).num(now));
  // Drops waiting for it can no longer be fetched by anybody else.
  run("UPDATE drop_to SET done=1 WHERE device=$2 AND drop_id IN (SELECT id FROM drops WHERE account=$1)", p);
}

bool PgTx::deviceWasUnlinked(const std::string& account, const std::string& id) {
  return run("SELECT 1 FROM unlinked_devices WHERE account=$1 AND id=$2", Params().text(account).text(id))
             .rows() > 0;
}

void PgTx::touchDevice(const std::string& account, const std::string& id, int64_t now) {
  // The parameters follow $1 to $3: the time first, then the account and the id.
  run("UPDATE devices SET last_seen=$1 WHERE account=$2 AND id=$3", Params().num(now).text(account).text(id));
}

}  // namespace lirra::sync::pg
