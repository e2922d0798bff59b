#include <gtest/gtest.h>

#include <string>

#include "storage/pg/conn.hpp"

using lirra::sync::pg::BinaryArray;

namespace {

// Big-endian 32-bit words, the way PostgreSQL's binary form writes them.
std::string words(std::initializer_list<uint32_t> ws) {
  std::string out;
  for (uint32_t w : ws)
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((w >> shift) & 0xFF);
  return out;
}

}  // namespace

// A push's columns reach the server in this form; a wrong byte is refused by the
// server (or, worse, read as other numbers), so the layout is pinned here.
TEST(PgBinaryArray, WritesHeaderLengthsAndBigEndianElements) {
  struct Case {
    const char* name;
    BinaryArray array;
    std::string expected;
  };
  BinaryArray int8s(BinaryArray::Of::int8);
  int8s.add(int64_t{1});
  int8s.addNull();
  int8s.add(int64_t{-2});
  BinaryArray int2s(BinaryArray::Of::int2);
  int2s.add(int64_t{1});
  int2s.add(int64_t{0});
  BinaryArray texts(BinaryArray::Of::text);
  texts.add(std::string_view("ab"));
  texts.add(std::string_view(""));
  BinaryArray empty(BinaryArray::Of::text);
  Case cases[] = {
      {"int8 with a NULL", std::move(int8s),
       words({1, 1, 20, 3, 1}) + words({8, 0, 1}) + words({0xFFFFFFFF}) + words({8, 0xFFFFFFFF, 0xFFFFFFFE})},
      {"int2", std::move(int2s), words({1, 0, 21, 2, 1}) + words({2}) + std::string("\0\1", 2) + words({2}) +
                                     std::string("\0\0", 2)},
      {"text, one empty", std::move(texts), words({1, 0, 25, 2, 1}) + words({2}) + "ab" + words({0})},
      {"no elements", std::move(empty), words({1, 0, 25, 0, 1})},
  };
  for (auto& c : cases) EXPECT_EQ(c.array.data(), c.expected) << c.name;
}
