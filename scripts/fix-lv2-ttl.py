#!/usr/bin/env python3
"""Corrects the LV2 description that JUCE's LV2 helper writes into the bundle.

Run after every link of the LV2 target (the helper rewrites the files each
time). What JUCE 7 gets wrong, and what this puts right:

- Scale points: JUCE writes each one's value normalised to 0..1 while the
  parameter's range is declared in its own units, so a host labels index 1 of
  a 0..10 choice with the text of index 10. The values are rewritten in the
  parameter's own units (min + position * (max - min), on the parameter's
  steps). Points already in the parameter's units are left alone.
- Value types: JUCE's LV2 wrapper sends every value the plug-in changes as
  atom:Float in the parameter's own units, and takes any number type from the
  host. Every parameter therefore stays declared rdfs:range atom:Float, as
  JUCE writes it: a host that takes the type from the declaration sends and
  accepts the type that travels (a host that drops values of another type
  would otherwise never see a switch or a choice change). JUCE writes whole
  defaults and bounds as integers ("lv2:default 1"), which a host reading a
  switch's default as a boolean takes for false; they and the scale points'
  values are written as float literals, of the declared type. Switches keep
  only lv2:toggled of JUCE's port properties (see declare_value_type).
- Plug-in class: plain lv2:Plugin leaves the plug-in uncategorised; it is
  declared a delay and reverb effect.
- Maintainer: the homepage and e-mail come out as empty IRIs, which a reader
  resolves to the bundle's own file. The homepage is set to the company's
  website; the e-mail is set when one is given, and left out otherwise.
- Version: doap:revision carries the product version, and lv2:minorVersion /
  lv2:microVersion are derived from it. LV2 reserves minor version 0 and odd
  numbers for development builds that hosts may hide, so a release M.m.p is
  written as minor 2 * (100 * M + m) and micro 2 * p: even, non-zero and
  growing with every release.
- Presets: JUCE lists one preset per program; the single unnamed program
  would show as a preset with an empty name, so unnamed presets are dropped.

Usage: fix-lv2-ttl.py BUNDLE_DIR --version 2.0.2 --website URL [--email ADDR]
"""

import argparse
import pathlib
import re
import sys

PLUGIN_CLASSES = "lv2:Plugin , lv2:DelayPlugin , lv2:ReverbPlugin"


class TtlError(Exception):
    pass


def format_float(value):
    """A Turtle literal that reads as a float: always with a point or an
    exponent, never an integer."""
    text = repr(float("%.9g" % value))
    return text if re.search(r"[.eE]", text) else text + ".0"


NUMBER = r"[-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?"


def fix_scale_points(block):
    """Rewrites the scale points of one lv2:Parameter block."""
    values = [float(v) for v in re.findall(r"rdf:value\s+([-+0-9.eE]+)\s*;", block)]
    if not values:
        return block
    lo = re.search(r"lv2:minimum\s+([-+0-9.eE]+)", block)
    hi = re.search(r"lv2:maximum\s+([-+0-9.eE]+)", block)
    if lo is None or hi is None:
        raise TtlError("a parameter with scale points has no range:\n" + block)
    lo, hi = float(lo.group(1)), float(hi.group(1))
    span = hi - lo

    if all(lo <= v <= hi for v in values) and (max(values) > 1.0 or (lo == 0.0 and hi == 1.0)):
        return block  # already in the parameter's own units

    if not all(0.0 <= v <= 1.0 for v in values):
        raise TtlError("scale points fit neither the range nor 0..1:\n" + block)

    steps = len(values) - 1

    def own_units(match):
        position = float(match.group(1))
        value = lo + span * position
        if steps > 0:
            step = span / steps
            value = lo + round((value - lo) / step) * step
        return "rdf:value %s ;" % format_float(value)

    return re.sub(r"rdf:value\s+([-+0-9.eE]+)\s*;", own_units, block)


