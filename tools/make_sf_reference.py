#!/usr/bin/python3
"""Writes the reference structure-factor tables tests/data/sf/*.txt.

The tables are computed by the direct summation of the cctbx toolbox (Debian
package python3-cctbx) for a handful of small structures in different space
groups, so that our own structure-factor calculation can be checked against
an independent program. Only this generator needs the package; the tables
are committed, so neither building nor testing needs it. Run with Debian's
interpreter, which sees the package:
    /usr/bin/python3 tools/make_sf_reference.py [output-directory]
The default directory is tests/data/sf beside this script. The output depends
on nothing but the package and the structures below.

What is computed, for every listed reflection h (and its Friedel mate -h):

    F(h) = sum over atoms j, sum over all operations (R, t) of the group
           (with lattice translations and inversion) of
           occ_j (f0_j(s) + f'_j + i f''_j) exp(-Biso_j s^2) exp(+2 pi i h.(R x_j + t))

with s = sin(theta)/lambda. X-rays: f0 is the Waasmaier-Kirfel (1995)
five-Gaussian form factor c + sum a_i exp(-b_i s^2) of the element (for H the
isotropic free-atom row "Hiso", which our element tables use as H; cctbx's
own default "H" row differs); with anomalous scattering f' and f'' are the
Henke (1993) terms at the photon energy 12398.4 / lambda eV, otherwise 0.
Neutrons: f0 is the real part of the Sears (1992) bound coherent scattering
length in fm and f' = f'' = 0; only elements whose tabulated length has no
imaginary part are used, so the table holds whether or not a calculation
adds the imaginary part. The sign of the phase is +: F(h) here is the F(h)
of a calculation that sums occ f cos(2 pi h.x) into Re F and occ f sin(2 pi h.x)
into Im F, with f'' entering as (f + f') + i f''.

Every atom lies on a general position, and no two atoms of the same element
(nor two symmetry copies of one atom) come closer than MIN_SAME_ELEMENT Å: no
correction of occupancies for special positions or overlaps applies. The
generator aborts when that does not hold, and also when its own direct
summation below (numpy, the same coefficients, symmetry operations parsed
from their x,y,z texts, its own metric) disagrees with cctbx for any
reflection by more than 1e-6 of the largest |F|.

File format (plain text, one file per structure; '#' starts a comment line;
keyword lines first, then one line per reflection; numbers in C locale):

    name NAME                      # the file name without ".txt"
    spacegroup SYMBOL              # Hermann-Mauguin symbol with setting, as our look-up takes it
    hall SYMBOL                    # the Hall symbol as cctbx writes it (a change of basis in (x,y,z) form)
    number N                       # space-group number
    centrosymmetric 0|1
    cell a b c alpha beta gamma    # Å, degrees
    radiation xray|neutron LAMBDA  # wavelength in Å
    anomalous 0|1                  # 1: f' and f'' included
    maxstol S                      # every reflection has sin(theta)/lambda <= S (1/Å)
    symop x,y,z                    # every operation of the group, one line each (order_z lines)
    resonant EL FP FDP             # X-rays, one per element: f' and f'' used (0 0 without anomalous)
    neutronlength EL B             # neutrons, one per element: the scattering length used (fm)
    atom LABEL EL x y z occ Biso   # fractional coordinates, Biso in Å^2
    reflections N                  # the number of reflection lines that follow
    h k l stol Fre Fim F2 F2m      # F2 = |F(h)|^2, F2m = |F(-h)|^2, stol = sin(theta)/lambda

The reflections are the unique ones of cctbx's miller.build_set(...,
anomalous_flag=False) up to maxstol (systematic absences left out, F000 too),
sorted by sin(theta)/lambda, then h, k, l.
"""

import math
import os
import re
import subprocess
import sys

import numpy as np
from cctbx import adptbx, crystal, miller, sgtbx, xray
from cctbx.array_family import flex
from cctbx.eltbx import henke, neutron, xray_scattering

ENERGY_FACTOR = 12398.4  # eV Å, as our program converts wavelengths to energies
MIN_SAME_ELEMENT = 1.3   # Å; our occupancy correction looks at copies closer than 1.0 Å
MIN_ANY = 0.9            # Å; no two atoms closer than a bond to hydrogen
SUMMATION_TOLERANCE = 1e-6
MAX_REFLECTIONS = 450


