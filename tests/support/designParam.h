#pragma once
// The name of a test parameterised over the light and the dark design.
#include "gui/guiUtils/designConfig.h"

#include <gtest/gtest.h>
#include <string>

namespace kvTest {

inline std::string designName(const ::testing::TestParamInfo<int>& info) {
    return info.param == DesignConfig::designDarkIndex ? "dark" : "light";
}

} // namespace kvTest
