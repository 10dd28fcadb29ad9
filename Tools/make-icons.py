#!/usr/bin/python3
"""Draws the editor's icons and the wordmark into Resources/ as SVG files of filled outlines.

Every shape is filled, never stroked: the editor only takes outlines from these files and fills them
with its palette. Shapes that overlap are unions, so every contour runs clockwise and every hole
counter-clockwise. Lettering is outlined from the embedded typefaces (run Tools/make-fonts.sh first).

Usage: Tools/make-icons.py (needs python3-fonttools)
"""

import math
from pathlib import Path

from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont

RESOURCES = Path(__file__).resolve().parent.parent / "Resources"

# ---------------------------------------------------------------------------------------------------------
# Contours: lists of commands with absolute points, so that they can be moved, turned and mirrored.
#   ("M", p) ("L", p) ("Q", c, p) ("C", c1, c2, p) ("A", r, large, sweep, p) ("Z",)
# Screen coordinates: y grows downwards, and a positive sweep turns clockwise on screen.


def affine(contours, a=1.0, b=0.0, c=0.0, d=1.0, tx=0.0, ty=0.0):
    """x' = a x + c y + tx, y' = b x + d y + ty; arcs stay circular only under similarity transforms."""
    scale = math.sqrt(abs(a * d - b * c))
    mirrored = a * d - b * c < 0

    def point(p):
        return (a * p[0] + c * p[1] + tx, b * p[0] + d * p[1] + ty)

    result = []
    for contour in contours:
        out = []
        for cmd in contour:
            kind = cmd[0]
            if kind == "A":
                _, r, large, sweep, p = cmd
                out.append(("A", r * scale, large, 1 - sweep if mirrored else sweep, point(p)))
            elif kind == "Z":
                out.append(cmd)
            else:
                out.append((kind,) + tuple(point(p) for p in cmd[1:]))
        result.append(out)
    return result


def move(contours, dx, dy):
    return affine(contours, tx=dx, ty=dy)


def rotate(contours, degrees, cx, cy):
    t = math.radians(degrees)
    cos, sin = math.cos(t), math.sin(t)
    return affine(contours, cos, sin, -sin, cos, cx - cos * cx + sin * cy, cy - sin * cx - cos * cy)


def scale_about(contours, s, cx, cy):
    return affine(contours, s, 0, 0, s, cx - s * cx, cy - s * cy)


def mirror_x(contours, width):
    return affine(contours, a=-1, tx=width)


def mirror_y(contours, height):
    return affine(contours, d=-1, ty=height)


def reverse(contour):
    """The same closed contour run the other way (for holes)."""
    points = [cmd[-1] for cmd in contour if cmd[0] != "Z"]
    out = [("M", points[-1])]
    cmds = [cmd for cmd in contour if cmd[0] != "Z"]
    for i in range(len(cmds) - 1, 0, -1):
        cmd, start = cmds[i], points[i - 1]
        kind = cmd[0]
        if kind == "L":
            out.append(("L", start))
        elif kind == "A":
            out.append(("A", cmd[1], cmd[2], 1 - cmd[3], start))
        elif kind == "Q":
            out.append(("Q", cmd[1], start))
        elif kind == "C":
            out.append(("C", cmd[2], cmd[1], start))
    out.append(("Z",))
    return out


def polygon(points):
    return [[("M", points[0])] + [("L", p) for p in points[1:]] + [("Z",)]]


def signed_area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def clockwise(points):
    return points if signed_area(points) > 0 else points[::-1]


def rounded_polygon(points, radius):
    """A clockwise polygon whose corners are arcs of the given radius (or less where edges are short)."""
    points = clockwise(points)
    n = len(points)
    corners = []
    for i, p in enumerate(points):
        prev, nxt = points[i - 1], points[(i + 1) % n]
        u1 = unit(p[0] - prev[0], p[1] - prev[1])
        u2 = unit(nxt[0] - p[0], nxt[1] - p[1])
        turn = math.acos(max(-1.0, min(1.0, u1[0] * u2[0] + u1[1] * u2[1])))
        limit = min(dist(p, prev), dist(p, nxt)) / 2
        d = min(radius * math.tan(turn / 2), limit)
        r = d / math.tan(turn / 2) if turn > 1e-6 else 0
        sweep = 1 if u1[0] * u2[1] - u1[1] * u2[0] > 0 else 0
        corners.append(((p[0] - u1[0] * d, p[1] - u1[1] * d), r, sweep, (p[0] + u2[0] * d, p[1] + u2[1] * d)))
    contour = [("M", corners[-1][3])]
    for a, r, sweep, b in corners:
        contour.append(("L", a))
        contour.append(("A", r, 0, sweep, b))
    contour.append(("Z",))
    return [contour]