# ---------------------------------------------------------------- structures
#
# Small molecules and ions with plausible bond lengths, placed in their cells
# by a packing search so that contacts between neighbours are plausible too.
# Each: name, space group, cell, radiation, wavelength, anomalous, maximum
# sin(theta)/lambda, atoms (label, element, x, y, z, occupancy, Biso).

STRUCTURES = [
    dict(name="P1_chloroacetamide", spacegroup="P 1",
         cell=(4.41, 5.07, 5.96, 97.3, 101.8, 92.6),
         radiation="xray", wavelength=0.71073, anomalous=0, maxstol=0.55,
         atoms=[("C1", "C", 0.7516, 0.5152, 0.8000, 1.0, 2.6),
                ("C2", "C", 0.9441, 0.4160, 0.0105, 1.0, 2.4),
                ("O1", "O", 0.0614, 0.2013, 0.9890, 1.0, 3.1),
                ("N1", "N", 0.9737, 0.5740, 0.2109, 1.0, 2.9),
                ("Cl1", "Cl", 0.7324, 0.2844, 0.5453, 0.92, 3.4),
                ("H1", "H", 0.5164, 0.5406, 0.8257, 1.0, 4.0),
                ("H2", "H", 0.8566, 0.7058, 0.7764, 1.0, 4.0),
                ("H3", "H", 0.0986, 0.5198, 0.3574, 0.5, 4.5),
                ("H4", "H", 0.8711, 0.7481, 0.2165, 1.0, 4.5)]),
    dict(name="P21c_MnOH_neutron", spacegroup="P 1 21/c 1",
         cell=(5.12, 6.31, 7.24, 90.0, 103.4, 90.0),
         radiation="neutron", wavelength=1.2, anomalous=0, maxstol=0.55,
         atoms=[("Mn1", "Mn", 0.9509, 0.1604, 0.8281, 1.0, 0.8),
                ("O1", "O", 0.6923, 0.1518, 0.9878, 1.0, 1.1),
                ("O2", "O", 0.2733, 0.2853, 0.0457, 0.85, 1.4),
                ("H1", "H", 0.5064, 0.1707, 0.9208, 1.0, 2.6),
                ("H2", "H", 0.3329, 0.2035, 0.1595, 0.85, 3.0),
                ("H3", "H", 0.2470, 0.4200, 0.1003, 0.85, 3.2)]),
    dict(name="I41a1_CaWO4", spacegroup="I 41/a :1",
         cell=(7.81, 7.81, 23.4, 90.0, 90.0, 90.0),
         radiation="xray", wavelength=0.71073, anomalous=1, maxstol=0.5,
         atoms=[("W1", "W", 0.3760, 0.7100, 0.8426, 1.0, 0.45),
                ("O1", "O", 0.2910, 0.5224, 0.8100, 1.0, 0.9),
                ("O2", "O", 0.5332, 0.8023, 0.7969, 1.0, 1.0),
                ("O3", "O", 0.2081, 0.8601, 0.8543, 1.0, 0.95),
                ("O4", "O", 0.4716, 0.6551, 0.9092, 1.0, 1.05),
                ("Ca1", "Ca", 0.8806, 0.6647, 0.0327, 0.75, 0.7)]),
    dict(name="Pnnn1_K2SO4", spacegroup="P n n n :1",
         cell=(8.3, 9.0, 9.4, 90.0, 90.0, 90.0),
         radiation="xray", wavelength=1.5406, anomalous=1, maxstol=0.5,
         atoms=[("S1", "S", 0.7747, 0.5595, 0.2250, 1.0, 0.9),
                ("O1", "O", 0.6313, 0.5506, 0.1337, 1.0, 1.5),
                ("O2", "O", 0.7247, 0.5666, 0.3749, 1.0, 1.6),
                ("O3", "O", 0.8755, 0.4272, 0.2026, 1.0, 1.4),
                ("O4", "O", 0.8674, 0.6935, 0.1889, 0.9, 1.7),
                ("K1", "K", 0.1497, 0.2589, 0.5320, 1.0, 1.3),
                ("K2", "K", 0.3935, 0.6706, 0.3531, 0.95, 1.2)]),
    dict(name="R-3cH_FeOHCl", spacegroup="R -3 c :H",
         cell=(10.2, 10.2, 22.2, 90.0, 90.0, 120.0),
         radiation="xray", wavelength=1.5406, anomalous=1, maxstol=0.55,
         atoms=[("Fe1", "Fe", 0.8282, 0.5666, 0.2108, 1.0, 0.6),
                ("O1", "O", 0.8440, 0.4641, 0.2823, 1.0, 0.9),
                ("Cl1", "Cl", 0.8623, 0.4319, 0.1385, 0.8, 1.2),
                ("H1", "H", 0.9446, 0.4807, 0.2905, 1.0, 2.0)]),
    dict(name="R3R_bromomethanol", spacegroup="R 3 :R",
         cell=(6.2, 6.2, 6.2, 72.0, 72.0, 72.0),
         radiation="xray", wavelength=0.71073, anomalous=1, maxstol=0.6,
         atoms=[("C1", "C", 0.7005, 0.2605, 0.9967, 1.0, 2.2),
                ("Br1", "Br", 0.5755, 0.0053, 0.0082, 1.0, 1.8),
                ("O1", "O", 0.5158, 0.4484, 0.0625, 1.0, 2.5),
                ("H1", "H", 0.8144, 0.1963, 0.1176, 1.0, 3.5),
                ("H2", "H", 0.7980, 0.3170, 0.8184, 1.0, 3.5),
                ("H3", "H", 0.5803, 0.5731, 0.0560, 0.7, 4.0)]),
    dict(name="Pa-3_nitromethane", spacegroup="P a -3",
         cell=(12.3, 12.3, 12.3, 90.0, 90.0, 90.0),
         radiation="xray", wavelength=1.5406, anomalous=0, maxstol=0.5,
         atoms=[("C1", "C", 0.3851, 0.9339, 0.2020, 1.0, 3.0),
                ("N1", "N", 0.4810, 0.9763, 0.2627, 1.0, 2.7),
                ("O1", "O", 0.4632, 0.0419, 0.3350, 1.0, 3.6),
                ("O2", "O", 0.5701, 0.9423, 0.2355, 1.0, 3.8),
                ("H1", "H", 0.3694, 0.9866, 0.1325, 1.0, 5.0),
                ("H2", "H", 0.3148, 0.9334, 0.2559, 0.6, 5.0),
                ("H3", "H", 0.4026, 0.8516, 0.1743, 1.0, 5.0)]),
    dict(name="P212121_CuFe", spacegroup="P 21 21 21",
         cell=(7.1, 8.3, 8.8, 90.0, 90.0, 90.0),
         radiation="xray", wavelength=1.5406, anomalous=1, maxstol=0.55,
         atoms=[("Cu1", "Cu", 0.7624, 0.3717, 0.5306, 1.0, 1.1),
                ("O1", "O", 0.5236, 0.4863, 0.5481, 1.0, 1.6),
                ("Fe1", "Fe", 0.4715, 0.7105, 0.5361, 1.0, 1.0),
                ("O2", "O", 0.6532, 0.1583, 0.5597, 1.0, 1.8),
                ("N1", "N", 0.5663, 0.7574, 0.3205, 1.0, 1.7),
                ("C1", "C", 0.5470, 0.9259, 0.2713, 1.0, 2.2),
                ("H1", "H", 0.6272, 0.0027, 0.3481, 1.0, 3.0),
                ("H2", "H", 0.3986, 0.9593, 0.2743, 1.0, 3.0),
                ("O3", "O", 0.6294, 0.7905, 0.7085, 0.6, 2.4)]),
]


