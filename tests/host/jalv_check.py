#!/usr/bin/env python3
"""Runs the built LV2 bundle in jalv, a real LV2 host, as a Linux user would.

A private JACK server with the dummy driver (its own name for each run, so
runs side by side never meet) carries the audio. jalv loads a saved state
into the plug-in, processes a few seconds and must exit cleanly. The state
moves every parameter off the default the bundle declares for it.

jalv's GTK front end, on a private X display, then loads the same state and
dumps every message the plug-in sends to it. For every parameter the
description and the wire must agree, as a host that takes a parameter's type
from its rdfs:range needs them to: the value arrives in the atom type the
range declares and is the state's value (one of the declared scale points
where there are points), and the declared default, minimum, maximum and
scale points are literals of that type. The check prints a table of every
parameter: its range, declared default, the state's value and what jalv heard.

Every process this starts is stopped by its own process id.

Usage: jalv_check.py BUNDLE   (the built "Bryndle FX.lv2" folder)
"""

import os
import pathlib
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

PLUGIN_URI = "https://studiovarnholt.com/plugins/bryndle-fx"
RUN_SECONDS = 3.0
# How long a busy machine may take to start a process before the check gives up.
START_TIMEOUT = 30.0

RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
LV2 = "http://lv2plug.in/ns/lv2core#"
ATOM = "http://lv2plug.in/ns/ext/atom#"
XSD = "http://www.w3.org/2001/XMLSchema#"

# The literals a host reads as a value of each atom type (lilv reads
# xsd:decimal and xsd:double as floats, xsd:integer as an integer).
LITERALS = {
    ATOM + "Float": {XSD + "decimal", XSD + "double"},
    ATOM + "Double": {XSD + "decimal", XSD + "double"},
    ATOM + "Int": {XSD + "integer"},
    ATOM + "Long": {XSD + "integer"},
    ATOM + "Bool": {XSD + "boolean"},
}
# The atom type of a value in jalv's dump (Turtle written by sratom).
WIRE_TYPES = {"xsd:float": ATOM + "Float", "xsd:double": ATOM + "Double", "xsd:int": ATOM + "Int",
              "xsd:long": ATOM + "Long", "xsd:boolean": ATOM + "Bool"}


def read_declaration(bundle):
    """Every parameter the bundle's dsp.ttl declares, read through serdi as a
    host reads it: {id: {"range", "default", "minimum", "maximum", "points"}},
    numbers as (value, datatype IRI), points as [(label, value, datatype)]."""
    text = subprocess.run(["serdi", "-i", "turtle", "-o", "ntriples", str(bundle / "dsp.ttl")],
                          capture_output=True, text=True, check=True).stdout
    term = r'(<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:\^\^<[^>]*>|@[-\w]+)?)'
    triples = []
    for line in text.splitlines():
        found = re.match(r"^%s %s %s \.$" % (term, term, term), line)
        if found is None:
            raise ValueError("serdi wrote a line this check cannot read: " + line)
        triples.append(found.groups())

    def literal(t):
        found = re.match(r'^"((?:[^"\\]|\\.)*)"(?:\^\^<([^>]*)>)?', t)
        return found.group(1), found.group(2) or ""

    def objects(subject, predicate):
        return [o for s, p, o in triples if s == subject and p == "<%s>" % predicate]

    def number(subject, predicate):
        found = objects(subject, predicate)
        if len(found) != 1:
            return None
        text, datatype = literal(found[0])
        return float(text), datatype

    params = {}
    for s, p, o in triples:
        if p == "<%stype>" % RDF and o == "<%sParameter>" % LV2 and s.startswith("<%s:" % PLUGIN_URI):
            ranges = objects(s, RDFS + "range")
            points = []
            for point in objects(s, LV2 + "scalePoint"):
                label = literal(objects(point, RDFS + "label")[0])[0]
                points.append((label,) + number(point, RDF + "value"))
            params[s[len(PLUGIN_URI) + 2:-1]] = {
                "range": ranges[0][1:-1] if len(ranges) == 1 else None,
                "default": number(s, LV2 + "default"),
                "minimum": number(s, LV2 + "minimum"),
                "maximum": number(s, LV2 + "maximum"),
                "points": sorted(points, key=lambda point: point[1]),
            }
    return params