def unit(x, y):
    length = math.hypot(x, y)
    return (x / length, y / length)


def dist(p, q):
    return math.hypot(p[0] - q[0], p[1] - q[1])


def circle(cx, cy, r, hole=False):
    s = 0 if hole else 1
    return [
        [
            ("M", (cx - r, cy)),
            ("A", r, 0, s, (cx, cy - r if s else cy + r)),
            ("A", r, 0, s, (cx + r, cy)),
            ("A", r, 0, s, (cx, cy + r if s else cy - r)),
            ("A", r, 0, s, (cx - r, cy)),
            ("Z",),
        ]
    ]


def ring(cx, cy, r_out, r_in):
    return circle(cx, cy, r_out) + circle(cx, cy, r_in, hole=True)


def rounded_rect(x, y, w, h, r, hole=False):
    r = min(r, w / 2, h / 2)
    contour = [
        ("M", (x + r, y)),
        ("L", (x + w - r, y)),
        ("A", r, 0, 1, (x + w, y + r)),
        ("L", (x + w, y + h - r)),
        ("A", r, 0, 1, (x + w - r, y + h)),
        ("L", (x + r, y + h)),
        ("A", r, 0, 1, (x, y + h - r)),
        ("L", (x, y + r)),
        ("A", r, 0, 1, (x + r, y)),
        ("Z",),
    ]
    return [reverse(contour) if hole else contour]


def rect(x, y, w, h):
    return polygon([(x, y), (x + w, y), (x + w, y + h), (x, y + h)])


def capsule(p1, p2, width):
    """A line from p1 to p2 with round ends, width thick."""
    h = width / 2
    ux, uy = unit(p2[0] - p1[0], p2[1] - p1[1])
    nx, ny = -uy * h, ux * h  # to the right of the direction of travel on screen
    a, b = (p1[0] - nx, p1[1] - ny), (p2[0] - nx, p2[1] - ny)
    c, d = (p2[0] + nx, p2[1] + ny), (p1[0] + nx, p1[1] + ny)
    tip2, tip1 = (p2[0] + ux * h, p2[1] + uy * h), (p1[0] - ux * h, p1[1] - uy * h)
    return [
        [
            ("M", a),
            ("L", b),
            ("A", h, 0, 1, tip2),
            ("A", h, 0, 1, c),
            ("L", d),
            ("A", h, 0, 1, tip1),
            ("A", h, 0, 1, a),
            ("Z",),
        ]
    ]


def polyline(points, width):
    """Round-jointed thick line through the points."""
    shapes = []
    for p, q in zip(points, points[1:]):
        shapes += capsule(p, q, width)
    return shapes


def on_circle(cx, cy, r, degrees):
    t = math.radians(degrees)
    return (cx + r * math.cos(t), cy + r * math.sin(t))


def arc_band(cx, cy, r_out, r_in, start, end, round_ends=False):
    """The band between two radii from angle start clockwise to angle end (degrees, 0 = right, 90 = down)."""
    large = 1 if (end - start) % 360 > 180 else 0
    shape = [
        [
            ("M", on_circle(cx, cy, r_out, start)),
            ("A", r_out, large, 1, on_circle(cx, cy, r_out, end)),
            ("L", on_circle(cx, cy, r_in, end)),
            ("A", r_in, large, 0, on_circle(cx, cy, r_in, start)),
            ("Z",),
        ]
    ]
    if round_ends:
        r_mid, half = (r_out + r_in) / 2, (r_out - r_in) / 2
        for angle in (start, end):
            shape += circle(*on_circle(cx, cy, r_mid, angle), half)
    return shape


def arrow_head(tip, direction_degrees, length, half_width, radius):
    """A rounded triangle pointing along the given direction, its tip at tip."""
    t = math.radians(direction_degrees)
    ux, uy = math.cos(t), math.sin(t)
    bx, by = tip[0] - ux * length, tip[1] - uy * length
    return rounded_polygon(
        [tip, (bx - uy * half_width, by + ux * half_width), (bx + uy * half_width, by - ux * half_width)],
        radius,
    )


