#pragma once
// The "round" spacing of the grid lines and scale labels of a plot axis.
#include <vector>

// The smallest mantissa x 10^exponent (from the lists, exponents outer,
// mantissas inner, each in the order given) strictly above minSpacing and
// strictly below the fallback ceil(minSpacing / 10) x 100, else the fallback.
// decimals, when given, receives the decimals needed to print the step (0 for
// the fallback and for whole steps).
double calcGridStep(double minSpacing, const std::vector<double>& mantissas, const std::vector<double>& exponents,
                    int* decimals = nullptr);
