#!/usr/bin/python3
"""Writes structure/ElementTablesData.cpp, the constant element tables.

The numbers come from the element-table module of the cctbx toolbox
(Debian package python3-cctbx), read through its public Python interface:
the periodic table (tiny_pse), the Waasmaier-Kirfel 1995 five-Gaussian
coefficients (xray_scattering.wk1995), the ICSD radii (icsd_radii), the
Neutron News 1992 scattering lengths (neutron) and the Henke 1993 anomalous
terms (henke). Only this generator needs the package; the generated file is
committed, so building needs nothing of it.

Run with Debian's interpreter, which sees the package:
    /usr/bin/python3 tools/make_element_tables.py structure/ElementTablesData.cpp
Without an argument the file goes to standard output. The output depends on
nothing but the package's tables.
"""

import decimal
import math
import struct
import sys

from cctbx.eltbx import henke, icsd_radii, neutron, tiny_pse, xray_scattering

NO_VALUE = -9999.0


def f32(x):
    """x rounded to single precision."""
    return struct.unpack("f", struct.pack("f", x))[0]


def literal(x):
    """Shortest C++ float literal that reads back as the single-precision value of x."""
    x = f32(x)
    if x == 0.0:
        return "0.f"
    for digits in range(1, 10):
        text = "%.*g" % (digits, x)
        if f32(float(text)) == x:
            break
    if "e" in text and 1e-4 <= abs(x) < 1e9:
        text = format(decimal.Decimal(text), "f")
    if "e" not in text and "." not in text:
        text += "."
    return text + "f"


def fail(message):
    sys.exit("make_element_tables: " + message)


# ---------------------------------------------------------------- periodic table

def periodic_rows():
    rows = [(e.atomic_number(), e.symbol(), e.name(), e.weight()) for e in tiny_pse.table_iterator()]
    if len(rows) != 104 or rows[1][1] != "D" or rows[-1][:2] != (103, "Lr"):
        fail("unexpected periodic table layout")
    return rows


# ---------------------------------------------------------------- five Gaussians

NO_COEFFICIENTS = ["Es", "Fm", "Md", "No", "Lr"]


def five_gaussian_rows():
    """The isotropic hydrogen row serves as H and again as D; the package's
    other hydrogen row is left out; Es..Lr follow as rows of zeros."""
    source = {}
    order = []
    for entry in xray_scattering.wk1995_iterator():
        order.append(entry.label())
        source[entry.label()] = entry.fetch()

    def row(label, key):
        g = source[key]
        return (label, list(g.array_of_a()), list(g.array_of_b()), g.c())

    if order[:3] != ["H", "Hiso", "He"]:
        fail("unexpected five-Gaussian table layout")
    rows = [row("H", "Hiso"), row("D", "Hiso")]
    rows += [row(label, label) for label in order[2:]]
    rows += [(label, [0.0] * 5, [0.0] * 5, 0.0) for label in NO_COEFFICIENTS]
    if len(rows) != 218:
        fail("five-Gaussian table has %d rows, not 218" % len(rows))
    return rows


# ---------------------------------------------------------------- radii

def radius_rows():
    rows = [(e.label(), e.radius()) for e in icsd_radii.table_iterator()]
    if len(rows) != 442 or rows[0][0] != "H" or rows[-1][0] != "Lr":
        fail("unexpected radius table layout")
    return rows


# ---------------------------------------------------------------- neutron lengths

def neutron_rows():
    """The element rows only; ions share their element's lengths anyway."""
    rows = []
    for e in neutron.neutron_news_1992_table_iterator():
        label = e.label()
        if not label.isalpha():
            continue
        b = e.bound_coh_scatt_length()
        rows.append((label, b.real, b.imag, e.abs_cross_sect()))
    if len(rows) != 86 or rows[0][0] != "H" or rows[1][0] != "D" or rows[-1][0] != "U":
        fail("neutron table has %d element rows, not 86" % len(rows))
    return rows


# ---------------------------------------------------------------- anomalous terms
#
# The package answers f' and f'' at any energy by linear interpolation
# between its tabulated points, but does not list the points. They are
# recovered from that interpolation. The points lie on a grid of 500
# energies from 10 eV to 30 keV common to all elements (nominally
# 10 * 3000^(i/499) eV to six significant digits; where the published grid
# rounds a point the other way, the elements' bends around it tell), and
# each element adds points around its absorption edges. Over every interval
# between neighbouring points both terms must then be straight; an interval
# that is not holds further points, found where the straight pieces on
# either side meet. At the end each element's whole list is checked against
# the package's answers.

