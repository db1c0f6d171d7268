// One behaviour suite for every connection type and one for every listener type. A transport
// joins them with
//   INSTANTIATE_TEST_SUITE_P(name, connectionConformance, ::testing::Values(pairMaker{...}));
//   INSTANTIATE_TEST_SUITE_P(name, listenerConformance, ::testing::Values(listenerMaker{...}));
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
  // A second Close reports the closed connection (as Go's connections do, and of two concurrent
  // Closes only one wins); false where it succeeds (RFCOMM).
  bool secondCloseFails = true;
};

inline std::ostream& operator<<(std::ostream& out, const pairMaker& m) {
  return out << m.name;
}

class connectionConformance : public ::testing::TestWithParam<pairMaker> {};

// Names an instantiation's cases after its maker (the fourth argument of
// INSTANTIATE_TEST_SUITE_P).
struct makerName {
  template <class Maker>
  std::string operator()(const ::testing::TestParamInfo<Maker>& info) const {
    return info.param.name;
  }
};

struct listenerMaker {
  std::string name;
  // A fresh listener.
  std::function<listenerPtr()> listen;
  // A connection dialled to `l`.
  std::function<connPtr(listener& l)> dial;
};

inline std::ostream& operator<<(std::ostream& out, const listenerMaker& m) {
  return out << m.name;
}

class listenerConformance : public ::testing::TestWithParam<listenerMaker> {};

// Reads exactly `n` bytes as text; a failed read fails the test.
std::string readString(connection& c, std::size_t n);

// Two ends of a TCP connection over 127.0.0.1 (dialled end first).
std::pair<connPtr, connPtr> loopbackTcpPair();

}  // namespace sail::testing
