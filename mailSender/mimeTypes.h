#pragma once
// The content type of an attachment from its file extension.
#include <cstddef>
#include <string>

namespace mail {

inline constexpr const char* defaultContentType = "application/octet-stream";

// The extension with its dot, compared exactly (case included); anything the
// table does not list gives defaultContentType. Any thread.
std::string mimeTypeForExtension(const std::string& extension);

// The number of extensions the table lists.
size_t mimeTableSize();

} // namespace mail
