#include "tools/sondesim/rawSampleWriter.h"

namespace sondeSim {

rawSampleWriter::~rawSampleWriter() {
    close();
}

bool rawSampleWriter::open(const std::string& path) {
    close();
    failed_ = false;
    if (path == "-") {
        file_ = stdout;
        ownsFile_ = false;
    } else {
        file_ = std::fopen(path.c_str(), "wb");
        ownsFile_ = true;
    }
    return file_ != nullptr;
}

bool rawSampleWriter::put(const int8_t* samples, size_t n, uint64_t) {
    if (!file_ || failed_)
        return false;
    failed_ = std::fwrite(samples, 1, n, file_) != n;
    return !failed_;
}

bool rawSampleWriter::close() {
    if (!file_)
        return !failed_;
    const bool flushed = std::fflush(file_) == 0;
    const bool closed = !ownsFile_ || std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && closed && !failed_;
}

} // namespace sondeSim
