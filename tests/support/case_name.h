// Names parameterised test cases after the `name` field of their case struct:
//   INSTANTIATE_TEST_SUITE_P(Cases, MyTest, testing::ValuesIn(kCases), test::CaseName());
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace halvik::test {

struct CaseName {
  template <class T>
  std::string operator()(const testing::TestParamInfo<T>& p) const {
    return p.param.name;
  }
};

}  // namespace halvik::test
