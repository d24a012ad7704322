#!/usr/bin/python3
"""Geopotential heights of the standard isobaric surfaces of an atmosphere,
by the hypsometric equation integrated upwards from the surface.

Usage: hypsometricHeights.py PROFILE.csv SURFACE_HPA
PROFILE.csv: a header line, then "geopotential m,temperature C,humidity %"
rows from the surface (the first row) upwards. Prints "hPa gpm" for every
standard surface between the surface pressure and the profile's top.

Independent of the station program: the virtual temperature with Bolton's
saturation vapour pressure, ln p integrated by the trapezoid rule on a 1 m
grid, the pressure inside the virtual temperature found by iteration.
"""
import sys

import numpy as np

G0 = 9.80665       # m/s2, the geopotential metre's gravity
RD = 287.05        # J/(kg K), dry air
EPSILON = 0.62198  # molar mass of water vapour over that of dry air
STANDARD = (1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10)


def saturation_hpa(t_c):
    return 6.112 * np.exp(17.67 * t_c / (t_c + 243.5))


def main():
    rows = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1, ndmin=2)
    p0 = float(sys.argv[2])
    h, t, rh = rows[:, 0], rows[:, 1], rows[:, 2]
    grid = np.arange(h[0], h[-1], 1.0)
    t_k = np.interp(grid, h, t) + 273.15
    vapour = np.interp(grid, h, rh) / 100.0 * saturation_hpa(t_k - 273.15)
    log_p = np.full(grid.shape, np.log(p0))
    for _ in range(5):
        virtual = t_k / (1.0 - vapour / np.exp(log_p) * (1.0 - EPSILON))
        slope = -G0 / (RD * virtual)
        steps = 0.5 * (slope[1:] + slope[:-1]) * np.diff(grid)
        log_p = np.log(p0) + np.concatenate(([0.0], np.cumsum(steps)))
    top = np.exp(log_p[-1])
    for p in STANDARD:
        if top < p < p0:
            print(p, "%.3f" % np.interp(-np.log(p), -log_p, grid))


if __name__ == "__main__":
    main()