# ---------------------------------------------------------------------------------------------------------
# Lettering from the embedded typefaces.


class Lettering:
    def __init__(self, font_file):
        self.font = TTFont(RESOURCES / font_file)
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        self.kerning = pair_kerning(self.font)
        os2 = self.font["OS/2"]
        self.cap_height = os2.sCapHeight

    def contours(self, text, tracking=0.0):
        """Outlines of text in font units, y downwards, baseline at 0, starting at x 0."""
        shapes, x, previous = [], 0.0, None
        for ch in text:
            name = self.cmap[ord(ch)]
            if previous is not None:
                x += self.kerning.get((previous, name), 0) + tracking
            pen = RecordingPen()
            self.glyphs[name].draw(pen)
            shapes += move(mirror_y(recorded_contours(pen), 0), x, 0)
            x += self.glyphs[name].width
            previous = name
        return shapes


def recorded_contours(pen):
    """A recording pen's TrueType outlines (quadratic, possibly with implied on-curve points) as contours."""
    contours, current, start = [], [], None
    for op, args in pen.value:
        if op == "moveTo":
            current, start = [("M", args[0])], args[0]
        elif op == "lineTo":
            current.append(("L", args[0]))
        elif op == "qCurveTo":
            points = list(args)
            if points[-1] is None:  # a contour of off-curve points only
                points = points[:-1]
                mid = midpoint(points[-1], points[0])
                current, start = [("M", mid)], mid
                points.append(mid)
            for i, control in enumerate(points[:-1]):
                end = points[-1] if i == len(points) - 2 else midpoint(control, points[i + 1])
                current.append(("Q", control, end))
        elif op == "curveTo":
            current.append(("C",) + tuple(args))
        elif op in ("closePath", "endPath"):
            current.append(("Z",))
            contours.append(current)
            current = []
    return contours


def midpoint(p, q):
    return ((p[0] + q[0]) / 2, (p[1] + q[1]) / 2)


def pair_kerning(font):
    """Horizontal pair adjustments from the font's kern feature, first value found per pair."""
    pairs = {}
    if "GPOS" not in font:
        return pairs
    table = font["GPOS"].table
    lookups = set()
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag == "kern":
            lookups.update(record.Feature.LookupListIndex)
    for index in sorted(lookups):
        lookup = table.LookupList.Lookup[index]
        subtables = lookup.SubTable
        if lookup.LookupType == 9:
            subtables = [s.ExtSubTable for s in subtables]
        for sub in subtables:
            if getattr(sub, "Format", None) == 1:
                for first, pair_set in zip(sub.Coverage.glyphs, sub.PairSet):
                    for record in pair_set.PairValueRecord:
                        value = getattr(record.Value1, "XAdvance", 0) if record.Value1 else 0
                        pairs.setdefault((first, record.SecondGlyph), value)
            elif getattr(sub, "Format", None) == 2:
                class1, class2 = sub.ClassDef1.classDefs, sub.ClassDef2.classDefs
                seconds = {}
                for glyph in font.getGlyphOrder():
                    seconds.setdefault(class2.get(glyph, 0), []).append(glyph)
                for first in sub.Coverage.glyphs:
                    row = sub.Class1Record[class1.get(first, 0)]
                    for c2, record in enumerate(row.Class2Record):
                        value = getattr(record.Value1, "XAdvance", 0) if record.Value1 else 0
                        if value and c2 in seconds:
                            for second in seconds[c2]:
                                pairs.setdefault((first, second), value)
    return pairs


# ---------------------------------------------------------------------------------------------------------
# Measuring, fitting and writing.


def bounds(contours):
    """Bounds of the contours' points (arcs included through their extreme points, curves through their
    control points, which is enough for placing them)."""
    xs, ys = [], []
    for contour in contours:
        pen = None
        for cmd in contour:
            if cmd[0] == "Z":
                continue
            if cmd[0] == "A":
                xs.append(cmd[4][0])
                ys.append(cmd[4][1])
                xs_, ys_ = arc_extremes(pen, cmd)
                xs += xs_
                ys += ys_
            else:
                for p in cmd[1:]:
                    xs.append(p[0])
                    ys.append(p[1])
            pen = cmd[-1]
    return min(xs), min(ys), max(xs), max(ys)


