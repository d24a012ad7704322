#pragma once
// Runs test code the way the program runs once its GUI toolkit has started:
// the process locale taken from the environment (setlocale(LC_ALL, "")) and
// then switched to a locale whose decimal separator is a comma. Machine text
// written or read under it must still use '.'.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <optional>
#include <string>

namespace kvTest {

// scripts/setup.sh generates both.
inline constexpr const char* commaLocales[] = {"de_DE.UTF-8", "ru_RU.UTF-8"};

// Switches the whole process for its lifetime and restores the locale it
// found.
class scopedLocale {
public:
    explicit scopedLocale(const char* name) {
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous_ = current ? current : "C";
        std::setlocale(LC_ALL, "");
        switched_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~scopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    scopedLocale(const scopedLocale&) = delete;
    scopedLocale& operator=(const scopedLocale&) = delete;

    // True when the switch took and the C library now writes a decimal comma.
    bool commaActive() const {
        return switched_ && std::string(std::localeconv()->decimal_point) == ",";
    }

private:
    std::string previous_;
    bool switched_ = false;
};

// Each test of a fixture derived from this runs once per comma locale
// (instantiate with KV_INSTANTIATE_COMMA_LOCALES). A missing locale fails the
// test: a check that ran under '.' would prove nothing.
class commaLocaleTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        locale_.emplace(GetParam());
        ASSERT_TRUE(locale_->commaActive())
            << GetParam() << " is not available or writes no decimal comma; scripts/setup.sh generates it";
    }
    void TearDown() override { locale_.reset(); }

private:
    std::optional<scopedLocale> locale_;
};

inline std::string localeTestName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace kvTest

#define KV_INSTANTIATE_COMMA_LOCALES(fixture)                                                             \
    INSTANTIATE_TEST_SUITE_P(CommaLocales, fixture, ::testing::ValuesIn(kvTest::commaLocales),              \
                             kvTest::localeTestName)
