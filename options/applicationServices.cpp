#include "options/applicationServices.h"

#include <mutex>

namespace kvOptions {

namespace {

std::mutex g_servicesMutex;
std::shared_ptr<applicationServices> g_services;

} // namespace

void setApplicationServices(std::shared_ptr<applicationServices> services) {
    std::lock_guard lock(g_servicesMutex);
    g_services = std::move(services);
}

std::shared_ptr<applicationServices> getApplicationServices() {
    std::lock_guard lock(g_servicesMutex);
    return g_services;
}

} // namespace kvOptions
