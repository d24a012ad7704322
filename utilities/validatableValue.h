#pragma once
// A value followed by its validity flag; hardware queries and column reads
// return it so that "no answer" needs no sentinel value.
#include <type_traits>

namespace kvBaseTypes {

template <typename T> struct validatableValue {
    T value{};
    bool valid = false;

    validatableValue() = default;
    validatableValue(T v, bool isValid = true) : value(v), valid(isValid) {}

    bool isValid() const { return valid; }
};

// Stored as the value and then one flag byte, like the record fields.
static_assert(sizeof(validatableValue<bool>) == 2);
static_assert(std::is_trivially_copyable_v<validatableValue<double>>);

} // namespace kvBaseTypes