def fail(message):
    sys.exit("make_sf_reference: " + message)


def package_version():
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "python3-cctbx"],
                             capture_output=True, text=True, check=True).stdout.strip()
        return out or "unknown"
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


# ---------------------------------------------------------------- scattering data

def five_gaussian(element):
    """The (a, b, c) coefficients our element tables hold for element."""
    label = "Hiso" if element == "H" else element
    return xray_scattering.wk1995(label, True).fetch()


def neutron_length(element):
    b = neutron.neutron_news_1992_table(element, True).bound_coh_scatt_length()
    if b.imag != 0.0:
        fail("neutron length of %s has an imaginary part" % element)
    return b.real


def resonant_terms(element, wavelength, anomalous):
    if not anomalous:
        return 0.0, 0.0
    r = henke.table(element).at_ev(ENERGY_FACTOR / wavelength)
    if not (r.is_valid_fp() and r.is_valid_fdp()):
        fail("no anomalous terms for %s at %g Å" % (element, wavelength))
    return r.fp(), r.fdp()


def elements_of(s):
    seen = []
    for atom in s["atoms"]:
        if atom[1] not in seen:
            seen.append(atom[1])
    return seen


# ---------------------------------------------------------------- cctbx

def cctbx_structure(s):
    symmetry = crystal.symmetry(unit_cell=s["cell"], space_group_symbol=s["spacegroup"])
    # A minimum symmetry-equivalent distance of 0 keeps cctbx from moving atoms onto special positions.
    settings = crystal.special_position_settings(symmetry, min_distance_sym_equiv=0)
    scatterers = flex.xray_scatterer()
    for label, element, x, y, z, occ, biso in s["atoms"]:
        fp, fdp = resonant_terms(element, s["wavelength"], s["anomalous"]) if s["radiation"] == "xray" else (0.0, 0.0)
        scatterers.append(xray.scatterer(label=label, site=(x, y, z), u=adptbx.b_as_u(biso),
                                         occupancy=occ, scattering_type=element, fp=fp, fdp=fdp))
    structure = xray.structure(special_position_settings=settings, scatterers=scatterers)
    if s["radiation"] == "xray":
        custom = {e: five_gaussian(e) for e in elements_of(s)}
    else:
        custom = {e: xray_scattering.gaussian(neutron_length(e)) for e in elements_of(s)}
    structure.scattering_type_registry(custom_dict=custom)
    return symmetry, structure


