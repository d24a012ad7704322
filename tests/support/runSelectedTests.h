#pragma once
// Runs the tests the command line selects and fails when it selects none: a
// CTest entry whose filter matches nothing would otherwise pass without
// having tested anything.
#include <gtest/gtest.h>

#include <cstdio>

namespace kvTest {

inline int runSelectedTests() {
    const int result = RUN_ALL_TESTS();
    if (result == 0 && !::testing::GTEST_FLAG(list_tests) &&
        ::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "No test matches the filter \"%s\".\n", ::testing::GTEST_FLAG(filter).c_str());
        return 1;
    }
    return result;
}

} // namespace kvTest
