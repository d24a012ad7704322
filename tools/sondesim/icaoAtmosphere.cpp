#include "tools/sondesim/icaoAtmosphere.h"

#include <cmath>
#include <iterator>

namespace sondeSim::icao {

namespace {
struct layer_t {
    double base;  // geopotential m
    double lapse; // K/m
};

constexpr layer_t layers[] = {{0.0, -0.0065}, {11000.0, 0.0},     {20000.0, 0.001}, {32000.0, 0.0028},
                              {47000.0, 0.0}, {51000.0, -0.0028}, {71000.0, -0.002}};

struct layerBase_t {
    double temperature; // K
    double pressure;    // hPa
};

// Temperature and pressure at the base of layer i, by going up through the
// layers below it.
layerBase_t baseOf(int i) {
    layerBase_t b{seaLevelTemperatureK, seaLevelPressureHpa};
    for (int k = 0; k < i; ++k) {
        const double dh = layers[k + 1].base - layers[k].base;
        const double top = b.temperature + layers[k].lapse * dh;
        if (layers[k].lapse == 0.0)
            b.pressure *= std::exp(-standardGravity * dh / (gasConstantAir * b.temperature));
        else
            b.pressure *=
                std::pow(top / b.temperature, -standardGravity / (layers[k].lapse * gasConstantAir));
        b.temperature = top;
    }
    return b;
}

int layerOf(double h) {
    int i = 0;
    while (i + 1 < static_cast<int>(std::size(layers)) && h >= layers[i + 1].base)
        ++i;
    return i;
}
} // namespace

double temperatureK(double geopotentialHeight) {
    const int i = layerOf(geopotentialHeight);
    return baseOf(i).temperature + layers[i].lapse * (geopotentialHeight - layers[i].base);
}

double pressureHpa(double geopotentialHeight) {
    const int i = layerOf(geopotentialHeight);
    const layerBase_t b = baseOf(i);
    const double dh = geopotentialHeight - layers[i].base;
    if (layers[i].lapse == 0.0)
        return b.pressure * std::exp(-standardGravity * dh / (gasConstantAir * b.temperature));
    const double t = b.temperature + layers[i].lapse * dh;
    return b.pressure * std::pow(t / b.temperature, -standardGravity / (layers[i].lapse * gasConstantAir));
}

double density(double geopotentialHeight) {
    return pressureHpa(geopotentialHeight) * 100.0 / (gasConstantAir * temperatureK(geopotentialHeight));
}

double seaLevelDensity() {
    return density(0.0);
}

} // namespace sondeSim::icao
