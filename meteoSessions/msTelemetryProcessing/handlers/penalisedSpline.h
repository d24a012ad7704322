#pragma once
// Penalised least-squares cubic spline, as the filters have always used it:
// as many basis functions as points, a natural cubic spline on a uniform grid
// over [min x, max x], curvature penalty 10^rho scaled by the data and the
// penalty's own size, and the tiny ridge term that keeps the system definite.
// Solved in the B-spline basis as a banded system (bandwidth 3); buffers are
// kept between fits so that a fit of a known size allocates nothing.
#include <cstddef>
#include <vector>

namespace meteoSession::telemetryProcessing {

class penalisedSpline {
public:
    // Beyond this rho range the library's own dense system is too
    // ill-conditioned to be reproduced: its result drifts by about
    // 10^(rho - 15) of the data at the top, and at the bottom wherever grid
    // cells hold no point. Callers keep the library fit there.
    static constexpr double lowestRho = -6.0;
    static constexpr double highestRho = 5.0;
    // The library stores its knots as absolute abscissas; far from zero
    // against the span (epoch seconds over two minutes) their rounding shows
    // in its values, so such windows are left to it as well.
    static constexpr double largestOffsetToSpan = 1e6;

    // Needs n >= 4 finite points, rho in [lowestRho, highestRho] and
    // abscissas within largestOffsetToSpan; returns false (and keeps no fit)
    // otherwise or when the system is not positive definite.
    bool fit(const double* x, const double* y, std::size_t n, double rho);
    // The fitted spline; linear beyond the fitted range.
    double value(double x) const;

private:
    // Basis row at grid position s: four values for the basis functions
    // base..base+3.
    void row(double s, std::size_t& base, double r[4]) const;
    void prepareGrid(std::size_t m);

    std::size_t m_ = 0;          // basis functions of the current fit
    std::size_t gridM_ = 0;      // size the grid-only tables below belong to
    std::vector<double> penalty_;  // banded curvature penalty, lower band, 4 per row
    std::vector<double> ridge_;    // banded (node values)^T (node values)
    std::vector<double> cardinal_; // node-value interpolation inverse, m x m, column-major
    double penaltyMax_ = 0.0;    // largest curvature integral of a cardinal function
    std::vector<double> normal_;   // banded normal matrix, then its Cholesky factor
    std::vector<double> rhs_;
    std::vector<double> coef_;     // m + 2 B-spline coefficients, natural ends folded out
    std::vector<double> work_;
    double xa_ = 0.0;
    double scale_ = 1.0;         // grid units per x unit
    double ya_ = 0.0;
    double yScale_ = 1.0;
};

} // namespace meteoSession::telemetryProcessing
