// The case of a parameterised test, named: CaseName gives the name to the
// test (Cases/SomeTest.Does/TheName) and PrintTo to its parameter, so that
// the test list and every failure name the case rather than its bytes.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace orvane::test {

// A case's table row derives from it, with the name first:
// struct SizeCase : NamedCase { int size; }; SizeCase{"Empty", 0}.
struct NamedCase {
  const char* test;  // a name a test may take: letters, digits and '_'
};

// Found through the case's base; preferred to the printer of raw bytes.
template <std::derived_from<NamedCase> Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.test;
}

// The name generator of INSTANTIATE_TEST_SUITE_P.
struct CaseName {
  template <std::derived_from<NamedCase> Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.test;
  }
};

}  // namespace orvane::test
