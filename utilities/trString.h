#pragma once
// A user-visible text with the translation context it is looked up in; the
// text is translated only where it is shown.
#include <string>

namespace dt {

class trString {
public:
    trString() = default;
    trString(const char* text) : text(text ? text : "") {}
    trString(std::string text) : text(std::move(text)) {}
    trString(std::string text, std::string context) : text(std::move(text)), context(std::move(context)) {}

    // An assigned text is never translated in its old context.
    trString& operator=(const std::string& t) {
        text = t;
        context.clear();
        return *this;
    }
    trString& operator=(const char* t) {
        text = t ? t : "";
        context.clear();
        return *this;
    }

    bool operator==(const trString& o) const { return text == o.text && context == o.context; }
    bool operator!=(const trString& o) const { return !(*this == o); }
    bool isEmpty() const { return text.empty(); }

    std::string text;
    std::string context;
};

} // namespace dt