NOMINAL_GRID = [f32(float("%.6g" % (10.0 * 3000.0 ** (i / 499.0)))) for i in range(500)]
SAMPLE_FRACTIONS = (0.13, 0.37, 0.5, 0.71, 0.93)


class AnomalousSource:
    def __init__(self, label):
        self.table = henke.table(label)
        self.z = self.table.atomic_number()
        self.cache = {}

    def at(self, energy):
        """(f' or None where f1 is not tabulated, f'') at energy in eV."""
        if energy not in self.cache:
            r = self.table.at_ev(energy)
            self.cache[energy] = (r.fp() if r.is_valid_fp() else None, r.fdp())
        return self.cache[energy]

    def noise(self, value, part):
        """Rounding noise of a single-precision value (f' carries the noise of f1 = f' + Z)."""
        return 3e-7 * (abs(value) + (self.z if part == 0 else 0)) + 1e-30

    def straight(self, lo, hi):
        """True when both terms are linear in energy over [lo, hi]."""
        vlo, vhi = self.at(lo), self.at(hi)
        for q in SAMPLE_FRACTIONS:
            v = self.at(lo + (hi - lo) * q)
            for part in (0, 1):
                if vlo[part] is None or vhi[part] is None or v[part] is None:
                    continue
                expected = vlo[part] + (vhi[part] - vlo[part]) * q
                limit = self.noise(v[part], part) + self.noise(vlo[part], part) + self.noise(vhi[part], part)
                if abs(expected - v[part]) > limit:
                    return False
        return True

    def bent_spans(self, lo, hi, steps=64):
        """Sub-spans of [lo, hi] around the samples where the curve bends."""
        xs = [lo + (hi - lo) * j / steps for j in range(steps + 1)]
        vs = [self.at(x) for x in xs]
        bent = []
        for j in range(1, steps):
            for part in (0, 1):
                if None in (vs[j - 1][part], vs[j][part], vs[j + 1][part]):
                    continue
                mid = (vs[j - 1][part] + vs[j + 1][part]) / 2
                if abs(mid - vs[j][part]) > 3 * (self.noise(vs[j][part], part) + self.noise(vs[j - 1][part], part)):
                    bent.append(j)
                    break
        spans = []
        for j in bent:
            if spans and spans[-1][1] >= j - 3:  # spans must keep a straight piece between them
                spans[-1][1] = j
            else:
                spans.append([j, j])
        return [(xs[a - 1], xs[b + 1]) for a, b in spans]

    def line(self, x0, x1, part):
        """(value at x1, slope, x1): the straight piece through x0 and x1, or None."""
        v0, v1 = self.at(x0)[part], self.at(x1)[part]
        if v0 is None or v1 is None:
            return None
        return (v1, (v1 - v0) / (x1 - x0), x1)

    def off(self, value, line, x, part):
        """True when value at x departs from the line by more than the noise of
        either (a line's noise is that of its values)."""
        expected = line[0] + line[1] * (x - line[2])
        return abs(value - expected) > 3 * max(self.noise(value, part), self.noise(line[0], part))

    @staticmethod
    def meet(p, q):
        """Energy where the lines p and q, each (value, slope, at), cross, or None."""
        if p[1] == q[1]:
            return None
        return (q[0] - q[1] * q[2] - p[0] + p[1] * p[2]) / (p[1] - q[1])

    def lines(self, x0, x1):
        """The straight pieces of both terms through x0 and x1 ({part: line})."""
        return {part: self.line(x0, x1, part) for part in (0, 1)}

    def crossing(self, p, q):
        """Energy where the pieces p and q meet, taken from the term that bends most."""
        best = None
        for part in (0, 1):
            if p.get(part) is None or q.get(part) is None or p[part][1] == q[part][1]:
                continue
            bend = abs(p[part][1] - q[part][1]) / self.noise(p[part][0], part)
            if best is None or bend > best[0]:
                best = (bend, self.meet(p[part], q[part]))
        if best is None:
            fail("no bend between two pieces of %s" % self.table.label())
        return snap_energy(best[1])

    def points_between(self, before, after, lo, hi, depth=0):
        """The tabulated energies inside (lo, hi), where the straight pieces
        before (reaching lo) and after (reaching hi) are known: the samples
        are walked from lo, and each time they leave the current piece the
        next piece is fitted and the two are intersected."""
        xs = [lo + (hi - lo) * j / 256 for j in range(1, 256)]
        vs = [self.at(x) for x in xs]
        parts = [part for part in (0, 1) if before.get(part) is not None and after.get(part) is not None
                 and all(v[part] is not None for v in vs)]
        if not parts:
            fail("no straight pieces around %g eV for %s" % (lo, self.table.label()))

        def on(piece, j):
            return not any(self.off(vs[j][part], piece[part], xs[j], part) for part in parts)

        def run_from(start):
            """End of the longest run of samples from start on one straight piece."""
            end = start + 1
            while end + 1 < len(xs):
                piece = self.lines(xs[start], xs[end + 1])
                if not all(on(piece, t) for t in range(start + 1, end + 1)):
                    break
                end += 1
            return end

        found = []
        current = before
        j = 0
        while True:
            while j < len(xs) and on(current, j):
                j += 1
            if j == len(xs):
                return found
            if all(on(after, t) for t in range(j, len(xs))):
                return found + [self.crossing(current, after)]
            end = run_from(j) if j + 1 < len(xs) else j
            if end - j >= 2:
                piece = self.lines(xs[j], xs[end])
                found.append(self.crossing(current, piece))
                current, j = piece, end + 1
                continue
            # Pieces shorter than the sampling step: look at them more closely.
            if depth >= 6:
                fail("cannot resolve the anomalous points of %s near %g eV" % (self.table.label(), xs[j]))
            following, stop, resume = after, len(xs), None
            for start in range(j + 1, len(xs) - 2):
                end = run_from(start)
                if end - start >= 2:
                    following, stop, resume = self.lines(xs[start], xs[end]), start, end + 1
                    break
            inner_lo = xs[j - 1] if j > 0 else lo
            inner_hi = xs[stop] if stop < len(xs) else hi
            found += self.points_between(current, following, inner_lo, inner_hi, depth + 1)
            if resume is None:
                return found
            current, j = following, resume

    def points_inside(self, lo, hi, previous, following):
        """The tabulated energies strictly inside the grid interval (lo, hi);
        previous and following are the points around it (or None)."""
        spans = self.bent_spans(lo, hi)
        found = []
        for n, (a, b) in enumerate(spans):
            left = spans[n - 1][1] if n > 0 else lo
            right = spans[n + 1][0] if n + 1 < len(spans) else hi
            # A bend right at a grid point: that point may be moved, so the
            # straight piece is taken beyond it.
            if left < a:
                before_at = (left + (a - left) * 0.1, a)
            elif previous is not None:
                before_at = (previous + (lo - previous) * 0.1, previous + (lo - previous) * 0.9)
            else:
                fail("bend at the first anomalous point of %s" % self.table.label())
            if b < right:
                after_at = (b, right - (right - b) * 0.1)
            elif following is not None:
                after_at = (hi + (following - hi) * 0.1, hi + (following - hi) * 0.2)
            else:
                fail("bend at the last anomalous point of %s" % self.table.label())
            found += self.points_between(self.lines(*before_at), self.lines(*after_at), before_at[1], after_at[0])
        return sorted(set(x for x in found if lo * (1 + 1e-6) < x < hi * (1 - 1e-6)))

    def meet_estimate(self, lo, x, hi):
        """(energy, weight) where the straight pieces over [lo, x] and [x, hi]
        meet, weight being the inverse of its uncertainty; None without a bend."""
        if not (self.straight(lo, x) and self.straight(x, hi)):
            return None
        xs = (lo + (x - lo) * 0.25, lo + (x - lo) * 0.75, x + (hi - x) * 0.25, x + (hi - x) * 0.75)
        best = None
        for part in (0, 1):
            v = [self.at(t)[part] for t in xs]
            if None in v:
                continue
            s1 = (v[1] - v[0]) / (xs[1] - xs[0])
            s2 = (v[3] - v[2]) / (xs[3] - xs[2])
            if s1 == s2:
                continue
            weight = abs(s1 - s2) / (0.2 * self.noise(v[1], part))
            if best is None or weight > best[1]:
                best = ((v[2] - s2 * xs[2] - v[0] + s1 * xs[0]) / (s1 - s2), weight)
        return best

    def energies(self, grid):
        """The tabulated energies of the element, in increasing order, on the common grid."""
        points = [grid[0]]
        for n in range(len(grid) - 1):
            lo, hi = grid[n], grid[n + 1]
            if not self.straight(lo, hi):
                previous = points[-2] if len(points) > 1 else None
                following = grid[n + 2] if n + 2 < len(grid) else None
                points += self.points_inside(lo, hi, previous, following)
            points.append(hi)
        # A grid energy replaced by an edge point next to it: drop it where the curve runs straight through.
        added = [x for x in points if x not in grid]
        i = 1
        while i < len(points) - 1:
            x = points[i]
            moved = x in grid and any(abs(a - x) < 0.002 * x for a in added)
            if moved and self.straight(points[i - 1], points[i + 1]):
                del points[i]
            else:
                i += 1
        if any(b <= a for a, b in zip(points, points[1:])):
            fail("anomalous energies of %s do not increase" % self.table.label())
        return points

    def f1_at(self, energies, i):
        """f1 of the i-th point, or NO_VALUE. The package answers "not tabulated"
        for any energy whose interval touches a missing f1, also at the first
        point that has one; that point's value is then the limit from above."""
        fp = self.at(energies[i])[0]
        if fp is None and i + 1 < len(energies):
            lo, hi = energies[i], energies[i + 1]
            a, b = lo + (hi - lo) * 0.25, lo + (hi - lo) * 0.5
            fa, fb = self.at(a)[0], self.at(b)[0]
            if fa is not None and fb is not None:
                fp = fa - (fb - fa) * (a - lo) / (b - a)
        return NO_VALUE if fp is None else fp + self.z

    def check(self, rows):
        """The recovered list must reproduce the package's interpolation."""
        label = self.table.label()
        for i in range(len(rows) - 1):
            (e0, f10, f20), (e1, f11, f21) = rows[i], rows[i + 1]
            for q in (0.0, 0.25, 0.5, 0.75):
                e = e0 + (e1 - e0) * q
                fp, fdp = self.at(e)
                f2 = f20 + (f21 - f20) * q
                if abs(f2 - fdp) > 4 * (self.noise(fdp, 1) + self.noise(f20, 1) + self.noise(f21, 1)):
                    fail("f'' of %s at %g eV: %g, expected %g" % (label, e, f2, fdp))
                # At a point itself the package interpolates from the interval below.
                ends = (rows[i - 1][1], f10) if q == 0.0 and i > 0 else (f10, f11)
                if (fp is None) != (NO_VALUE in ends):
                    fail("f1 marker of %s at %g eV" % (label, e))
                if fp is None:
                    continue
                f1 = f10 + (f11 - f10) * q
                if abs(f1 - self.z - fp) > 4 * self.noise(fp, 0):
                    fail("f' of %s at %g eV: %g, expected %g" % (label, e, f1 - self.z, fp))


