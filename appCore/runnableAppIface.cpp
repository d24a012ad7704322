#include "appCore/runnableAppIface.h"

#include "appCore/kvApplication.h"

runnableAppIface::runnableAppIface(kvApp::kvApplication* application) : application_(application) {
    if (application_)
        application_->registerRunnable(this);
}

runnableAppIface::~runnableAppIface() {
    if (application_)
        application_->unregisterRunnable(this);
}
