// The bindings' side of the parameter set: resolving a named parameter, its
// text form, and typed reads and writes.
#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"

#include "utilities/numberText.h"

#include <cctype>
#include <cmath>
#include <concepts>
#include <cstring>
#include <limits>
#include <type_traits>

namespace lcp {

namespace {

// The text read as an integer: white space, a sign and the decimal digits
// that follow; anything after them ignored; no digits read as 0.
int64_t textAsInteger(const std::string& text) {
    return kvUtils::parseInteger(text, 10).value_or(0);
}

// The text read as a floating-point number: after white space the longest
// leading decimal number (sign, digits with an optional point and fraction,
// an optional exponent); no number reads as 0.
double textAsDouble(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // The scan only marks where the number ends, and parseDouble converts that slice, so trailing
    // text such as a unit never reaches it. With " 12.5e3 m" the slice is "12.5e3", giving 12500.
    const size_t begin = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    // The count covers digits on both sides of the point, so ".5" and "5." are numbers, while a
    // lone sign or point reads as 0.
    if (digits == 0)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        // An exponent belongs to the number only when a digit follows it. Otherwise i stays in
        // front of the letter, and "3em" is read as 3 rather than refused whole.
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            i = j;
        }
    }
    return kvUtils::parseDouble(std::string_view(text).substr(begin, i - begin)).value_or(0.0);
}

// Copies the first count bytes of the value as they lie in memory, which on a little-endian host
// are its low bytes. The number 300 (0x012C) with a count of 2 gives 2C 01. The count must not
// exceed sizeof(T), or the copy would read past the value.
template <class T> std::vector<uint8_t> bytesOf(T value, size_t count = sizeof(T)) {
    std::vector<uint8_t> bytes(count);
    std::memcpy(bytes.data(), &value, count);
    return bytes;
}

// Floating point to an integer, truncated toward zero; beyond the target's
// range it saturates, NaN gives 0.
template <std::integral I> I truncated(double value) {
    // NaN compares false with both limits below, so without this test it would reach the cast,
    // where the conversion is undefined.
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    // The comparison includes equality because the largest 64-bit integers have no exact double:
    // the limit rounds up to 2^63 or 2^64, and casting that value would already overflow.
    if (value >= double(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    return static_cast<I>(value);
}

// Any numeric value to T: non-zero (NaN included) is true, floating point to
// an integer truncates, integers keep their low bits.
template <class T, class S> T convertTo(S value) {
    // Bool is itself an integral type, so it has to be taken before the truncating branch, where
    // -1.0 would saturate to the lower limit and become false.
    if constexpr (std::is_same_v<T, bool>)
        return value != 0 || (std::is_floating_point_v<S> && std::isnan(double(value)));
    else if constexpr (std::is_floating_point_v<S> && std::is_integral_v<T>)
        return truncated<T>(double(value));
    else
        return static_cast<T>(value);
}

// The text a typed value is written as into a text parameter.
template <class T> std::string textOf(T value) {
    // The last branch widens the small types to int, so that signed char and unsigned char are
    // handled as numbers and not as characters.
    if constexpr (std::is_floating_point_v<T>)
        return kvUtils::fixedText(double(value), 6);
    else if constexpr (std::is_same_v<T, bool>)
        return value ? "1" : "0";
    else if constexpr (std::is_same_v<T, unsigned int> || std::is_same_v<T, unsigned long long>)
        return kvUtils::integerText(value);
    else if constexpr (std::is_same_v<T, long long>)
        return kvUtils::integerText(value);
    else
        return kvUtils::integerText(int(value));
}

// The text read as the value of a parameter of the type and size; false for
// a type or size that takes no text.
bool encodeText(const std::string& text, uint32_t type, uint8_t size, std::vector<uint8_t>& bytes) {
    switch (type) {
    case valueType::flag:
        // Only a non-zero leading integer sets the flag: "2" stores 1, while "true" has no digits
        // and stores 0.
        bytes = {uint8_t(textAsInteger(text) != 0 ? 1 : 0)};
        break;
    case valueType::signedInteger:
        if (size != 1 && size != 2 && size != 4 && size != 8)
            return false;
        // Digits beyond the parameter's size are cut and not saturated: "300" for a one-byte
        // parameter keeps 0x2C, which is 44.
        bytes = bytesOf(textAsInteger(text), size);
        break;
    case valueType::listChoice:
        if (size != 1 && size != 2)
            return false;
        bytes = bytesOf(textAsInteger(text), size);
        break;
    case valueType::floatingPoint:
        if (size == 4)
            bytes = bytesOf(static_cast<float>(textAsDouble(text)));
        else if (size == 8)
            bytes = bytesOf(textAsDouble(text));
        else
            return false;
        break;
    case valueType::text:
        // The length limit counts bytes, and no terminator is appended.
        bytes.assign(text.begin(), text.begin() + std::min(text.size(), valueType::maxTextLength));
        break;
    default:
        return false;
    }
    return true;
}

// The number as the value of a parameter of the type and size; false for a
// type or size that takes no number.
template <class T> bool encodeNumber(T value, uint32_t type, uint8_t size, std::vector<uint8_t>& bytes) {
    switch (type) {
    case valueType::flag:
        bytes = {uint8_t(convertTo<bool>(value) ? 1 : 0)};
        break;
    case valueType::signedInteger:
    case valueType::listChoice: {
        const bool listChoice = type == valueType::listChoice;
        // Eight-byte parameters need the 64-bit path to keep their upper half. Smaller ones go
        // through 32 bits and then keep the low bytes, so 70000 for a two-byte parameter becomes
        // 4464. A list choice takes one or two bytes only.
        if (!listChoice && size == 8)
            bytes = bytesOf(convertTo<int64_t>(value));
        else if (size == 1 || size == 2 || (!listChoice && size == 4))
            bytes = bytesOf(convertTo<int32_t>(value), size);
        else
            return false;
        break;
    }
    case valueType::floatingPoint:
        if (size == 4)
            bytes = bytesOf(static_cast<float>(value));
        else if (size == 8)
            bytes = bytesOf(static_cast<double>(value));
        else
            return false;
        break;
    case valueType::text: {
        const std::string text = textOf(value);
        bytes.assign(text.begin(), text.begin() + std::min(text.size(), valueType::maxTextLength));
        break;
    }
    default:
        return false;
    }
    return true;
}

} // namespace

// Must run with the lock held, as it reads the stores. On success the result holds strong
// references, so both objects stay alive while the caller works, even though the binding keeps
// only weak ones.
bool connParameters::resolve(paramBinding& binding, resolved_t& out) {
    // A binding used with another set drops both references together. Otherwise it could go on
    // reading and writing the former set's value for as long as that lives.
    if (binding.owner != this || binding.connection != connection) {
        binding.owner = this;
        binding.connection = connection;
        binding.description.reset();
        binding.value.reset();
    }
    out.value = binding.value.lock();
    out.description = binding.description.lock();
    if (out.value && out.description)
        return true;
    // The search by name runs only when the description is gone. If just the value was missing,
    // the remembered description supplies the id, so a binding used before its value arrives does
    // not repeat the scan.
    if (!out.description) {
        const auto store = getTreeDescriptions(binding.cfgType);
        for (const auto& [id, description] : store->descriptions) {
            if (description && description->getName() == binding.name) {
                out.description = description;
                break;
            }
        }
        binding.description = out.description;
        if (!out.description)
            return false;
    }
    out.value = getTreeValues(binding.cfgType)->getValue(out.description->getId());
    binding.value = out.value;
    return out.value != nullptr;
}

bool connParameters::storeAndSend(paramBinding& binding, const resolved_t& found,
                                  std::vector<uint8_t>&& bytes) {
    // The shared value is replaced in place before the send, so other bindings of the parameter
    // see the new bytes at once. A false result from the send does not undo this.
    found.value->data() = std::move(bytes);
    // The send takes a non-const reference to the pointer, which the const result cannot provide,
    // hence the copy.
    auto value = found.value;
    return sendValueUpdateRequest(value, found.description->getId(), binding.cfgType);
}

std::string connParameters::getValueText(paramBinding& binding, const std::string& def) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    resolved_t found;
    if (!resolve(binding, found))
        return def;
    return found.value->toText();
}