def arc_extremes(start, cmd):
    """Points of a circular arc that stick out furthest in x and y, found by sampling."""
    _, r, large, sweep, end = cmd
    d = dist(start, end)
    if d == 0 or r == 0:
        return [], []
    r = max(r, d / 2)
    mx, my = midpoint(start, end)
    h = math.sqrt(max(r * r - d * d / 4, 0))
    ux, uy = (end[0] - start[0]) / d, (end[1] - start[1]) / d
    sign = 1 if large != sweep else -1
    cx, cy = mx - uy * h * sign, my + ux * h * sign
    a0 = math.atan2(start[1] - cy, start[0] - cx)
    a1 = math.atan2(end[1] - cy, end[0] - cx)
    span = (a1 - a0) % (2 * math.pi) if sweep else -((a0 - a1) % (2 * math.pi))
    points = [(cx + r * math.cos(a0 + span * i / 32), cy + r * math.sin(a0 + span * i / 32)) for i in range(33)]
    return [p[0] for p in points], [p[1] for p in points]


def fit(contours, x, y, w, h, align="centre"):
    """Scales the contours uniformly into the box (x, y, w, h) and places them there."""
    x0, y0, x1, y1 = bounds(contours)
    s = min(w / (x1 - x0), h / (y1 - y0))
    left = {"left": x, "centre": x + (w - (x1 - x0) * s) / 2, "right": x + w - (x1 - x0) * s}[align]
    top = y + (h - (y1 - y0) * s) / 2
    return affine(contours, s, 0, 0, s, left - x0 * s, top - y0 * s)


def centre(contours, width, height):
    """Moves the contours so that their bounds sit in the middle of the view box."""
    x0, y0, x1, y1 = bounds(contours)
    return move(contours, (width - x1 - x0) / 2, (height - y1 - y0) / 2)


def number(v):
    text = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def path_data(contours):
    parts = []
    for contour in contours:
        for cmd in contour:
            kind = cmd[0]
            if kind == "A":
                _, r, large, sweep, p = cmd
                parts.append(f"A{number(r)} {number(r)} 0 {large} {sweep} {number(p[0])} {number(p[1])}")
            elif kind == "Z":
                parts.append("Z")
            else:
                parts.append(kind + " ".join(f"{number(p[0])} {number(p[1])}" for p in cmd[1:]))
    return "".join(parts)


def write_svg(name, width, height, contours):
    check_inside(name, width, height, contours)
    text = (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}">\n<path d="{path_data(contours)}"/>\n</svg>\n'
    )
    (RESOURCES / name).write_text(text)


def check_inside(name, width, height, contours):
    x0, y0, x1, y1 = bounds(contours)
    if x0 < 0 or y0 < 0 or x1 > width or y1 > height:
        raise SystemExit(f"{name}: outline ({x0:.2f}, {y0:.2f}) - ({x1:.2f}, {y1:.2f}) leaves its view box")


# ---------------------------------------------------------------------------------------------------------
# The icons. Line weights are chosen for the size each icon is shown at, so that the set looks even.


def icon_add():
    w = 5.5
    return capsule((19.5, 6), (19.5, 35), w) + capsule((5, 20.5), (34, 20.5), w)


def icon_play():
    return fit(rounded_polygon([(0, 0), (24, 14), (0, 28)], 3.5), 3, 2, 26, 31)


def icon_speed():
    first = rounded_polygon([(2.5, 1.5), (20.5, 9.5), (2.5, 17.5)], 1.6)
    return first + move(first, 18.5, 0)


def icon_drag():
    dots = []
    for cx in (8.5, 23.5, 38.5):
        for cy in (9, 23):
            dots += circle(cx, cy, 4.8)
    return dots


def icon_fit():
    # Brackets at the two ends of the view, and an arrow spreading out to both.
    w = 3.8
    bracket = polyline([(9, 4.5), (4, 4.5), (4, 28.5), (9, 28.5)], w)
    arrow = capsule((12, 16.5), (20, 16.5), 3.6)
    arrow += arrow_head((8.5, 16.5), 180, 6, 5.5, 1.2) + arrow_head((23.5, 16.5), 0, 6, 5.5, 1.2)
    return bracket + mirror_x(bracket, 32) + arrow