def check_general_positions(s, symmetry):
    """cctbx must see every atom on a general position, even with a generous tolerance."""
    order = symmetry.space_group().order_z()
    for label, element, x, y, z, occ, biso in s["atoms"]:
        site = sgtbx.site_symmetry(symmetry.unit_cell(), symmetry.space_group(), (x, y, z), 0.5)
        if site.multiplicity() != order:
            fail("%s: atom %s is within 0.5 Å of a special position" % (s["name"], label))


def reflections(s, symmetry):
    d_min = 1.0 / (2.0 * s["maxstol"])
    hkl = miller.build_set(symmetry, anomalous_flag=False, d_min=d_min * 0.999)
    stol = flex.sqrt(hkl.sin_theta_over_lambda_sq().data())
    rows = [(st, h) for h, st in zip(hkl.indices(), stol) if st <= s["maxstol"] and h != (0, 0, 0)]
    rows.sort(key=lambda r: (round(r[0], 9), r[1]))
    return [h for _, h in rows]


def cctbx_f(symmetry, structure, indices):
    hkl = miller.set(symmetry, flex.miller_index(indices), anomalous_flag=True)
    f = hkl.structure_factors_from_scatterers(structure, algorithm="direct").f_calc().data()
    return np.array([complex(v) for v in f])


# ---------------------------------------------------------------- own check

def parse_symop(text):
    """(R, t) of an operation written as "x-y,-x+1/2,z+1/6"."""
    r = np.zeros((3, 3))
    t = np.zeros(3)
    parts = text.split(",")
    if len(parts) != 3:
        fail("bad symmetry operation " + text)
    for row, part in enumerate(parts):
        for sign, number, letter in re.findall(r"([+-]?)(\d+(?:/\d+)?)?([xyz]?)", part.replace(" ", "")):
            if not number and not letter:
                continue
            value = -1.0 if sign == "-" else 1.0
            if letter:
                if number:
                    value *= eval_fraction(number)
                r[row, "xyz".index(letter)] += value
            else:
                t[row] += value * eval_fraction(number)
    return r, t


def eval_fraction(text):
    if "/" in text:
        num, den = text.split("/")
        return int(num) / int(den)
    return float(int(text))


