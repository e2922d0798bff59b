#pragma once
// Bytes between the platform interfaces (std::vector) and Qt (QByteArray).
#include <QByteArray>

#include <cstdint>
#include <vector>

namespace lirra::platform::x11 {

inline std::vector<std::uint8_t> to_bytes(const QByteArray& data) {
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

inline QByteArray to_qbytes(const std::vector<std::uint8_t>& data) {
  return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

}  // namespace lirra::platform::x11
