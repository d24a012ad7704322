#pragma once
// Base of the objects that the application prepares and starts when it runs
// (components, controllers that need the whole system built first). The
// object lists itself with its application while it lives.
namespace kvApp {
class kvApplication;
}

class runnableAppIface {
public:
    // Lists the object with the application (none when null).
    explicit runnableAppIface(kvApp::kvApplication* application);
    // Unlists the object; waits for a prepare or run pass in progress.
    virtual ~runnableAppIface();
    runnableAppIface(const runnableAppIface&) = delete;
    runnableAppIface& operator=(const runnableAppIface&) = delete;

    // Called on the main thread with the application's runnable list read
    // lock held: neither may list or unlist runnable objects.
    // After every runnable object was prepared, the running flag is set and
    // run is called on each.
    virtual void run() {}
    // Before the application's running flag is set.
    virtual void prepare() {}

protected:
    kvApp::kvApplication* runnableApplication() const { return application_; }

private:
    kvApp::kvApplication* const application_;
};
