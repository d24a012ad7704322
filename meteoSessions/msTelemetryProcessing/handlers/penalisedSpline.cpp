#include "meteoSessions/msTelemetryProcessing/handlers/penalisedSpline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace meteoSession::telemetryProcessing {

namespace {

// The reference library's machine epsilon; its ridge term is defined by it,
// not by DBL_EPSILON.
constexpr double referenceEpsilon = 5e-16;
// Cardinal functions of a uniform cubic spline decay by 2 - sqrt(3) per node:
// beyond this many nodes their values are below 1e-11 and their squares do not
// show in the data scale.
constexpr std::ptrdiff_t cardinalReach = 20;

constexpr std::size_t band = 4;

double& at(std::vector<double>& banded, std::size_t i, std::size_t j) {
    return banded[i * band + (i - j)];
}

double at(const std::vector<double>& banded, std::size_t i, std::size_t j) {
    return banded[i * band + (i - j)];
}

// Uniform cubic B-splines B_{j-1}..B_{j+2} at t in [0, 1] of interval j.
void bsplineValues(double t, double v[4]) {
    const double u = 1.0 - t;
    const double t2 = t * t, t3 = t2 * t;
    v[0] = u * u * u / 6.0;
    v[1] = (3.0 * t3 - 6.0 * t2 + 4.0) / 6.0;
    v[2] = (-3.0 * t3 + 3.0 * t2 + 3.0 * t + 1.0) / 6.0;
    v[3] = t3 / 6.0;
}

// The natural ends (zero curvature at both end nodes) fix B_{-1} = 2 c_0 - c_1
// and B_m = 2 c_{m-1} - c_{m-2}; folds the four B-spline values of interval j
// onto the m remaining basis functions base..base+3.
void fold(std::ptrdiff_t j, std::ptrdiff_t m, const double v[4], std::ptrdiff_t& base, double out[4]) {
    base = std::min(std::max<std::ptrdiff_t>(j - 1, 0), m - 4);
    out[0] = out[1] = out[2] = out[3] = 0.0;
    for (std::ptrdiff_t q = 0; q < 4; ++q) {
        const std::ptrdiff_t k = j - 1 + q;
        if (k == -1) {
            out[0 - base] += 2.0 * v[q];
            out[1 - base] -= v[q];
        } else if (k == m) {
            out[m - 2 - base] -= v[q];
            out[m - 1 - base] += 2.0 * v[q];
        } else {
            out[k - base] += v[q];
        }
    }
}

void addOuter(std::vector<double>& banded, std::size_t base, const double a[4], const double b[4], double f) {
    for (std::size_t p = 0; p < 4; ++p)
        for (std::size_t q = 0; q <= p; ++q)
            at(banded, base + p, base + q) += f * (a[p] * b[q] + b[p] * a[q]) * 0.5;
}

double bandedQuadratic(const std::vector<double>& banded, const double* z, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k) {
        double s = at(banded, k, k) * z[k];
        for (std::size_t d = 1; d < band && d <= k - from; ++d)
            s += 2.0 * at(banded, k, k - d) * z[k - d];
        sum += s * z[k];
    }
    return sum;
}

} // namespace

void penalisedSpline::row(double s, std::size_t& base, double r[4]) const {
    const auto m = static_cast<std::ptrdiff_t>(m_);
    const auto j = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(std::floor(s)), 0, m - 2);
    double v[4];
    bsplineValues(s - static_cast<double>(j), v);
    std::ptrdiff_t b = 0;
    fold(j, m, v, b, r);
    base = static_cast<std::size_t>(b);
}

