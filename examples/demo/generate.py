#!/usr/bin/env python3
"""Writes the demo tables of a small synthetic copper-gold deposit.

The ore body is a tabular lens striking north-south and dipping 50 degrees to the
east, thickest between the middle lines and thinning towards both ends. Five
exploration lines run east-west across it, 100 m apart. On each line three drill
holes (type 1) are drilled westwards from the hillside east of the outcrop and
curve slowly as real holes do (their surveys are desurveyed by minimum curvature
on import); on the middle line an adit (type 3, inclinations stored from the
vertical) is driven west through the lens. Samples are 2 m long around the ore,
analysed for Cu (%) and Au (g/t); a few samples have no Au assay, and one gold
assay is far above the rest, for the cap.

Also writes one area file per exploration line, areas/<line name>/area.geojson,
holding the ore area of the line's section in the attribute 面积.

Only the Python standard library is used; the output is the same on every run.
    python3 examples/demo/generate.py [output folder]   (default: this folder)
"""

import csv
import json
import math
import os
import random
import sys

DIP = 50.0            # degrees, towards the east (dip direction 90)
OUTCROP_X = 300.0     # where the hanging wall meets the reference elevation
REFERENCE_Z = 200.0
BOTTOM_Z = 20.0       # the lens is known down to this elevation
LINE_YS = [0.0, 100.0, 200.0, 300.0, 400.0]
LINE_X = (0.0, 700.0)


def surface_z(x):
    """The hillside falls gently towards the east."""
    return 230.0 - 0.12 * x


def true_thickness(y):
    """Thickest at y = 200, thinning to a few metres at the end lines."""
    return max(0.0, 16.0 * (1.0 - ((y - 200.0) / 250.0) ** 2))


def horizontal_thickness(y):
    return true_thickness(y) / math.sin(math.radians(DIP))


def hanging_wall_x(z):
    return OUTCROP_X + (REFERENCE_Z - z) / math.tan(math.radians(DIP))


def in_ore(x, y, z):
    if not BOTTOM_Z <= z <= REFERENCE_Z:
        return False
    start = hanging_wall_x(z)
    return start <= x <= start + horizontal_thickness(y)


def tangent(azimuth, from_vertical):
    a, i = math.radians(azimuth), math.radians(from_vertical)
    return (math.sin(i) * math.sin(a), math.sin(i) * math.cos(a), math.cos(i))


def min_curvature(collar, stations):
    """Positions (x east, y north, z up) of stations (depth, azimuth, angle from vertical)."""
    points = [collar]
    for (d1, a1, i1), (d2, a2, i2) in zip(stations, stations[1:]):
        t1, t2 = tangent(a1, i1), tangent(a2, i2)
        dot = max(-1.0, min(1.0, sum(p * q for p, q in zip(t1, t2))))
        dogleg = math.acos(dot)
        factor = 1.0 if dogleg == 0 else 2.0 / dogleg * math.tan(dogleg / 2.0)
        half = (d2 - d1) / 2.0 * factor
        x, y, z = points[-1]
        points.append((x + half * (t1[0] + t2[0]), y + half * (t1[1] + t2[1]), z - half * (t1[2] + t2[2])))
    return points


def position_at(collar, stations, depth):
    """Fine steps along the path, good enough to place the ore in the synthetic data."""
    fine = []
    d = 0.0
    while d < depth:
        fine.append(d)
        d += 1.0
    fine.append(depth)
    path = []
    for f in fine:
        k = max(i for i, s in enumerate(stations) if s[0] <= f) if f >= stations[0][0] else 0
        if k + 1 < len(stations):
            (d1, a1, i1), (d2, a2, i2) = stations[k], stations[k + 1]
            t = (f - d1) / (d2 - d1)
            path.append((f, a1 + t * (a2 - a1), i1 + t * (i2 - i1)))
        else:
            path.append((f, stations[-1][1], stations[-1][2]))
    return min_curvature(collar, path)[-1]


def fmt(value, places=3):
    text = f"{value:.{places}f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