def reciprocal_metric(cell):
    a, b, c, al, be, ga = cell
    al, be, ga = (math.radians(v) for v in (al, be, ga))
    g = np.array([[a * a, a * b * math.cos(ga), a * c * math.cos(be)],
                  [a * b * math.cos(ga), b * b, b * c * math.cos(al)],
                  [a * c * math.cos(be), b * c * math.cos(al), c * c]])
    return np.linalg.inv(g)


def orthogonalisation(cell):
    a, b, c, al, be, ga = cell
    al, be, ga = (math.radians(v) for v in (al, be, ga))
    v = math.sqrt(1 - math.cos(al) ** 2 - math.cos(be) ** 2 - math.cos(ga) ** 2
                  + 2 * math.cos(al) * math.cos(be) * math.cos(ga))
    return np.array([[a, b * math.cos(ga), c * math.cos(be)],
                     [0, b * math.sin(ga), c * (math.cos(al) - math.cos(be) * math.cos(ga)) / math.sin(ga)],
                     [0, 0, c * v / math.sin(ga)]])


def own_stol(cell, indices):
    h = np.array(indices, dtype=float)
    return np.sqrt(np.einsum("ni,ij,nj->n", h, reciprocal_metric(cell), h)) / 2.0


def own_f(s, ops, indices, terms):
    """Direct summation with exp(+2 pi i h.x)."""
    h = np.array(indices, dtype=float)
    s2 = own_stol(s["cell"], indices) ** 2
    total = np.zeros(len(indices), dtype=complex)
    for label, element, x, y, z, occ, biso in s["atoms"]:
        if s["radiation"] == "xray":
            g = five_gaussian(element)
            f0 = g.c() + sum(a * np.exp(-b * s2) for a, b in zip(g.array_of_a(), g.array_of_b()))
        else:
            f0 = np.full(len(indices), neutron_length(element))
        fp, fdp = terms[element]
        f = occ * (f0 + fp + 1j * fdp) * np.exp(-biso * s2)
        geometric = np.zeros(len(indices), dtype=complex)
        for r, t in ops:
            position = r @ np.array([x, y, z]) + t
            geometric += np.exp(2j * math.pi * (h @ position))
        total += f * geometric
    return total


def closest_contacts(s, ops):
    """(closest pair of the same element, closest pair at all) over all symmetry copies, in Å."""
    cell = orthogonalisation(s["cell"])
    sites = np.array([[a[2], a[3], a[4]] for a in s["atoms"]])
    elements = [a[1] for a in s["atoms"]]
    shifts = np.array([(i, j, k) for i in (-1, 0, 1) for j in (-1, 0, 1) for k in (-1, 0, 1)], dtype=float)
    same = every = float("inf")
    for i, xi in enumerate(sites):
        for n, (r, t) in enumerate(ops):
            for j, xj in enumerate(sites):
                d = (r @ xj + t) - xi
                d -= np.round(d)
                lengths = np.linalg.norm((d + shifts) @ cell.T, axis=1)
                if i == j and n == 0:
                    lengths = lengths[np.any(shifts != 0, axis=1)]  # the atom itself
                shortest = lengths.min()
                every = min(every, shortest)
                if elements[i] == elements[j]:
                    same = min(same, shortest)
    return same, every


# ---------------------------------------------------------------- output

def number(x, digits):
    text = "%.*g" % (digits, x)
    return "0" if text in ("-0", "0") else text


