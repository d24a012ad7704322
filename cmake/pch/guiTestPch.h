// The standard, Qt and test framework headers of the GUI tests.
#pragma once
#include "qtPch.h"
#include <QtTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
