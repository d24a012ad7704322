#pragma once
// The main of the GUI benchmarks: a Qt application on the offscreen platform
// (unless QT_QPA_PLATFORM names another) with the resources and the light
// design, then the benchmarks.
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/guiStartup.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

inline int runGuiBenchmarks(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    guiStartup::initResources();
    DesignConfig::instance().setApplication(&application);
    DesignConfig::instance().setDesign(DesignConfig::designLightIndex);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
