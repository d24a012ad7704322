/*
 * Gives targets a common way to ask whether a file is text and to fetch its content, from a stream
 * or from bytes.
 */
#include "reports/targets/targetBase.h"

#include "formats/formatsHost.h"
#include "reports/reportContext.h"
#include "reports/reportsController.h"

#include <istream>

namespace reports {

bool targetBase::isTextFormat(const targetData_t& data) const {
    auto host = context_->controller().formats();
    if (!host)
        return false;
    const auto info = host->registry().getInfoById(data.formatId);
    return !info.id.empty() && info.textFormat == 1;
}

bool targetBase::readContent(targetData_t& data, std::string& out) {
    if (!data.stream) {
        out.assign(data.bytes.begin(), data.bytes.end());
        return true;
    }
    std::iostream& stream = *data.stream;
    // Error flags left by an earlier reader would make the seeks fail, so they are cleared first.
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    // tellg() reports failure as -1, which must not reach resize().
    if (size < 0 || !stream)
        return false;
    out.resize(static_cast<size_t>(size));
    stream.read(out.data(), size);
    return !stream.fail() && !stream.bad();
}

} // namespace reports