def digit_unit(x):
    """The unit of the sixth significant digit of x."""
    return 10.0 ** (math.floor(math.log10(x)) - 5)


def common_grid(sources):
    """The energy grid that all elements share: the nominal one, each point
    moved to where the elements' straight pieces around it meet on average,
    when that is known well enough to tell the six significant digits."""
    grid = list(NOMINAL_GRID)
    for i in range(1, len(grid) - 1):
        total = weights = 0.0
        for source in sources:
            estimate = source.meet_estimate(grid[i - 1], grid[i], grid[i + 1])
            if estimate is not None:
                total += estimate[0] * estimate[1] ** 2
                weights += estimate[1] ** 2
        if weights == 0.0:
            continue
        mean = total / weights
        if 1.0 / math.sqrt(weights) < 0.1 * digit_unit(grid[i]):
            grid[i] = f32(float("%.6g" % mean))
    return grid


def snap_energy(x):
    """The tabulated energies carry at most six significant digits."""
    for digits in range(1, 7):
        candidate = float("%.*g" % (digits, x))
        if abs(candidate - x) <= max(1e-6 * abs(x), 1e-4):
            return f32(candidate)
    return f32(x)


def snap_value(x):
    """The published values carry six significant digits: keep that form when it is
    within the single-precision noise of the recovered value."""
    if x == 0.0:
        return 0.0
    candidate = float("%.6g" % x)
    if abs(candidate - x) <= 2 * abs(x) * 2.0 ** -23:
        return candidate
    return x


