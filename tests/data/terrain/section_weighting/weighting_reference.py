#!/usr/bin/env python3
"""Independent reference of the section heights weighted by inverse distance squared.

Reads points.csv (easting;northing;height), breaklines.csv (x1;y1;x2;y2) and queries.csv
(easting;northing;radius) beside this script and prints one height per query with 6 decimals
(reference.csv holds the printed lines). A point is used when it lies within the radius and no
break line crosses the way from the query to it more than 0.2 from the point; a point closer than
0.001 gives its own height; no usable point gives 0.
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, cols):
    data = np.loadtxt(os.path.join(HERE, name), delimiter=";", ndmin=2)
    assert data.shape[1] == cols, name
    return data


def hidden(q, p, lines):
    """True for each point p (n x 2) whose way from q is crossed by a line far from p."""
    if len(lines) == 0:
        return np.zeros(len(p), dtype=bool)
    a1 = lines[:, 0:2]
    a2 = lines[:, 2:4]
    d = p - q                                  # n x 2, the ways
    e = a2 - a1                                # m x 2, the lines
    denom = d[:, None, 0] * e[None, :, 1] - d[:, None, 1] * e[None, :, 0]
    w = a1[None, :, :] - q[None, None, :]      # 1 x m x 2
    with np.errstate(divide="ignore", invalid="ignore"):
        t = (w[..., 0] * e[None, :, 1] - w[..., 1] * e[None, :, 0]) / denom
        u = (w[..., 0] * d[:, None, 1] - w[..., 1] * d[:, None, 0]) / denom
    meet = (denom != 0) & (t >= 0) & (t <= 1) & (u >= 0) & (u <= 1)
    cross = q[None, None, :] + t[..., None] * d[:, None, :]
    far = np.hypot(cross[..., 0] - p[:, None, 0], cross[..., 1] - p[:, None, 1]) > 0.2
    return np.any(meet & far, axis=1)


def height(q, radius, points, lines):
    xy = points[:, 0:2]
    dist = np.hypot(xy[:, 0] - q[0], xy[:, 1] - q[1])
    near = dist <= radius
    usable = near.copy()
    usable[near] = ~hidden(q, xy[near], lines)
    spot = np.nonzero(usable & (dist < 0.001))[0]
    if len(spot):
        return points[spot[0], 2]
    if not usable.any():
        return 0.0
    w = 1.0 / dist[usable] ** 2
    return float(np.sum(points[usable, 2] * w) / np.sum(w))


def main():
    points = load("points.csv", 3)
    lines = load("breaklines.csv", 4)
    queries = load("queries.csv", 3)
    for e, n, r in queries:
        sys.stdout.write("%.6f\n" % height(np.array([e, n]), r, points, lines))


if __name__ == "__main__":
    main()