class Deposit:
    def __init__(self):
        self.random = random.Random(20261222)
        self.lines, self.collars, self.surveys, self.assays = [], [], [], []

    def add_lines(self):
        for n, y in enumerate(LINE_YS, start=1):
            self.lines.append({"LINE": f"KX{n:02d}", "NAME": f"Line{n:02d}", "START_X": fmt(LINE_X[0]),
                               "START_Y": fmt(y), "END_X": fmt(LINE_X[1]), "END_Y": fmt(y)})

    def add_engineering(self, code, line, eng_type, collar, stations, stored_inclination):
        """stations: (depth, azimuth, angle from vertical); the table gets the inclination
        the way the store keeps it for the engineering's type."""
        self.collars.append({"HOLEID": code, "LINE": line, "TYPE": str(eng_type), "X": fmt(collar[0]),
                             "Y": fmt(collar[1]), "Z": fmt(collar[2])})
        for depth, azimuth, from_vertical in stations:
            self.surveys.append({"HOLEID": code, "AT": fmt(depth), "AZ": fmt(azimuth, 1),
                                 "DIP": fmt(stored_inclination(from_vertical), 1)})
        self.add_samples(code, collar, stations)

    def add_samples(self, code, collar, stations):
        end = stations[-1][0]
        ore_depths = [d for d in range(0, int(end)) if in_ore(*position_at(collar, stations, d + 0.5))]
        if not ore_depths:
            return
        start = max(0, (ore_depths[0] - 8) // 2 * 2)
        stop = min(int(end), ore_depths[-1] + 9)
        n = 1
        for depth in range(start, stop, 2):
            x, y, z = position_at(collar, stations, depth + 1.0)
            ore = in_ore(x, y, z)
            self.assays.append({"HOLEID": code, "SAMPLE": f"{code}-{n:02d}", "FROM": fmt(depth),
                                "TO": fmt(depth + 2), "Cu": self.copper(ore, y), "Au": self.gold(ore, code, n)})
            n += 1

    def copper(self, ore, y):
        if not ore:
            return fmt(self.random.uniform(0.02, 0.18), 2)
        richness = 1.0 - abs(y - 200.0) / 400.0
        return fmt(self.random.uniform(0.7, 2.6) * richness + 0.3, 2)

    def gold(self, ore, code, n):
        if self.random.random() < 0.06:
            return ""  # not analysed
        if ore and code == "ZK0302" and n == 8:
            return "38.5"  # the nugget the cap is for
        return fmt(self.random.uniform(0.4, 3.2) if ore else self.random.uniform(0.01, 0.08), 2)

    def add_holes(self):
        for n, y in enumerate(LINE_YS, start=1):
            for k, (x, dip, length) in enumerate([(350.0, 62.0, 120.0), (420.0, 66.0, 200.0),
                                                  (500.0, 70.0, 290.0)], start=1):
                drift = self.random.uniform(-0.6, 0.6)
                depths = [float(d) for d in range(0, int(length), 30)] + [length]
                # holes flatten and swing a little to the right as they deepen
                stations = [(d, 270.0 + drift + 6.0 * d / length, 90.0 - dip + 7.0 * d / length) for d in depths]
                collar = (x, y + self.random.uniform(-1.5, 1.5), surface_z(x))
                self.add_engineering(f"ZK{n:02d}{k:02d}", f"KX{n:02d}", 1, collar, stations,
                                     lambda v: 90.0 - v)

    def add_adit(self):
        # An adit on the middle line, driven west from the hillside at 140 m, rising
        # gently inwards (90.5 degrees from the vertical) so that it drains.
        collar = (520.0, 200.0, 140.0)
        stations = [(0.0, 270.0, 90.5), (100.0, 270.0, 90.5), (220.0, 271.0, 90.5)]
        self.add_engineering("PD0301", "KX03", 3, collar, stations, lambda v: v)

    def section_area(self, y):
        return horizontal_thickness(y) * (REFERENCE_Z - BOTTOM_Z)

    def section_polygon(self, y):
        """The lens on the line's section: abscissa along the line (x), elevation."""
        h = horizontal_thickness(y)
        top, bottom = hanging_wall_x(REFERENCE_Z), hanging_wall_x(BOTTOM_Z)
        return [[top, REFERENCE_Z], [top + h, REFERENCE_Z], [bottom + h, BOTTOM_Z], [bottom, BOTTOM_Z],
                [top, REFERENCE_Z]]


def write_csv(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as out:
        writer = csv.DictWriter(out, fieldnames=list(rows[0].keys()), lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    deposit = Deposit()
    deposit.add_lines()
    deposit.add_holes()
    deposit.add_adit()
    write_csv(os.path.join(folder, "lines.csv"), deposit.lines)
    write_csv(os.path.join(folder, "collars.csv"), deposit.collars)
    write_csv(os.path.join(folder, "surveys.csv"), deposit.surveys)
    write_csv(os.path.join(folder, "assays.csv"), deposit.assays)
    for line, y in zip(deposit.lines, LINE_YS):
        area_folder = os.path.join(folder, "areas", line["NAME"])
        os.makedirs(area_folder, exist_ok=True)
        polygon = [[round(a, 3), round(b, 3)] for a, b in deposit.section_polygon(y)]
        feature = {"type": "Feature",
                   "properties": {"line": line["LINE"], "面积": round(deposit.section_area(y), 2)},
                   "geometry": {"type": "Polygon", "coordinates": [polygon]}}
        with open(os.path.join(area_folder, "area.geojson"), "w", encoding="utf-8") as out:
            json.dump({"type": "FeatureCollection", "name": "ore_area", "features": [feature]}, out,
                      ensure_ascii=False, indent=1)
            out.write("\n")


if __name__ == "__main__":
    main()
