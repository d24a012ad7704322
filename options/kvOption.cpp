#include "options/kvOption.h"

#include "logControl/processLogger.h"
#include "utilities/numberText.h"
#include "utilities/numericUtils.h"
#include "utilities/stringUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

KV_LOG_GROUP("optn", "Options record", 4);

namespace kvOptions {

namespace {

bool isIntWidth(int32_t w) {
    return w == 1 || w == 2 || w == 4 || w == 8;
}

bool isFloatWidth(int32_t w) {
    return w == 4 || w == 8;
}

// double -> integer of the given width and signedness, towards zero, clamped;
// NaN gives 0. Avoids the undefined out-of-range conversion.
int64_t clampToInt(double d, int32_t width, bool isSigned) {
    if (std::isnan(d))
        return 0;
    const int bits = width * 8;
    if (isSigned) {
        const double hi = std::ldexp(1.0, bits - 1); // exclusive
        if (d >= hi)
            return bits == 64 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(hi) - 1;
        if (d <= -hi)
            return bits == 64 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(hi);
        return static_cast<int64_t>(d);
    }
    if (d <= 0)
        return 0;
    const double hi = std::ldexp(1.0, bits);
    if (d >= hi)
        return bits == 64 ? -1 /* all ones */ : static_cast<int64_t>(hi) - 1;
    return static_cast<int64_t>(static_cast<uint64_t>(d));
}

float toFloat(double d) {
    if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

bool textIsFalse(std::string_view t) {
    return t == "0" || t == "-" || t == "no" || t == "false";
}

} // namespace

bool isValidTypeWidth(int32_t type, int32_t width) {
    switch (type) {
    case ovtInteger:
        return isIntWidth(width);
    case ovtBoolean:
        return width == 1;
    case ovtFloating:
        return isFloatWidth(width);
    case ovtText:
        return width == textValueWidth;
    case ovtBinary:
        return width >= 0;
    default:
        return false;
    }
}

// ---- construction -------------------------------------------------------------------------------------

zmOptionValue::zmOptionValue(int32_t type, const void* bytes, int32_t width) : type_(type) {
    if (type == ovtText) {
        width_ = textValueWidth;
        if (bytes && width > 0)
            text_.assign(static_cast<const char*>(bytes), static_cast<size_t>(width));
        return;
    }
    if (!bytes || width <= 0)
        return;
    if (width <= 8) {
        std::memcpy(inline_, bytes, static_cast<size_t>(width));
    } else {
        blob_ = std::make_unique<unsigned char[]>(static_cast<size_t>(width));
        std::memcpy(blob_.get(), bytes, static_cast<size_t>(width));
    }
    width_ = width;
}

zmOptionValue::zmOptionValue(int32_t type) : type_(type) {}

zmOptionValue::zmOptionValue(int32_t type, int8_t value) : type_(type) {
    initTyped(type, typed_t{kind_t::integer, 1, value, 0.0, {}});
}

zmOptionValue::zmOptionValue(int32_t type, bool value) : type_(type) {
    initTyped(type, typed_t{kind_t::boolean, 1, value ? 1 : 0, 0.0, {}});
}

zmOptionValue::zmOptionValue(int32_t type, int32_t value) : type_(type) {
    initTyped(type, typed_t{kind_t::integer, 4, value, 0.0, {}});
}

zmOptionValue::zmOptionValue(int32_t type, int64_t value) : type_(type) {
    initTyped(type, typed_t{kind_t::integer, 8, value, 0.0, {}});
}

zmOptionValue::zmOptionValue(int32_t type, float value) : type_(type) {
    initTyped(type, typed_t{kind_t::floating, 4, 0, value, {}});
}

zmOptionValue::zmOptionValue(int32_t type, double value) : type_(type) {
    initTyped(type, typed_t{kind_t::floating, 8, 0, value, {}});
}

zmOptionValue::zmOptionValue(int32_t type, const std::string& text) : type_(type) {
    initTyped(type, typed_t{kind_t::text, textValueWidth, 0, 0.0, text});
}

zmOptionValue::zmOptionValue(int32_t type, const char* text) : type_(type) {
    initTyped(type, typed_t{kind_t::text, textValueWidth, 0, 0.0, std::string_view(text ? text : "")});
}

zmOptionValue::zmOptionValue(int32_t type, const char* text, size_t length) : type_(type) {
    initTyped(type, typed_t{kind_t::text, textValueWidth, 0, 0.0,
                            std::string_view(text ? text : "", text ? length : 0)});
}

void zmOptionValue::initTyped(int32_t type, const typed_t& v) {
    // Not shared yet: no lock needed.
    type_ = type;
    width_ = 0;
    writeTypedNoLock(v);
}

zmOptionValue::zmOptionValue(const zmOptionValue& other) {
    std::shared_lock lock(other.lock_);
    type_ = other.type_;
    if (other.width_ == 0)
        return;
    switch (type_) {
    case ovtBoolean:
        // The width is copied as it is; only the first byte carries the flag.
        if (other.width_ <= 8) {
            std::memcpy(inline_, other.inline_, static_cast<size_t>(other.width_));
        } else {
            blob_ = std::make_unique<unsigned char[]>(static_cast<size_t>(other.width_));
            std::memcpy(blob_.get(), other.blob_.get(), static_cast<size_t>(other.width_));
        }
        width_ = other.width_;
        break;
    case ovtInteger:
        if (isIntWidth(other.width_)) {
            std::memcpy(inline_, other.inline_, 8);
            width_ = other.width_;
        }
        break;
    case ovtFloating:
        if (isFloatWidth(other.width_)) {
            std::memcpy(inline_, other.inline_, 8);
            width_ = other.width_;
        }
        break;
    case ovtText:
        text_ = other.text_;
        width_ = textValueWidth;
        break;
    default:
        break; // binary and unknown types copy as "no storage"
    }
}

zmOptionValue::~zmOptionValue() {
    deleteValue();
}

// ---- plain accessors ----------------------------------------------------------------------------------

int32_t zmOptionValue::type() const {
    std::shared_lock lock(lock_);
    return type_;
}

int32_t zmOptionValue::width() const {
    std::shared_lock lock(lock_);
    return width_;
}

const void* zmOptionValue::storage() const {
    std::shared_lock lock(lock_);
    return storageNoLock();
}

const void* zmOptionValue::storageNoLock() const {
    if (width_ == 0)
        return nullptr;
    if (type_ == ovtText)
        return &text_;
    if (width_ <= 8)
        return inline_;
    return blob_.get();
}

int64_t zmOptionValue::intNoLock() const {
    switch (width_) {
    case 1: {
        int8_t v;
        std::memcpy(&v, inline_, 1);
        return v;
    }
    case 2: {
        int16_t v;
        std::memcpy(&v, inline_, 2);
        return v;
    }
    case 4: {
        int32_t v;
        std::memcpy(&v, inline_, 4);
        return v;
    }
    case 8: {
        int64_t v;
        std::memcpy(&v, inline_, 8);
        return v;
    }
    default:
        return 0;
    }
}

double zmOptionValue::floatNoLock() const {
    if (width_ == 4) {
        float f;
        std::memcpy(&f, inline_, 4);
        return f;
    }
    if (width_ == 8) {
        double d;
        std::memcpy(&d, inline_, 8);
        return d;
    }
    return 0.0;
}

// ---- conversions --------------------------------------------------------------------------------------

bool zmOptionValue::toBool() const {
    std::shared_lock lock(lock_);
    if (width_ == 0)
        return false;
    switch (type_) {
    case ovtInteger:
        return isIntWidth(width_) && intNoLock() != 0;
    case ovtFloating:
        return isFloatWidth(width_) && floatNoLock() != 0.0; // NaN counts as true
    case ovtText:
        return !textIsFalse(text_);
    case ovtBoolean:
    case ovtBinary: {
        const void* p = storageNoLock();
        return *static_cast<const unsigned char*>(p) != 0;
    }
    default:
        return false;
    }
}

std::string zmOptionValue::toString(const int* precision) const {
    std::shared_lock lock(lock_);
    if (width_ == 0)
        return {};
    switch (type_) {
    case ovtInteger:
        return isIntWidth(width_) ? kvUtils::integerText(intNoLock()) : std::string("0");
    case ovtBoolean:
        return *static_cast<const unsigned char*>(storageNoLock()) != 0 ? "1" : "0";
    case ovtFloating: {
        if (!isFloatWidth(width_))
            return "0";
        const double d = floatNoLock();
        if (precision && *precision >= 0)
            return kvUtils::fixedText(d, *precision);
        return kvUtils::trimTrailingZeros(kvUtils::fixedText(d, 6));
    }
    case ovtText:
        return text_;
    case ovtBinary:
        return "binary";
    default:
        return {};
    }
}

void zmOptionValue::fromString(std::string_view text) {
    std::unique_lock lock(lock_);
    switch (type_) {
    case ovtBoolean:
        setBoolNoLock(!(text == "0" || text == "no"));
        break;
    case ovtInteger: {
        int32_t w = width_ == 0 ? 8 : width_;
        if (!isIntWidth(w))
            break;
        const int64_t previous = width_ == 0 ? 0 : intNoLock();
        const std::string s(text);
        const int64_t v = w == 8 ? kvUtils::textToLLong(s, previous)
                                 : kvUtils::textToInt(s, static_cast<int32_t>(previous));
        setIntNoLock(v, w);
        break;
    }
    case ovtFloating: {
        int32_t w = width_ == 0 ? 8 : width_;
        if (!isFloatWidth(w))
            break;
        if (w == 4) {
            const float previous = width_ == 0 ? 0.0f : static_cast<float>(floatNoLock());
            setFloatNoLock(kvUtils::parseFloat(text).value_or(previous), 4);
        } else {
            const double previous = width_ == 0 ? 0.0 : floatNoLock();
            setFloatNoLock(kvUtils::parseDouble(text).value_or(previous), 8);
        }
        break;
    }
    case ovtText:
        setTextNoLock(text);
        break;
    default:
        break;
    }
}

void zmOptionValue::setBool(bool value) {
    std::unique_lock lock(lock_);
    switch (type_) {
    case ovtBoolean:
        setBoolNoLock(value);
        break;
    case ovtInteger: {
        int32_t w = width_ == 0 ? 8 : width_;
        if (isIntWidth(w))
            setIntNoLock(value ? 1 : 0, w);
        break;
    }
    case ovtFloating: {
        int32_t w = width_ == 0 ? 8 : width_;
        if (isFloatWidth(w))
            setFloatNoLock(value ? 1.0 : 0.0, w);
        break;
    }
    case ovtText:
        setTextNoLock(value ? "1" : "0");
        break;
    default:
        break;
    }
}

// ---- typed read ---------------------------------------------------------------------------------------

zmOptionValue::readResult_t zmOptionValue::readNumber(int32_t requestedType, kind_t kind, int32_t width,
                                                      bool isSigned) const {
    readResult_t r;
    std::shared_lock lock(lock_);
    if (requestedType != type_ || width_ == 0)
        return r;
    const bool sameKind = (kind == kind_t::integer && type_ == ovtInteger) ||
                          (kind == kind_t::boolean && type_ == ovtBoolean) ||
                          (kind == kind_t::floating && type_ == ovtFloating);
    switch (type_) {
    case ovtInteger:
        if (!isIntWidth(width_))
            return r;
        r.i = intNoLock();
        r.d = static_cast<double>(r.i);
        break;
    case ovtBoolean:
        if (!isIntWidth(width_))
            return r;
        r.i = *static_cast<const unsigned char*>(storageNoLock()) != 0 ? 1 : 0;
        if (width_ > 1) {
            // A wider boolean counts as true when any of its bytes is set.
            r.i = 0;
            for (int32_t k = 0; k < width_; ++k)
                r.i |= inline_[k] != 0;
        }
        r.d = static_cast<double>(r.i);
        break;
    case ovtFloating:
        if (!isFloatWidth(width_))
            return r;
        r.d = floatNoLock();
        r.i = kind == kind_t::boolean ? (r.d != 0.0 ? 1 : 0) : clampToInt(r.d, width, isSigned);
        break;
    default:
        return r;
    }
    r.written = true;
    r.exact = sameKind && width_ == width;
    return r;
}

bool zmOptionValue::readText(int32_t requestedType, std::string& out) const {
    std::shared_lock lock(lock_);
    if (requestedType != type_ || type_ != ovtText || width_ == 0)
        return false;
    out = text_;
    return true;
}

// ---- typed write --------------------------------------------------------------------------------------

bool zmOptionValue::writeTyped(const typed_t& v) {
    std::unique_lock lock(lock_);
    return writeTypedNoLock(v);
}

bool zmOptionValue::writeTypedNoLock(const typed_t& v) {
    kind_t own;
    int32_t naturalWidth;
    switch (type_) {
    case ovtInteger:
        own = kind_t::integer;
        naturalWidth = 8;
        break;
    case ovtBoolean:
        own = kind_t::boolean;
        naturalWidth = 1;
        break;
    case ovtFloating:
        own = kind_t::floating;
        naturalWidth = 8;
        break;
    case ovtText:
        own = kind_t::text;
        naturalWidth = textValueWidth;
        break;
    default:
        // Binary or unknown: nothing to convert into, the value takes the
        // written type.
        storeNative(v);
        return true;
    }
    if (own == v.kind) {
        storeNative(v);
        return true;
    }
    return convertInto(v, isValidTypeWidth(type_, width_) ? width_ : naturalWidth);
}

void zmOptionValue::storeNative(const typed_t& v) {
    // Freed by the old type before the type changes.
    deleteValue();
    switch (v.kind) {
    case kind_t::boolean:
        type_ = ovtBoolean;
        setBoolNoLock(v.i != 0);
        break;
    case kind_t::integer:
        type_ = ovtInteger;
        setIntNoLock(v.i, v.width);
        break;
    case kind_t::floating:
        type_ = ovtFloating;
        setFloatNoLock(v.d, v.width);
        break;
    case kind_t::text:
        type_ = ovtText;
        setTextNoLock(v.s);
        break;
    }
}

bool zmOptionValue::convertInto(const typed_t& v, int32_t w) {
    switch (type_) {
    case ovtInteger: {
        int64_t x = 0;
        if (v.kind == kind_t::boolean || v.kind == kind_t::integer) {
            // As a text would be parsed: 32-bit saturation below width 8, then cut.
            x = w == 8 ? v.i
                       : std::clamp<int64_t>(v.i, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max());
        } else if (v.kind == kind_t::floating) {
            x = clampToInt(v.d, w, true);
        } else {
            const std::string s(v.s);
            // A sentinel pair tells "no digits" apart from any parsed value.
            const int64_t a = kvUtils::textToLLong(s, 0), b = kvUtils::textToLLong(s, 1);
            if (a != b)
                return false;
            x = w == 8 ? a : kvUtils::textToInt(s, 0);
        }
        setIntNoLock(x, w);
        return true;
    }
    case ovtBoolean: {
        bool b;
        if (v.kind == kind_t::integer)
            b = v.i != 0;
        else if (v.kind == kind_t::floating)
            b = v.d != 0.0;
        else
            b = !textIsFalse(v.s);
        setBoolNoLock(b);
        return true;
    }
    case ovtFloating: {
        double d = 0.0;
        if (v.kind == kind_t::boolean || v.kind == kind_t::integer) {
            d = static_cast<double>(v.i);
        } else if (const auto parsed = kvUtils::parseDouble(v.s)) {
            d = *parsed;
        } else {
            return false;
        }
        setFloatNoLock(d, w);
        return true;
    }
    case ovtText:
        if (v.kind == kind_t::boolean)
            setTextNoLock(v.i ? "1" : "0");
        else if (v.kind == kind_t::integer)
            setTextNoLock(kvUtils::integerText(v.i));
        else if (v.width == 4)
            setTextNoLock(kvUtils::shortestText(toFloat(v.d)));
        else
            setTextNoLock(kvUtils::shortestText(v.d));
        return true;
    default:
        return false;
    }
}

void zmOptionValue::setIntNoLock(int64_t v, int32_t width) {
    deleteValue();
    switch (width) {
    case 1: {
        const int8_t x = static_cast<int8_t>(v);
        std::memcpy(inline_, &x, 1);
        break;
    }
    case 2: {
        const int16_t x = static_cast<int16_t>(v);
        std::memcpy(inline_, &x, 2);
        break;
    }
    case 4: {
        const int32_t x = static_cast<int32_t>(v);
        std::memcpy(inline_, &x, 4);
        break;
    }
    default:
        width = 8;
        std::memcpy(inline_, &v, 8);
        break;
    }
    width_ = width;
}

void zmOptionValue::setFloatNoLock(double v, int32_t width) {
    deleteValue();
    if (width == 4) {
        const float f = toFloat(v);
        std::memcpy(inline_, &f, 4);
    } else {
        width = 8;
        std::memcpy(inline_, &v, 8);
    }
    width_ = width;
}

void zmOptionValue::setBoolNoLock(bool v) {
    deleteValue();
    std::memset(inline_, 0, sizeof inline_);
    inline_[0] = v ? 1 : 0;
    width_ = 1;
}

void zmOptionValue::setTextNoLock(std::string_view text) {
    if (width_ == 0 || type_ != ovtText)
        deleteValue();
    text_.assign(text.data(), text.size());
    width_ = textValueWidth;
}

void zmOptionValue::deleteValue() {
    const int32_t width = width_;
    width_ = 0;
    if (width == 0)
        return;
    switch (type_) {
    case ovtBoolean:
        break;
    case ovtInteger:
        if (!isIntWidth(width))
            KVLOGO_E << "Unknown option int subtype for deleting, size: " << width;
        break;
    case ovtFloating:
        if (!isFloatWidth(width))
            KVLOGO_E << "Unknown option float subtype for deleting, size: " << width;
        break;
    case ovtText:
        text_.clear();
        text_.shrink_to_fit();
        break;
    default:
        KVLOGO_E << "Unknown option data type for deleting, size: " << width << ", dtype: " << type_;
        break;
    }
    // Unlike a raw allocation, the storage here is always reclaimed.
    blob_.reset();
    std::memset(inline_, 0, sizeof inline_);
}

} // namespace kvOptions