def anomalous_rows():
    sources = [AnomalousSource(entry.label()) for entry in henke.table_iterator()]
    grid = common_grid(sources)
    tables = []
    for source in sources:
        label = source.table.label()
        energies = source.energies(grid)
        rows = []
        for i, e in enumerate(energies):
            f1 = source.f1_at(energies, i)
            if f1 != NO_VALUE:
                f1 = snap_value(f32(f1))
            rows.append((e, f1, snap_value(source.at(e)[1])))
        source.check(rows)
        tables.append((label, rows))
    if len(tables) != 92 or tables[0][0] != "H" or tables[-1][0] != "U":
        fail("unexpected anomalous table layout")
    return tables


# ---------------------------------------------------------------- output

HEADER = """\
// Generated by tools/make_element_tables.py from the element tables of the
// cctbx toolbox (cctbx.eltbx, Debian package python3-cctbx). Do not edit;
// run the generator again instead:
//   /usr/bin/python3 tools/make_element_tables.py structure/ElementTablesData.cpp
// The anomalous lists are recovered from the package's interpolation between
// its tabulated points and checked against it (see the generator).
//
// Sources of the numbers:
// - Atomic numbers, names and standard atomic weights: the cctbx periodic
//   table (cctbx.eltbx.tiny_pse).
// - Five-Gaussian X-ray form factors: D. Waasmaier & A. Kirfel (1995),
//   "New analytical scattering-factor functions for free atoms and ions",
//   Acta Crystallographica A51, 416-431.
// - Atomic and ionic radii: the table of radii of the Inorganic Crystal
//   Structure Database (ICSD).
// - Neutron scattering lengths and absorption cross-sections: V. F. Sears
//   (1992), "Neutron scattering lengths and cross sections", Neutron News
//   3(3), 26-37.
// - Anomalous scattering factors f1, f2: B. L. Henke, E. M. Gullikson &
//   J. C. Davis (1993), "X-ray interactions: photoabsorption, scattering,
//   transmission, and reflection at E = 50-30,000 eV, Z = 1-92", Atomic Data
//   and Nuclear Data Tables 54(2), 181-342.
"""


