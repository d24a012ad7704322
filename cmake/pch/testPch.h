// The standard headers and the test framework's, for every core test source.
#pragma once
#include "stdPch.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