void penalisedSpline::prepareGrid(std::size_t m) {
    if (gridM_ == m)
        return;
    const auto sm = static_cast<std::ptrdiff_t>(m);
    penalty_.assign(m * band, 0.0);
    ridge_.assign(m * band, 0.0);
    normal_.assign(m * band, 0.0);
    rhs_.assign(m, 0.0);
    coef_.assign(m + 2, 0.0);
    work_.assign(3 * m, 0.0);
    cardinal_.assign(m * m, 0.0);

    // Curvature is piecewise linear: on interval j, B_{j-1..j+2}'' run from
    // (1, -2, 1, 0) to (0, 1, -2, 1), and the integral of a product of two
    // linear pieces is exact.
    const double c0[4] = {1.0, -2.0, 1.0, 0.0};
    const double c1[4] = {0.0, 1.0, -2.0, 1.0};
    for (std::ptrdiff_t j = 0; j + 1 < sm; ++j) {
        std::ptrdiff_t base = 0;
        double d0[4], d1[4];
        fold(j, sm, c0, base, d0);
        fold(j, sm, c1, base, d1);
        const auto b = static_cast<std::size_t>(base);
        addOuter(penalty_, b, d0, d0, 1.0 / 3.0);
        addOuter(penalty_, b, d1, d1, 1.0 / 3.0);
        addOuter(penalty_, b, d0, d1, 2.0 / 6.0);
    }

    // Node values: tridiagonal, unit at both ends. Its inverse's columns are
    // the cardinal functions the penalty and data scales are measured on.
    std::vector<double> lower(m, 0.0), diag(m, 0.0), upper(m, 0.0);
    m_ = m;
    for (std::size_t j = 0; j < m; ++j) {
        std::size_t base = 0;
        double r[4];
        row(static_cast<double>(j), base, r);
        for (std::size_t p = 0; p < 4; ++p) {
            const std::size_t k = base + p;
            if (k + 1 == j)
                lower[j] = r[p];
            else if (k == j)
                diag[j] = r[p];
            else if (k == j + 1)
                upper[j] = r[p];
        }
        addOuter(ridge_, base, r, r, 1.0);
    }
    // Tridiagonal LU once, then one solve per unit vector.
    std::vector<double> piv(m), up(m);
    piv[0] = diag[0];
    up[0] = upper[0] / piv[0];
    for (std::size_t j = 1; j < m; ++j) {
        piv[j] = diag[j] - lower[j] * up[j - 1];
        up[j] = upper[j] / piv[j];
    }
    penaltyMax_ = 0.0;
    for (std::size_t b = 0; b < m; ++b) {
        double* z = &cardinal_[b * m];
        for (std::size_t j = 0; j < m; ++j)
            z[j] = ((j == b ? 1.0 : 0.0) - (j ? lower[j] * z[j - 1] : 0.0)) / piv[j];
        for (std::size_t j = m - 1; j-- > 0;)
            z[j] -= up[j] * z[j + 1];
        penaltyMax_ = std::max(penaltyMax_, std::fabs(bandedQuadratic(penalty_, z, 0, m)));
    }
    gridM_ = m;
}