def table(s, version):
    symmetry, structure = cctbx_structure(s)
    group = symmetry.space_group()
    check_general_positions(s, symmetry)
    symops = [op.as_xyz() for op in group.all_ops()]
    ops = [parse_symop(text) for text in symops]
    if ops[0][0].tolist() != np.eye(3).tolist() or ops[0][1].any():
        fail("%s: first operation is not the identity" % s["name"])

    same, every = closest_contacts(s, ops)
    if same < MIN_SAME_ELEMENT or every < MIN_ANY:
        fail("%s: atoms too close (same element %.3f Å, any %.3f Å)" % (s["name"], same, every))

    indices = reflections(s, symmetry)
    if not indices or len(indices) > MAX_REFLECTIONS:
        fail("%s: %d reflections" % (s["name"], len(indices)))
    minus = [(-h, -k, -l) for h, k, l in indices]
    f_plus = cctbx_f(symmetry, structure, indices)
    f_minus = cctbx_f(symmetry, structure, minus)

    terms = {}
    for e in elements_of(s):
        terms[e] = resonant_terms(e, s["wavelength"], s["anomalous"]) if s["radiation"] == "xray" else (0.0, 0.0)
    scale = max(abs(f_plus).max(), abs(f_minus).max())
    for mine, theirs, which in ((own_f(s, ops, indices, terms), f_plus, "F(h)"),
                                (own_f(s, ops, minus, terms), f_minus, "F(-h)")):
        worst = abs(mine - theirs).max()
        if worst > SUMMATION_TOLERANCE * scale:
            fail("%s: own summation of %s differs from cctbx by %g (max |F| %g)" % (s["name"], which, worst, scale))
    stol = own_stol(s["cell"], indices)
    cctbx_stol = np.sqrt(np.array(miller.set(symmetry, flex.miller_index(indices)).sin_theta_over_lambda_sq().data()))
    if abs(stol - cctbx_stol).max() > 1e-9:
        fail("%s: sin(theta)/lambda differs from cctbx" % s["name"])

    out = []
    p = out.append
    p("# generated by tools/make_sf_reference.py with cctbx (Debian python3-cctbx %s); do not edit" % version)
    p("# F(h) = sum over atoms and all symmetry operations of occ (f0 + f' + i f'') exp(-Biso s^2) exp(+2 pi i h.x),")
    p("# s = sin(theta)/lambda; direct summation. X-ray f0: Waasmaier-Kirfel 1995 (H: the 'Hiso' row);")
    p("# f', f'': Henke 1993 at 12398.4/lambda eV. Neutron f0: Sears 1992 coherent length (fm), no imaginary part.")
    p("# All atoms on general positions; closest same-element contact %.3f A, closest contact %.3f A," % (same, every))
    p("# so no occupancy correction for special positions or overlaps applies.")
    p("name %s" % s["name"])
    p("spacegroup %s" % s["spacegroup"])
    p("hall %s" % symmetry.space_group_info().type().hall_symbol().strip())
    p("number %d" % symmetry.space_group_info().type().number())
    p("centrosymmetric %d" % (1 if group.is_centric() else 0))
    p("cell %s" % " ".join(number(v, 10) for v in s["cell"]))
    p("radiation %s %s" % (s["radiation"], number(s["wavelength"], 10)))
    p("anomalous %d" % s["anomalous"])
    p("maxstol %s" % number(s["maxstol"], 10))
    for text in symops:
        p("symop %s" % text)
    for e in elements_of(s):
        if s["radiation"] == "xray":
            p("resonant %s %s %s" % (e, number(terms[e][0], 9), number(terms[e][1], 9)))
        else:
            p("neutronlength %s %s" % (e, number(neutron_length(e), 9)))
    for label, element, x, y, z, occ, biso in s["atoms"]:
        p("atom %s %s %s %s %s %s %s" % (label, element, number(x, 10), number(y, 10), number(z, 10),
                                         number(occ, 10), number(biso, 10)))
    p("reflections %d" % len(indices))
    p("# h k l  stol  F_re F_im  |F(h)|^2  |F(-h)|^2")
    for (h, k, l), st, fp, fm in zip(indices, stol, f_plus, f_minus):
        p("%d %d %d %.7f %s %s %s %s" % (h, k, l, st, number(fp.real, 9), number(fp.imag, 9),
                                         number(abs(fp) ** 2, 9), number(abs(fm) ** 2, 9)))
    return "\n".join(out) + "\n", len(indices)


def main():
    if len(sys.argv) > 2:
        sys.exit("usage: make_sf_reference.py [output-directory]")
    here = os.path.dirname(os.path.abspath(__file__))
    directory = sys.argv[1] if len(sys.argv) == 2 else os.path.join(here, "..", "tests", "data", "sf")
    os.makedirs(directory, exist_ok=True)
    version = package_version()
    for s in STRUCTURES:
        text, count = table(s, version)
        with open(os.path.join(directory, s["name"] + ".txt"), "w") as f:
            f.write(text)
        print("%-22s %-12s %-8s %2d atoms %4d reflections" % (s["name"], s["spacegroup"], s["radiation"],
                                                              len(s["atoms"]), count))


if __name__ == "__main__":
    main()