def off_default(declared):
    """A value other than the declared default: one of the scale points where
    there are points, else a value inside the range."""
    default = declared["default"][0]
    points = [value for _, value, _ in declared["points"]]
    if points:
        start = 2 * len(points) // 3
        return next(v for v in points[start:] + points[:start] if v != default)
    lo, hi = declared["minimum"][0], declared["maximum"][0]
    for position in (0.3, 0.6):
        value = float("%.6g" % (lo + position * (hi - lo)))
        if abs(value - default) > 1e-3 * max(1.0, abs(default)):
            return value
    raise ValueError("no value off the default %s in %s..%s" % (default, lo, hi))


def juce_base64(data):
    """The wrapper stores the chunk in JUCE's own base64 form: the byte count,
    a dot, then six bits per character, least significant bits first."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(table[(bits >> (6 * i)) & 63] for i in range(count)))


def state_chunk(values):
    params = "".join('<PARAM id="%s" value="%r"/>' % (k, v) for k, v in sorted(values.items()))
    xml = ('<?xml version="1.0" encoding="UTF-8"?> <PARAMS stateVersion="2">%s</PARAMS>' % params).encode()
    return b"VC2!" + len(xml).to_bytes(4, "little") + xml + b"\0"


def write_state(folder, values):
    """A state folder as jalv saves one: a manifest and the state itself."""
    folder.mkdir()
    prefixes = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n")
    (folder / "manifest.ttl").write_text(
        prefixes + "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\trdfs:seeAlso <state.ttl> .\n" % PLUGIN_URI)
    (folder / "state.ttl").write_text(
        prefixes + "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\trdfs:label \"jalv check\" ;\n"
        "\tstate:state [\n\t\t<%s:StateString> \"%s\"\n\t] .\n" % (PLUGIN_URI, PLUGIN_URI, juce_base64(state_chunk(values))))


class Processes:
    """Starts processes and stops each by its own process id."""

    def __init__(self):
        self.running = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.running.append(process)
        return process

    def stop(self, process, sig=signal.SIGTERM, timeout=10.0):
        """Sends the signal to this process alone and returns its exit code."""
        if process.poll() is None:
            os.kill(process.pid, sig)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()
        if process in self.running:
            self.running.remove(process)
        return process.returncode

    def stop_all(self):
        for process in reversed(list(self.running)):
            self.stop(process)


def fail(message, *logs):
    print("FAIL: " + message)
    for log in logs:
        if log.exists():
            print("---- %s ----\n%s" % (log.name, log.read_text(errors="replace")[-4000:]))
    return 1


def start_jack(procs, work, env):
    log = work / "jackd.log"
    jackd = procs.start(["jackd", "--no-realtime", "-n", env["JACK_DEFAULT_SERVER"],
                         "-d", "dummy", "-r", "48000", "-p", "256"],
                        stdin=subprocess.DEVNULL, stdout=log.open("w"), stderr=subprocess.STDOUT, env=env)
    ready = subprocess.run(["jack_wait", "-w", "-t", str(int(START_TIMEOUT)), "-s", env["JACK_DEFAULT_SERVER"]],
                           stdin=subprocess.DEVNULL, capture_output=True, env=env)
    if ready.returncode != 0 or jackd.poll() is not None:
        return None, log
    return jackd, log


def start_display(procs, work):
    """A private X display at a high number: a program that finds no DISPLAY
    falls back to :0 and must never land on this one, which goes away."""
    for attempt in range(20):
        number = random.randint(200, 899)
        socket = pathlib.Path("/tmp/.X11-unix/X%d" % number)
        if socket.exists():
            continue
        xvfb = procs.start(["Xvfb", ":%d" % number, "-nolisten", "tcp", "-screen", "0", "800x600x24"],
                           stdin=subprocess.DEVNULL, stdout=(work / "xvfb.log").open("w"),
                           stderr=subprocess.STDOUT)
        if wait_until(socket.exists, xvfb):
            return xvfb, ":%d" % number
        procs.stop(xvfb)  # the number was taken after all: try another
    return None, None


def wait_until(condition, process):
    """Polls until the condition holds; False once the process ends or time runs out."""
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline and process.poll() is None:
        if condition():
            return True
        time.sleep(0.2)
    return False


def run_console(procs, work, env, state):
    """jalv loads the state, runs a few seconds, and exits when its input ends."""
    out, err = work / "jalv.out", work / "jalv.err"
    jalv = procs.start(["jalv", "-x", "-n", "bryndle-check", "-l", str(state), PLUGIN_URI],
                       stdin=subprocess.PIPE, stdout=out.open("w"), stderr=err.open("w"), env=env)

    def on_server():
        ports = subprocess.run(["jack_lsp", "-s", env["JACK_DEFAULT_SERVER"]],
                               capture_output=True, text=True, env=env).stdout
        return "bryndle-check:audio_out_1" in ports

    if not wait_until(on_server, jalv):
        return fail("jalv's client did not appear on the JACK server (exit %s)" % jalv.poll(), out, err)
    time.sleep(RUN_SECONDS)
    if jalv.poll() is not None:
        return fail("jalv stopped early (exit %s)" % jalv.returncode, out, err)
    jalv.stdin.close()  # end of input: jalv's console quits
    try:
        code = jalv.wait(15)
    except subprocess.TimeoutExpired:
        return fail("jalv did not exit at the end of its input", out, err)
    procs.running.remove(jalv)
    if code != 0:
        return fail("jalv exited with %d" % code, out, err)
    return 0


def heard_messages(text):
    """The last value jalv heard from the plug-in for each parameter, as
    (value text, atom type): sratom writes a float as "0.5"^^xsd:float and so
    on, a bare number as an integer (xsd:int) or a double (xsd:double), a bare
    true or false as a boolean."""
    heard = {}
    for prop, value in re.findall(r"patch:property <%s:(\w+)> ;\s*patch:value ([^;\]\s]+)" % re.escape(PLUGIN_URI), text):
        typed = re.match(r'^"([^"]*)"\^\^(xsd:\w+)$', value)
        if typed:
            heard[prop] = (typed.group(1), WIRE_TYPES.get(typed.group(2), typed.group(2)))
        elif value in ("true", "false"):
            heard[prop] = (value, ATOM + "Bool")
        elif re.match(r"^[-+]?[0-9]+$", value):
            heard[prop] = (value, ATOM + "Int")
        else:
            heard[prop] = (value, ATOM + "Double")
    return heard


def short(iri):
    return iri.rpartition("#")[2] if iri else str(iri)


def compare(declared, state, heard):
    """Every disagreement between the description, the state and the wire, and
    the table of every parameter."""
    faults = []
    rows = ["%-16s %-6s %12s %12s %-6s %12s" % ("parameter", "range", "default", "state", "heard", "value")]
    for pid, d in sorted(declared.items()):
        value_text, wire_type = heard.get(pid, ("-", None))
        rows.append("%-16s %-6s %12s %12s %-6s %12s" % (
            pid, short(d["range"]), d["default"] and "%g" % d["default"][0], "%g" % state[pid], short(wire_type), value_text))
        literals = LITERALS.get(d["range"])
        if literals is None:
            faults.append("%s: declared with range %s, which no value type reads" % (pid, d["range"]))
            continue
        for name in ("default", "minimum", "maximum"):
            if d[name] is None or d[name][1] not in literals:
                faults.append("%s: lv2:%s %s is not a literal of %s" % (pid, name, d[name], short(d["range"])))
        for label, _, datatype in d["points"]:
            if datatype not in literals:
                faults.append("%s: scale point %r is a %s, not a literal of %s" % (pid, label, short(datatype), short(d["range"])))
        if wire_type is None:
            faults.append("%s: jalv never heard it" % pid)
            continue
        if wire_type != d["range"]:
            faults.append("%s: sent as %s, declared %s" % (pid, short(wire_type), short(d["range"])))
        try:
            value = 1.0 if value_text == "true" else 0.0 if value_text == "false" else float(value_text)
        except ValueError:
            faults.append("%s: jalv heard %r, not a number" % (pid, value_text))
            continue
        if abs(value - state[pid]) > 1e-4 * max(1.0, abs(state[pid])):
            faults.append("%s: jalv heard %s, the plug-in holds %r" % (pid, value_text, state[pid]))
        if d["points"] and value not in [v for _, v, _ in d["points"]]:
            faults.append("%s: jalv heard %s, which is none of the declared scale points" % (pid, value_text))
    return faults, rows


def run_gtk(procs, work, env, state_folder, declared, state):
    """What jalv's generic GTK controls hear from the plug-in: its messages to
    the interface, dumped by -d as Turtle."""
    xvfb, display = start_display(procs, work)
    if display is None:
        return fail("Xvfb did not start", work / "xvfb.log")
    out, err = work / "jalv-gtk.out", work / "jalv-gtk.err"
    gtk_env = dict(env, DISPLAY=display, NO_AT_BRIDGE="1")
    # stdbuf: jalv's output to a file would otherwise arrive only at its exit.
    jalv = procs.start(["stdbuf", "-oL", "jalv.gtk3", "-g", "-d", "-x", "--jack-name=bryndle-gtk", "-l", str(state_folder), PLUGIN_URI],
                       stdin=subprocess.DEVNULL, stdout=out.open("w"), stderr=err.open("w"), env=gtk_env)

    def heard():
        return heard_messages(out.read_text(errors="replace"))

    # Once every value has come, a few seconds more: a later message would win.
    if wait_until(lambda: set(declared) <= set(heard()), jalv):
        time.sleep(RUN_SECONDS)
    if jalv.poll() is not None:
        return fail("jalv.gtk3 stopped early (exit %s)" % jalv.returncode, out, err)
    code = procs.stop(jalv, signal.SIGINT, 15)
    procs.stop(xvfb)
    if code != 0:
        return fail("jalv.gtk3 exited with %d on SIGINT" % code, out, err)

    faults, rows = compare(declared, state, heard())
    print("\n".join(rows))
    if faults:
        return fail("%d disagreements between the description and what jalv heard:\n      %s"
                    % (len(faults), "\n      ".join(faults)))
    return 0


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    bundle = pathlib.Path(sys.argv[1]).resolve()
    lv2_dir = bundle.parent
    declared = read_declaration(bundle)
    if len(declared) != 116:
        return fail("the bundle describes %d parameters, not 116" % len(declared))
    state = {pid: off_default(d) for pid, d in declared.items()}

    work = pathlib.Path(tempfile.mkdtemp(prefix="bryndle-jalv-"))
    env = dict(os.environ,
               HOME=str(work),  # no stale copy from ~/.lv2, no user presets
               LV2_PATH="%s:/usr/lib/lv2" % lv2_dir,
               JACK_DEFAULT_SERVER="bryndle-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8]),
               JACK_NO_START_SERVER="1",
               JACK_NO_AUDIO_RESERVATION="1")
    state_folder = work / "state"
    write_state(state_folder, state)

    procs = Processes()
    try:
        jackd, jack_log = start_jack(procs, work, env)
        if jackd is None:
            return fail("the JACK server did not start", jack_log)
        result = (run_console(procs, work, env, state_folder)
                  or run_gtk(procs, work, env, state_folder, declared, state))
        code = procs.stop(jackd)
        if result == 0 and code != 0:
            result = fail("jackd exited with %d" % code, jack_log)
        if result == 0:
            print("jalv ran the plug-in with a state that moves all %d parameters off their defaults and "
                  "heard each in its declared type with the state's value" % len(declared))
        return result
    finally:
        procs.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
