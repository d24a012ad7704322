#pragma once
// The static descriptor of an export-only text format: it saves, it does not
// load, its text is recoded by the caller's coder, and its factory makes a
// new object of the class.
#include "formats/formatBase.h"

#include <memory>

namespace formats {

template <class format_t>
fmtBasicInfo_t exportFormatInfo(const char* id, const char* name, const char* extension,
                                const char* description, bool descriptionsSupported) {
    return fmtBasicInfo_t{.id = id,
                          .name = name,
                          .className = format_t::className,
                          .extension = extension,
                          .description = description,
                          .canSave = true,
                          .canLoad = false,
                          .textFormat = 1,
                          .factory = [] { return std::unique_ptr<formatBase>(std::make_unique<format_t>()); },
                          .descriptionsSupported = descriptionsSupported};
}

} // namespace formats
