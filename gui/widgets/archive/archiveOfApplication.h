#pragma once
// The archive controller the archive views read; null when the application
// runs without an archive.
#include "application/core/kvApplication.h"
#include "archive/archiveHost.h"

inline archive::archiveController* archiveControllerOf(const kvApp::kvApplication& application) {
    archive::archiveHost* host = archive::archiveHost::of(application);
    return host ? &host->controller() : nullptr;
}