def icon_pin():
    # Upright first (head at the top, point at the bottom, centred on x 0), then tilted.
    head = rounded_rect(-6.5, -17, 13, 4.5, 1.8)
    body = rounded_polygon([(-4.2, -13), (4.2, -13), (5.4, -4), (-5.4, -4)], 1)
    collar = rounded_rect(-10, -5.5, 20, 4.5, 2)
    needle = rounded_polygon([(-1.5, -2), (1.5, -2), (0, 15)], 0.6)
    pin = rotate(head + body + collar + needle, 45, 0, 0)
    return fit(pin, 2, 2, 30, 31)


def icon_link():
    def link(cx):
        length, radius, band = 23, 7, 3.8
        return rounded_rect(cx - length / 2, -radius, length, 2 * radius, radius) + rounded_rect(
            cx - length / 2 + band, -radius + band, length - 2 * band, 2 * radius - 2 * band, radius - band, hole=True
        )

    chain = rotate(link(-7.2) + link(7.2), -45, 0, 0)
    return fit(chain, 2, 2, 36, 35)


def icon_help():
    mark = fit(INTER_BOLD.contours("?"), 0, 0, 100, 22)
    x0, y0, x1, y1 = bounds(mark)
    mark = move(mark, 21.5 - (x0 + x1) / 2, 22 - (y0 + y1) / 2)
    return ring(21.5, 22, 19.5, 15.3) + mark


def icon_dark_mode():
    # A crescent: the disc (cx, cy, r) less a disc shifted up and right.
    cx, cy, r = 23.5, 23, 19.5
    ox, oy, orad = 32, 14.5, 16.5
    d = dist((cx, cy), (ox, oy))
    a = (r * r - orad * orad + d * d) / (2 * d)
    h = math.sqrt(r * r - a * a)
    ux, uy = (ox - cx) / d, (oy - cy) / d
    px, py = cx + ux * a, cy + uy * a
    p1 = (px + uy * h, py - ux * h)
    p2 = (px - uy * h, py + ux * h)
    crescent = [[("M", p1), ("A", r, 1, 0, p2), ("A", orad, 0, 1, p1), ("Z",)]]
    if signed_area([p1, (cx - r, cy + r), p2]) < 0:
        crescent = [reverse(crescent[0])]
    return crescent


def icon_light_mode():
    cx, cy = 21.5, 22
    rays = []
    for i in range(8):
        angle = i * 45 - 90
        rays += capsule(on_circle(cx, cy, 14, angle), on_circle(cx, cy, 18.5, angle), 4.2)
    return circle(cx, cy, 8.5) + rays


def icon_detect():
    # A tuning fork between two pairs of sound waves.
    cx, w = 24.5, 4
    fork = capsule((cx - 5.5, 4.5), (cx - 5.5, 22), w) + capsule((cx + 5.5, 4.5), (cx + 5.5, 22), w)
    fork += arc_band(cx, 22, 5.5 + w / 2, 5.5 - w / 2, 0, 180)
    fork += capsule((cx, 22 + 5.5), (cx, 43), w)
    waves = []
    for r in (13.5, 19.5):
        waves += arc_band(cx, 15, r + 1.8, r - 1.8, 150, 210, round_ends=True)
        waves += arc_band(cx, 15, r + 1.8, r - 1.8, -30, 30, round_ends=True)
    return fork + waves


def icon_lofi():
    # One period of a sine held in six steps.
    left, right, top, bottom, t = 4, 63, 8, 56, 5.5
    steps = 8
    width = (right - left) / steps
    mid, amp = (top + bottom) / 2, (bottom - top - t) / 2
    levels = [mid - amp * math.sin(2 * math.pi * (i + 0.5) / steps) for i in range(steps)]
    shapes = []
    for i, y in enumerate(levels):
        x0 = left + i * width
        shapes += rect(x0 - (t / 2 if i else 0), y - t / 2, width + (t / 2 if i < steps - 1 else 0) + (t / 2 if i else 0), t)
        if i + 1 < steps:
            y0, y1 = sorted((y, levels[i + 1]))
            shapes += rect(x0 + width - t / 2, y0 - t / 2, t, y1 - y0 + t)
    return shapes