bool penalisedSpline::fit(const double* x, const double* y, std::size_t n, double rho) {
    m_ = 0;
    if (n < 4 || !(rho >= lowestRho && rho <= highestRho))
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            return false;

    const double lambda = std::pow(10.0, rho);

    double xa = x[0], xb = x[0];
    for (std::size_t i = 1; i < n; ++i) {
        xa = std::min(xa, x[i]);
        xb = std::max(xb, x[i]);
    }
    if (xa == xb) {
        if (xa == 0.0) {
            xa = -1.0;
            xb = 1.0;
        } else if (xa > 0.0) {
            xa = 0.5 * xa;
        } else {
            xb = 0.5 * xb;
        }
    }
    if (std::max(std::fabs(xa), std::fabs(xb)) > largestOffsetToSpan * (xb - xa))
        return false;
    const std::size_t m = n;
    prepareGrid(m);
    m_ = m;
    xa_ = xa;
    scale_ = static_cast<double>(m - 1) / (xb - xa);

    double sa = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sa += y[i];
    sa /= static_cast<double>(n);
    double sb = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sb += (y[i] - sa) * (y[i] - sa);
    sb = std::sqrt(sb / static_cast<double>(n)) + sa;
    if (sb == sa)
        sb = 2.0 * sa;
    if (sb == sa)
        sb = sa + 1.0;
    ya_ = sa;
    yScale_ = sb - sa;

    std::fill(normal_.begin(), normal_.end(), 0.0);
    std::fill(rhs_.begin(), rhs_.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t base = 0;
        double r[4];
        row((x[i] - xa) * scale_, base, r);
        addOuter(normal_, base, r, r, 1.0);
        const double yi = (y[i] - sa) / yScale_;
        for (std::size_t p = 0; p < 4; ++p)
            rhs_[base + p] += r[p] * yi;
    }

    // Largest data weight of one cardinal function, as the penalty is scaled
    // against it.
    double dataMax = 0.0;
    for (std::size_t b = 0; b < m; ++b) {
        const auto from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(b) - cardinalReach));
        const std::size_t to = std::min(m, b + static_cast<std::size_t>(cardinalReach) + 1);
        dataMax = std::max(dataMax, bandedQuadratic(normal_, &cardinal_[b * m], from, to));
    }
    const double penaltyWeight = lambda * dataMax / penaltyMax_;
    const double ridgeWeight = dataMax * (1.0 + penaltyWeight) * 10.0 * referenceEpsilon;
    for (std::size_t k = 0; k < m * band; ++k)
        normal_[k] += penaltyWeight * penalty_[k] + ridgeWeight * ridge_[k];

    // Banded Cholesky, in place.
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t lo = i >= band - 1 ? i - (band - 1) : 0;
        for (std::size_t j = lo; j <= i; ++j) {
            double sum = at(normal_, i, j);
            for (std::size_t k = std::max(lo, j >= band - 1 ? j - (band - 1) : 0); k < j; ++k)
                sum -= at(normal_, i, k) * at(normal_, j, k);
            if (i == j) {
                if (!(sum > 0.0)) {
                    m_ = 0;
                    return false;
                }
                at(normal_, i, i) = std::sqrt(sum);
            } else {
                at(normal_, i, j) = sum / at(normal_, j, j);
            }
        }
    }
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t lo = i >= band - 1 ? i - (band - 1) : 0;
        double sum = rhs_[i];
        for (std::size_t k = lo; k < i; ++k)
            sum -= at(normal_, i, k) * rhs_[k];
        rhs_[i] = sum / at(normal_, i, i);
    }
    for (std::size_t i = m; i-- > 0;) {
        double sum = rhs_[i];
        for (std::size_t k = i + 1; k < std::min(m, i + band); ++k)
            sum -= at(normal_, k, i) * rhs_[k];
        rhs_[i] = sum / at(normal_, i, i);
    }
    for (std::size_t k = 0; k < m; ++k)
        coef_[k + 1] = rhs_[k];
    coef_[0] = 2.0 * coef_[1] - coef_[2];
    coef_[m + 1] = 2.0 * coef_[m] - coef_[m - 1];
    return true;
}

double penalisedSpline::value(double x) const {
    if (m_ == 0)
        return 0.0;
    const double last = static_cast<double>(m_ - 1);
    const double s = (x - xa_) * scale_;
    double v = 0.0;
    if (s < 0.0) {
        v = (coef_[0] + 4.0 * coef_[1] + coef_[2]) / 6.0 + 0.5 * (coef_[2] - coef_[0]) * s;
    } else if (s > last) {
        const std::size_t e = m_ + 1;
        v = (coef_[e - 2] + 4.0 * coef_[e - 1] + coef_[e]) / 6.0 + 0.5 * (coef_[e] - coef_[e - 2]) * (s - last);
    } else {
        const auto j = std::min(static_cast<std::size_t>(s), m_ - 2);
        double b[4];
        bsplineValues(s - static_cast<double>(j), b);
        v = b[0] * coef_[j] + b[1] * coef_[j + 1] + b[2] * coef_[j + 2] + b[3] * coef_[j + 3];
    }
    return v * yScale_ + ya_;
}

} // namespace meteoSession::telemetryProcessing