template <class Encode> bool connParameters::writeBinding(paramBinding& binding, Encode&& encode) {
    // The lock spans lookup, encoding and sending, so nothing else that takes it can replace the
    // stores or the value in between.
    std::lock_guard<std::recursive_mutex> guard(lock);
    resolved_t found;
    if (!resolve(binding, found))
        return false;
    // Encoding goes into a separate buffer, which leaves the stored value untouched when the type
    // or size is refused.
    std::vector<uint8_t> bytes;
    if (!encode(found.value->getType(), found.value->getSize(), bytes))
        return false;
    return storeAndSend(binding, found, std::move(bytes));
}

bool connParameters::setValueText(paramBinding& binding, const std::string& text) {
    return writeBinding(binding, [&text](uint32_t type, uint8_t size, std::vector<uint8_t>& bytes) {
        return encodeText(text, type, size, bytes);
    });
}

template <class T> T connParameters::getBoundValue(paramBinding& binding, T def, bool* ok) {
    // Cleared before anything can return. It later reports only that the binding resolved: a text
    // value without a number still gives 0 with ok true.
    if (ok)
        *ok = false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    resolved_t found;
    if (!resolve(binding, found))
        return def;
    if (ok)
        *ok = true;
    const transValue& value = *found.value;
    // Text goes through the floating-point reader for every T, so "12.7" read as int gives 12 and
    // "1e3" gives 1000.
    if (value.getType() == valueType::text)
        return convertTo<T>(textAsDouble(std::string(value.data().begin(), value.data().end())));
    T result = def;
    value.withNumber([&result](auto number) { result = convertTo<T>(number); });
    return result;
}

template <class T> bool connParameters::setBoundValue(paramBinding& binding, T value) {
    return writeBinding(binding, [value](uint32_t type, uint8_t size, std::vector<uint8_t>& bytes) {
        return encodeNumber(value, type, size, bytes);
    });
}

// The template bodies are visible only in this source file, so each type that callers use must be
// instantiated here; any other type compiles at the caller but fails to link.
#define LCP_BOUND_VALUE_TYPE(T)                                                                              \
    template T connParameters::getBoundValue<T>(paramBinding&, T, bool*);                                    \
    template bool connParameters::setBoundValue<T>(paramBinding&, T);

LCP_BOUND_VALUE_TYPE(signed char)
LCP_BOUND_VALUE_TYPE(bool)
LCP_BOUND_VALUE_TYPE(double)
LCP_BOUND_VALUE_TYPE(float)
LCP_BOUND_VALUE_TYPE(unsigned char)
LCP_BOUND_VALUE_TYPE(int)
LCP_BOUND_VALUE_TYPE(unsigned int)
LCP_BOUND_VALUE_TYPE(short)
LCP_BOUND_VALUE_TYPE(unsigned short)
LCP_BOUND_VALUE_TYPE(long long)
LCP_BOUND_VALUE_TYPE(unsigned long long)

#undef LCP_BOUND_VALUE_TYPE

} // namespace lcp
