#!/usr/bin/env python3
"""Writes sculpture.obj: the demo's stored sculpture, a stepped figure of stacked blocks in
five objects (plinth, terraces, tower, ring, crown), so that single objects can be picked
out of it. Run it from this folder after changing the figure: python3 make_sculpture.py"""
import math

objects = []  # (name, [boxes]); a box is (centre, half extents, rotation about y)

plinth = []
for i in range(5):
    for j in range(5):
        h = 0.18 + 0.12 * ((i * 3 + j * 7) % 4)
        plinth.append((((i - 2) * 0.9, h, (j - 2) * 0.9), (0.42, h, 0.42), 0.0))
objects.append(("plinth", plinth))

terraces = []
for level, (n, size, y) in enumerate([(3, 0.55, 1.05), (2, 0.5, 1.75)]):
    for i in range(n):
        for j in range(n):
            c = ((i - (n - 1) / 2) * size * 2.05, y, (j - (n - 1) / 2) * size * 2.05)
            terraces.append((c, (size, 0.3 + 0.05 * level, size), 0.0))
objects.append(("terraces", terraces))

tower = []
for k in range(5):
    s = 0.62 - 0.08 * k
    tower.append(((0, 2.35 + k * 0.5, 0), (s, 0.22, s), k * math.pi / 10))
objects.append(("tower", tower))

ring = []
for k in range(12):
    a = k * 2 * math.pi / 12
    ring.append(((3.1 * math.cos(a), 0.9 + 0.45 * math.sin(3 * a), 3.1 * math.sin(a)),
                 (0.22, 0.22, 0.22), a))
objects.append(("ring", ring))

objects.append(("crown", [((0, 5.3, 0), (0.55, 0.55, 0.55), math.pi / 4)]))

FACES = [  # corner signs (x, y, z) counter-clockwise seen from outside
    [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)],      # +z
    [(1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, -1)],  # -z
    [(1, -1, 1), (1, -1, -1), (1, 1, -1), (1, 1, 1)],      # +x
    [(-1, -1, -1), (-1, -1, 1), (-1, 1, 1), (-1, 1, -1)],  # -x
    [(-1, 1, 1), (1, 1, 1), (1, 1, -1), (-1, 1, -1)],      # +y
    [(-1, -1, -1), (1, -1, -1), (1, -1, 1), (-1, -1, 1)],  # -y
]
NORMALS = [(0, 0, 1), (0, 0, -1), (1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0)]
UVS = [(0, 0), (1, 0), (1, 1), (0, 1)]

lines = ["# The demo's sculpture, written by make_sculpture.py: stacked blocks in five objects."]
for uv in UVS:
    lines.append("vt %g %g" % uv)
v_count = 0
n_count = 0
for name, boxes in objects:
    lines.append("o " + name)
    for (cx, cy, cz), (hx, hy, hz), ry in boxes:
        c, s = math.cos(ry), math.sin(ry)
        for f, corners in enumerate(FACES):
            nx, ny, nz = NORMALS[f]
            lines.append("vn %.5f %.5f %.5f" % (c * nx + s * nz, ny, -s * nx + c * nz))
            n_count += 1
            ids = []
            for k, (sx, sy, sz) in enumerate(corners):
                x, y, z = sx * hx, sy * hy, sz * hz
                lines.append("v %.5f %.5f %.5f" % (cx + c * x + s * z, cy + y, cz - s * x + c * z))
                v_count += 1
                ids.append("%d/%d/%d" % (v_count, k + 1, n_count))
            lines.append("f " + " ".join(ids))
open("sculpture.obj", "w").write("\n".join(lines) + "\n")
