#pragma once
// The labels of the TAE-16 table (translation context formats::tae16FileFormat)
// and a Russian station's texts for them, as the operators' documents give
// them, not the program's catalogue.

namespace formatsTest {

struct label_t {
    const char* english;
    const char* russian;
};

inline constexpr label_t tae16RussianLabels[] = {
    {"Meteosounding data table tae-16", "ТАБЛИЦА РЕЗУЛЬТАТОВ ЗОНДИРОВАНИЯ ТАЭ-16"},
    {"Isobars", "Изобарические поверхности"},
    {"Ground layer", "Приземный слой"},
    {"Standart heights", "Стандартные высоты"},
    {"Temp specpoints", "Особые точки температуры"},
    {"Wind specpoints", "Особые точки ветра"},
    {"Tropopauses", "Тропопаузы"},
    {"Max winds", "Максимальный ветер"},
    {"Higher winds", "Наибольший ветер"},
    {"Station", "Станция"},
    {"Latitude:", "Широта:"},
    {"Longitude:", "Долгота:"},
    {"Date:", "Дата:"},
    {"Time:", "Время:"},
    {"Clouds code:", "Код Облачности:"},
    {"Average lift speed:", "Средняя скорость подъема:"},
    {"Meteo sonde:", "Радиозонд:"},
    {"N", "С"},
    {"S", "Ю"},
    {"E", "В"},
    {"W", "З"},
};

} // namespace formatsTest