def icon_loop():
    # Two arrows chasing each other round a rounded rectangle.
    t, r = 5.5, 13
    left, right, top, bottom = 8, 78, 14, 50
    upper = capsule((left, 37), (left, top + r), t)
    upper += arc_band(left + r, top + r, r + t / 2, r - t / 2, 180, 270)
    tip, head = right - 5, 13
    upper += rect(left + r, top - t / 2, tip - head + 1 - (left + r), t)
    upper += arrow_head((tip, top), 0, head, 9, 1.8)
    lower = rotate(upper, 180, (left + right) / 2, (top + bottom) / 2)
    return upper + lower


def icon_loop_start():
    # The start marker, and an arrow from it into the loop beside it.
    t = 6
    bar = capsule((7, 5), (7, 53), t)
    arrow = capsule((7, 29), (20, 29), t) + arrow_head((32, 29), 0, 13, 9.5, 1.8)
    return bar + arrow


def icon_mono():
    return fit(INTER_BOLD.contours("MONO", tracking=40), 1, 2, 62, 14)


def icon_pre_fx():
    return fit(INTER_BOLD.contours("PRE FX", tracking=30), 1, 1.5, 72, 14)


def icon_fx_toggle(word, chevron_up):
    text = fit(INTER_BOLD.contours(word, tracking=30), 2, 6, 180, 17, align="left")
    x1 = bounds(text)[2]
    chevron = polyline([(x1 + 16, 19), (x1 + 24, 11), (x1 + 32, 19)], 4.8)
    if not chevron_up:
        chevron = mirror_y(chevron, 30)
    shape = text + chevron
    x0, _, x1, _ = bounds(shape)
    return move(shape, 223 - x1, 0)


def icon_record_settings():
    # Two faders.
    shapes = capsule((4.5, 3), (4.5, 21), 2.2) + capsule((12.5, 3), (12.5, 21), 2.2)
    shapes += rounded_rect(1, 12.5, 7, 5, 1.6) + rounded_rect(9, 5.5, 7, 5, 1.6)
    return shapes


def icon_logo():
    heights = [12, 22, 29, 17, 9]
    bar, gap = 3.8, 1.5
    left = (27 - len(heights) * bar - (len(heights) - 1) * gap) / 2
    shapes = []
    for i, h in enumerate(heights):
        shapes += rounded_rect(left + i * (bar + gap), 16 - h / 2, bar, h, bar / 2)
    return shapes


def logo():
    return fit(INRIA_SANS_BOLD.contours("Tovrel", tracking=20), 1, 1, 338, 30, align="left")


INTER_BOLD = Lettering("Inter-Bold.ttf")
INRIA_SANS_BOLD = Lettering("InriaSans-Bold.ttf")

ICONS = [
    ("IconAdd.svg", 39, 41, icon_add),
    ("IconDarkMode.svg", 47, 46, icon_dark_mode),
    ("IconDetect.svg", 49, 47, icon_detect),
    ("IconDrag.svg", 47, 32, icon_drag),
    ("IconFit.svg", 32, 33, icon_fit),
    ("IconHelp.svg", 43, 44, icon_help),
    ("IconHideFX.svg", 225, 29, lambda: icon_fx_toggle("HIDE EFFECTS", chevron_up=False)),
    ("IconShowFX.svg", 225, 29, lambda: icon_fx_toggle("SHOW EFFECTS", chevron_up=True)),
    ("IconLightMode.svg", 43, 44, icon_light_mode),
    ("IconLinkEnabled.svg", 40, 39, icon_link),
    ("IconLofi.svg", 67, 64, icon_lofi),
    ("IconLogo.svg", 27, 32, icon_logo),
    ("IconLoopStart.svg", 35, 58, icon_loop_start),
    ("IconLoop.svg", 86, 64, icon_loop),
    ("IconMono.svg", 64, 18, icon_mono),
    ("IconPin.svg", 34, 35, icon_pin),
    ("IconPlay.svg", 31, 35, icon_play),
    ("IconPreFX.svg", 74, 17, icon_pre_fx),
    ("IconRecordSettings.svg", 17, 24, icon_record_settings),
    ("IconSpeed.svg", 42, 19, icon_speed),
    ("Logo.svg", 340, 32, logo),
]

if __name__ == "__main__":
    for name, width, height, draw in ICONS:
        write_svg(name, width, height, draw())
    print(f"{len(ICONS)} icons written to {RESOURCES}")