def declare_value_type(block):
    """Declares one lv2:Parameter block as the wrapper sends its values.

    The range stays atom:Float; the default, minimum, maximum and the scale
    points' values become float literals. Of the port properties JUCE writes
    (LV2 defines them for ports only), a switch keeps lv2:toggled and drops
    lv2:enumeration, and choices and whole numbers keep lv2:enumeration with
    their labelled points: JUCE's own LV2 hosting reads both on a parameter and
    takes from them a toggle and a list in whole steps, its only way to step a
    parameter whose type is a float."""
    if "rdfs:range atom:Float ;" not in block:
        raise TtlError("a parameter without a float range:\n" + block)

    found = re.search(r"^\tlv2:portProperty ([^;]*);\n", block, re.MULTILINE)
    if found is not None:
        properties = {p.strip() for p in found.group(1).split(",")}
        if "lv2:toggled" in properties and properties <= {"lv2:toggled", "lv2:enumeration"}:
            block = block[:found.start()] + "\tlv2:portProperty lv2:toggled ;\n" + block[found.end():]
        elif properties != {"lv2:enumeration"}:
            raise TtlError("a parameter with unknown port properties:\n" + block)

    def as_float(match):
        return match.group(1) + format_float(float(match.group(2)))

    return re.sub(r"((?:lv2:default|lv2:minimum|lv2:maximum|rdf:value)\s+)(%s)(?=\s*[;.\]])" % NUMBER,
                  as_float, block)


def fix_dsp(text, args):
    # Parameter blocks: "plug:<id>\n\ta lv2:Parameter ;" up to the closing " .".
    def parameter_block(match):
        return declare_value_type(fix_scale_points(match.group(0)))

    text = re.sub(r"^plug:\S+\n\ta lv2:Parameter ;.*?\s\.\n", parameter_block,
                  text, flags=re.MULTILINE | re.DOTALL)

    head = re.search(r"^<[^>\n]+>\n(?:\tui:ui <[^>]*> ;\n)?\ta lv2:Plugin ;", text, re.MULTILINE)
    if head is None:
        if PLUGIN_CLASSES not in text:
            raise TtlError("dsp.ttl: the plug-in's description was not found")
    else:
        start, end = head.span()
        text = text[:start] + head.group(0).replace("a lv2:Plugin ;", "a %s ;" % PLUGIN_CLASSES) + text[end:]

    text = re.sub(r"^(\t+)foaf:homepage <[^>]*> ;\n",
                  lambda m: "%sfoaf:homepage <%s> ;\n" % (m.group(1), args.website),
                  text, flags=re.MULTILINE)
    if args.email:
        text = re.sub(r"^(\t+)foaf:mbox <[^>]*> ;\n",
                      lambda m: "%sfoaf:mbox <mailto:%s> ;\n" % (m.group(1), args.email),
                      text, flags=re.MULTILINE)
    else:
        text = re.sub(r"^\t+foaf:mbox <[^>]*> ;\n", "", text, flags=re.MULTILINE)

    parts = [int(p) for p in args.version.split(".")]
    major, minor, patch = (parts + [0, 0, 0])[:3]
    text = re.sub(r"lv2:minorVersion \d+ ;", "lv2:minorVersion %d ;" % (2 * (100 * major + minor)), text)
    text = re.sub(r"lv2:microVersion \d+ ;", "lv2:microVersion %d ;" % (2 * patch), text)
    text = re.sub(r'doap:revision "[^"]*" ;', 'doap:revision "%s" ;' % args.version, text)
    return text


def fix_manifest(text):
    # Subject blocks are separated by blank lines; an unnamed preset goes.
    blocks = re.split(r"\n(?=<)", text)
    kept = [b for b in blocks
            if not ("a pset:Preset" in b and re.search(r'rdfs:label ""', b))]
    return "\n".join(kept)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bundle", type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--website", required=True)
    parser.add_argument("--email", default="")
    args = parser.parse_args()

    try:
        dsp = args.bundle / "dsp.ttl"
        manifest = args.bundle / "manifest.ttl"
        dsp.write_text(fix_dsp(dsp.read_text(encoding="utf-8"), args), encoding="utf-8")
        manifest.write_text(fix_manifest(manifest.read_text(encoding="utf-8")), encoding="utf-8")
    except (OSError, TtlError, ValueError) as error:
        print("fix-lv2-ttl: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
