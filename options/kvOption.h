#pragma once
// One typed option value with its own reader-writer lock, so that a value
// handed out by an options holder can be read and changed from any thread.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>

namespace kvOptions {

// Value type codes; they are also the type field of the binary option record.
enum optionValueType : int32_t {
    ovtInteger = 0,  // signed integer of width 1, 2, 4 or 8, native byte order
    ovtBoolean = 1,  // one byte, 0 or 1
    ovtFloating = 2, // IEEE 754 single (width 4) or double (width 8)
    ovtText = 3,     // UTF-8 text of any length; width is the fixed marker 32
    ovtBinary = 4,   // raw bytes; shown as "binary", never persisted
};

// The width a text value reports; the text length is the string's own.
inline constexpr int32_t textValueWidth = 32;

// True for the type and width pairs a value may hold.
bool isValidTypeWidth(int32_t type, int32_t width);

class zmOptionValue {
public:
    // Copies width bytes of raw storage (for a text value: the text bytes).
    // Used by the record readers; a pair outside the table above is kept and
    // reads as having no value.
    zmOptionValue(int32_t type, const void* bytes, int32_t width);
    // No storage, width 0.
    explicit zmOptionValue(int32_t type);
    // The typed family: storage holds a copy of the value with the width of
    // its storage type. A type code that does not fit the given value (an
    // integer code with a double) converts the value into that type, so type
    // and storage always agree.
    zmOptionValue(int32_t type, int8_t value);
    zmOptionValue(int32_t type, bool value);
    zmOptionValue(int32_t type, int32_t value);
    zmOptionValue(int32_t type, int64_t value);
    zmOptionValue(int32_t type, float value);
    zmOptionValue(int32_t type, double value);
    zmOptionValue(int32_t type, const std::string& text);
    // Without it a string literal would pick the bool constructor.
    zmOptionValue(int32_t type, const char* text);
    zmOptionValue(int32_t type, const char* text, size_t length);
    // Deep copy under the other value's shared lock; binary values and
    // invalid pairs copy as "no storage".
    zmOptionValue(const zmOptionValue& other);
    zmOptionValue& operator=(const zmOptionValue&) = delete;
    ~zmOptionValue();

    int32_t type() const;
    int32_t width() const;
    // Pointer to the stored bytes (for a text value: to the std::string), or
    // null. Only meaningful while the caller holds the lock; use readLocked.
    const void* storage() const;

    // Runs f(type, storage, width) under the shared lock, so the three are read
    // together (the record writers use it).
    template <class F> decltype(auto) readLocked(F&& f) const {
        std::shared_lock lock(lock_);
        return f(type_, storageNoLock(), width_);
    }

    bool toBool() const;
    // precision null or negative: "%f" with trailing zeros trimmed; otherwise
    // that many decimals. Numbers are C-locale, whatever the process locale.
    std::string toString(const int* precision = nullptr) const;
    // Parses the text (numbers C-locale) into the value's own type and width;
    // a number that does not parse keeps the previous value.
    void fromString(std::string_view text);
    // Stores the flag into the value's own type and width.
    void setBool(bool value);

    // Typed read. False when the requested type code differs from the value's
    // type (out untouched). True when the value is of T's kind and width (plain
    // copy). Otherwise the value is converted into out where that makes sense
    // (narrower integer, single float, boolean of any width) and false is
    // returned.
    template <class T> bool getValue(int32_t requestedType, T& out) const;

    // Typed write. When the value's type is T's kind, the storage is replaced
    // by T's width. When the value holds another type, the written value is
    // converted into the stored type and width; a text that cannot be parsed
    // into a number leaves the value as it was and returns false. A value of
    // binary or unknown type, or one without storage, takes T's type.
    template <class T> bool setValue(const T& value);

