/*
 * Reads and writes the devices of an account, each keyed by account and device id. readDevice
 * turns a row into a Device, so it relies on both SELECTs listing their columns in the same order.
 * removeDevice is the only method here that touches other tables: it drops the device's keys,
 * records the unlink and closes its pending drops. deviceWasUnlinked reads that record, which none
 * of these methods clear.
 */
#include "storage/sqlite/tx.hpp"

namespace lirra::sync::sqlite {
namespace {

// Column indices 0 to 6 follow the SELECT lists in device and devices; a column added to one of
// them must be added here at the same position.
Device readDevice(Stmt& s) {
  Device d;
  d.id = s.text(0);
  d.name = s.text(1);
  d.platform = s.text(2);
  d.signKey = s.text(3);
  d.sealKey = s.text(4);
  d.lastSeen = s.num(5);
  d.createdAt = s.num(6);
  return d;
}

}  // namespace

std::optional<Device> SqliteTx::device(const std::string& account, const std::string& id) {
  auto s = db_.q("SELECT id, name, platform, sign_key, seal_key, last_seen, created_at FROM devices "
                 "WHERE account=? AND id=?");
  s.bind(account).bind(id);
  // An unknown id, or an id that belongs to another account, yields no row and so no device.
  if (!s.step()) return std::nullopt;
  return readDevice(s);
}

std::vector<Device> SqliteTx::devices(const std::string& account) {
  auto s = db_.q("SELECT id, name, platform, sign_key, seal_key, last_seen, created_at FROM devices "
                 "WHERE account=? ORDER BY created_at, id");
  s.bind(account);
  std::vector<Device> out;
  while (s.step()) out.push_back(readDevice(s));
  return out;
}

void SqliteTx::insertDevice(const std::string& account, const Device& d) {
  // This is a plain INSERT, so an account and id pair that already exists conflicts with the
  // devices primary key.
  db_.q("INSERT INTO devices(account, id, name, platform, sign_key, seal_key, last_seen, created_at) "
        "VALUES(?,?,?,?,?,?,?,?)")
      .bind(account).bind(d.id).bind(d.name).bind(d.platform).bind(d.signKey).bind(d.sealKey)
      .bind(d.lastSeen).bind(d.createdAt).run();
}

void SqliteTx::removeDevice(const std::string& account, const std::string& id, int64_t now) {
  db_.q("DELETE FROM devices WHERE account=? AND id=?").bind(account).bind(id).run();
  // Key entries held by the device go with it, so it cannot read a key version after this.
  db_.q("DELETE FROM keys WHERE account=? AND holder=?").bind(account).bind(id).run();
  // OR REPLACE lets the same id be unlinked again and only moves its time forward.
  db_.q("INSERT OR REPLACE INTO unlinked_devices(account, id, at) VALUES(?,?,?)").bind(account).bind(id)
      .bind(now).run();
  // Drops waiting for it can no longer be fetched by anybody else.
  db_.q("UPDATE drop_to SET done=1 WHERE device=? AND drop_id IN (SELECT id FROM drops WHERE account=?)")
      .bind(id).bind(account).run();
}

bool SqliteTx::deviceWasUnlinked(const std::string& account, const std::string& id) {
  auto s = db_.q("SELECT 1 FROM unlinked_devices WHERE account=? AND id=?");
  s.bind(account).bind(id);
  // This stays true even after the same id is inserted again, because nothing here deletes the
  // unlinked_devices row.
  return s.step();
}

void SqliteTx::touchDevice(const std::string& account, const std::string& id, int64_t now) {
  // An id with no row updates nothing and raises no error.
  db_.q("UPDATE devices SET last_seen=? WHERE account=? AND id=?").bind(now).bind(account).bind(id).run();
}

}  // namespace lirra::sync::sqlite
