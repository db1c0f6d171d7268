// One behaviour suite for every connection type. A transport joins it with
//   INSTANTIATE_TEST_SUITE_P(name, connectionConformance, ::testing::Values(pairMaker{...}));
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "net/connection.h"

namespace sail::testing {

struct pairMaker {
  std::string name;
  // Two connected ends of a fresh connection.
  std::function<std::pair<connPtr, connPtr>()> make;
};

inline std::ostream& operator<<(std::ostream& out, const pairMaker& m) {
  return out << m.name;
}

class connectionConformance : public ::testing::TestWithParam<pairMaker> {};

// Reads exactly `n` bytes as text; a failed read fails the test.
std::string readString(connection& c, std::size_t n);

// Two ends of a TCP connection over 127.0.0.1 (dialled end first).
std::pair<connPtr, connPtr> loopbackTcpPair();

}  // namespace sail::testing