    // Frees the storage (callers hold the exclusive lock or own the object);
    // invalid type and width pairs are logged.
    void deleteValue();

private:
    enum class kind_t { boolean, integer, floating, text };
    struct typed_t {
        kind_t kind;
        int32_t width;
        int64_t i;
        double d;
        std::string_view s;
    };
    template <class T> static constexpr kind_t kindOf() {
        if constexpr (std::is_same_v<T, bool>)
            return kind_t::boolean;
        else if constexpr (std::is_integral_v<T>)
            return kind_t::integer;
        else if constexpr (std::is_floating_point_v<T>)
            return kind_t::floating;
        else
            return kind_t::text;
    }
    template <class> static constexpr bool unsupported_ = false;

    const void* storageNoLock() const;
    bool writeTyped(const typed_t& v);
    bool writeTypedNoLock(const typed_t& v);
    void storeNative(const typed_t& v);
    bool convertInto(const typed_t& v, int32_t targetWidth);
    void setIntNoLock(int64_t v, int32_t width);
    void setFloatNoLock(double v, int32_t width);
    void setBoolNoLock(bool v);
    void setTextNoLock(std::string_view text);
    int64_t intNoLock() const;  // a valid integer's value, sign-extended
    double floatNoLock() const; // a valid floating value's value
    struct readResult_t {
        bool exact = false;
        bool written = false;
        int64_t i = 0;
        double d = 0.0;
    };
    readResult_t readNumber(int32_t requestedType, kind_t kind, int32_t width, bool isSigned) const;
    bool readText(int32_t requestedType, std::string& out) const;
    void initTyped(int32_t type, const typed_t& v);

    mutable std::shared_mutex lock_;
    int32_t type_ = 0;
    int32_t width_ = 0; // 0: no storage
    // Numbers and flags live inline; text in text_; other widths (binary and
    // invalid pairs) in blob_.
    alignas(8) unsigned char inline_[8] = {};
    std::string text_;
    std::unique_ptr<unsigned char[]> blob_;
};

template <class T> bool zmOptionValue::setValue(const T& value) {
    typed_t v{kindOf<T>(), 0, 0, 0.0, {}};
    if constexpr (std::is_same_v<T, bool>) {
        v.width = 1;
        v.i = value ? 1 : 0;
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(sizeof(T) <= 8);
        v.width = static_cast<int32_t>(sizeof(T));
        v.i = static_cast<int64_t>(value);
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        v.width = static_cast<int32_t>(sizeof(T));
        v.d = static_cast<double>(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        v.width = textValueWidth;
        v.s = std::string_view(value);
    } else {
        static_assert(unsupported_<T>, "unsupported option value type");
    }
    return writeTyped(v);
}

template <class T> bool zmOptionValue::getValue(int32_t requestedType, T& out) const {
    if constexpr (std::is_same_v<T, std::string>) {
        return readText(requestedType, out);
    } else if constexpr (std::is_same_v<T, bool> || (std::is_integral_v<T> && sizeof(T) <= 8) ||
                         std::is_same_v<T, float> || std::is_same_v<T, double>) {
        readResult_t r = readNumber(requestedType, kindOf<T>(), static_cast<int32_t>(sizeof(T)),
                                    std::is_signed_v<T> || std::is_floating_point_v<T>);
        if (r.written) {
            if constexpr (std::is_same_v<T, bool>)
                out = r.i != 0;
            else if constexpr (std::is_integral_v<T>)
                out = static_cast<T>(r.i);
            else if constexpr (std::is_same_v<T, float>)
                // A double beyond the single range becomes infinity, not undefined.
                out = r.d > std::numeric_limits<float>::max()    ? std::numeric_limits<float>::infinity()
                      : r.d < -std::numeric_limits<float>::max() ? -std::numeric_limits<float>::infinity()
                                                                 : static_cast<float>(r.d);
            else
                out = r.d;
        }
        return r.exact;
    } else {
        static_assert(unsupported_<T>, "unsupported option value type");
    }
}

} // namespace kvOptions