def c_string(text):
    return '"' + text + '"'


def write(out):
    p = out.append
    p(HEADER)
    p('#include "structure/ElementTables.h"\n')
    p("namespace Marvane {\n")

    p("const PeriodicTableEntry gPeriodicTable[] = {")
    for z, symbol, name, mass in periodic_rows():
        p("    {%d, %s, %s, %s}," % (z, c_string(symbol), c_string(name), literal(mass)))
    p("    {0, nullptr, nullptr, 0.f},")
    p("};\n")

    p("const FiveGaussianEntry gFiveGaussianTable[] = {")
    for label, a, b, c in five_gaussian_rows():
        p("    {%s, {%s}, {%s}, %s}," % (c_string(label), ", ".join(map(literal, a)),
                                         ", ".join(map(literal, b)), literal(c)))
    p("    {nullptr, {0.f, 0.f, 0.f, 0.f, 0.f}, {0.f, 0.f, 0.f, 0.f, 0.f}, 0.f},")
    p("};\n")

    p("const AtomRadiusEntry gAtomRadiusTable[] = {")
    for label, radius in radius_rows():
        p("    {%s, %s}," % (c_string(label), literal(radius)))
    p("    {nullptr, 0.f},")
    p("};\n")

    p("const NeutronLengthEntry gNeutronTable[] = {")
    for label, real, imag, cross in neutron_rows():
        p("    {%s, %s, %s, %s}," % (c_string(label), literal(real), literal(imag), literal(cross)))
    p("    {nullptr, 0.f, 0.f, 0.f},")
    p("};\n")

    tables = anomalous_rows()
    p("namespace {\n")
    p("// Points (energy in eV, f1, f2); f1 is %s where it is not tabulated." % literal(NO_VALUE))
    for label, rows in tables:
        p("const AnomalousPoint kAnomalous%s[] = {" % label)
        cells = ["{%s, %s, %s}" % (literal(e), literal(f1), literal(f2)) for e, f1, f2 in rows]
        cells.append("{0.f, 0.f, 0.f}")
        for i in range(0, len(cells), 4):
            p("    " + ", ".join(cells[i:i + 4]) + ",")
        p("};")
    p("\n} // namespace\n")
    p("const AnomalousTableEntry gAnomalousTable[] = {")
    for label, _ in tables:
        p("    {%s, kAnomalous%s}," % (c_string(label), label))
    p("    {nullptr, nullptr},")
    p("};\n")
    p("} // namespace Marvane")


def main():
    if len(sys.argv) > 2:
        sys.exit("usage: make_element_tables.py [output.cpp]")
    lines = []
    write(lines)
    text = "\n".join(lines) + "\n"
    if len(sys.argv) == 2:
        with open(sys.argv[1], "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
