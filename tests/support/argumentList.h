#pragma once
// A program's command line for a test: "kestrovin" and the given arguments,
// as argc and a null-terminated argv that live as long as the list.
#include <string>
#include <vector>

namespace kvTest {

class argumentList {
public:
    explicit argumentList(std::vector<std::string> args = {}) { assign(std::move(args)); }

    void assign(std::vector<std::string> args) {
        args_ = {"kestrovin"};
        args_.insert(args_.end(), args.begin(), args.end());
        argv_.clear();
        for (auto& arg : args_)
            argv_.push_back(arg.data());
        argv_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(args_.size()); }
    char** argv() { return argv_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

} // namespace kvTest
