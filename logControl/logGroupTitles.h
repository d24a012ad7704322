#pragma once
// The log groups' titles are English source texts; the log configuration
// shows them translated in this context.
namespace kvLog {
inline constexpr const char* groupTitleContext = "logGroup_t";
}
