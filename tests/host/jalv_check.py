#!/usr/bin/env python3
"""Runs the built LV2 bundle in jalv, a real LV2 host, as a Linux user would.

A private JACK server with the dummy driver (its own name for each run, so
runs side by side never meet) carries the audio. jalv loads a saved state
into the plug-in, processes a few seconds and must exit cleanly. jalv's GTK
front end, on a private X display, then shows what a user sees: the value it
hears for every parameter must be the state's value, also for the parameters
the state left at their defaults.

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

# The saved state: a few parameters moved away from their defaults.
STATE_VALUES = {"mix": 0.8, "lpf": 5000.0, "algorithm": 7.0, "scale": 2.0, "time": 120.0}
# Values the state does not name keep their defaults; the host must hear those too.
DEFAULTS = {"on": 1.0, "hpf": 20.0, "reso": 0.707, "width": 0.75, "algorithm_b": 0.0}


def juce_base64(data):
    """The wrapper stores the chunk in JUCE's own base64 form: the byte count,
    a dot, then six bits per character, least significant bits first."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(table[(bits >> (6 * i)) & 63] for i in range(count)))


def state_chunk():
    params = "".join('<PARAM id="%s" value="%s"/>' % (k, v) for k, v in STATE_VALUES.items())
    xml = ('<?xml version="1.0" encoding="UTF-8"?> <PARAMS stateVersion="2">%s</PARAMS>' % params).encode()
    return b"VC2!" + len(xml).to_bytes(4, "little") + xml + b"\0"


def write_state(folder):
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
        "\tstate:state [\n\t\t<%s:StateString> \"%s\"\n\t] .\n" % (PLUGIN_URI, PLUGIN_URI, juce_base64(state_chunk())))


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


def run_gtk(procs, work, env, state, ids):
    """What jalv's generic GTK controls hear from the plug-in: its messages to
    the interface, dumped by -d as Turtle."""
    xvfb, display = start_display(procs, work)
    if display is None:
        return fail("Xvfb did not start", work / "xvfb.log")
    out, err = work / "jalv-gtk.out", work / "jalv-gtk.err"
    gtk_env = dict(env, DISPLAY=display, NO_AT_BRIDGE="1")
    # stdbuf: jalv's output to a file would otherwise arrive only at its exit.
    jalv = procs.start(["stdbuf", "-oL", "jalv.gtk3", "-g", "-d", "-x", "--jack-name=bryndle-gtk", "-l", str(state), PLUGIN_URI],
                       stdin=subprocess.DEVNULL, stdout=out.open("w"), stderr=err.open("w"), env=gtk_env)

    def heard_values():
        found = re.findall(r"patch:property <%s:(\w+)> ;\s*patch:value \"([^\"]+)\"" % re.escape(PLUGIN_URI),
                           out.read_text(errors="replace"))
        return {prop: float(value) for prop, value in found}

    # Once every value has come, a few seconds more: a later message would win.
    if wait_until(lambda: set(ids) <= set(heard_values()), jalv):
        time.sleep(RUN_SECONDS)
    if jalv.poll() is not None:
        return fail("jalv.gtk3 stopped early (exit %s)" % jalv.returncode, out, err)
    code = procs.stop(jalv, signal.SIGINT, 15)
    procs.stop(xvfb)
    if code != 0:
        return fail("jalv.gtk3 exited with %d on SIGINT" % code, out, err)

    heard = heard_values()
    missing = sorted(set(ids) - set(heard))
    if missing:
        return fail("jalv never heard %d parameters: %s" % (len(missing), ", ".join(missing)), out)
    for pid, expected in list(STATE_VALUES.items()) + list(DEFAULTS.items()):
        if abs(heard[pid] - expected) > 1e-4 * max(1.0, abs(expected)):
            return fail("jalv shows %s = %s, the plug-in holds %s" % (pid, heard[pid], expected), out)
    return 0


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    bundle = pathlib.Path(sys.argv[1]).resolve()
    lv2_dir = bundle.parent
    dsp = (bundle / "dsp.ttl").read_text()
    ids = re.findall(r"^plug:(\w+)\n\ta lv2:Parameter ;", dsp, re.MULTILINE)
    if len(ids) != 116:
        return fail("the bundle describes %d parameters, not 116" % len(ids))

    work = pathlib.Path(tempfile.mkdtemp(prefix="bryndle-jalv-"))
    env = dict(os.environ,
               HOME=str(work),  # no stale copy from ~/.lv2, no user presets
               LV2_PATH="%s:/usr/lib/lv2" % lv2_dir,
               JACK_DEFAULT_SERVER="bryndle-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8]),
               JACK_NO_START_SERVER="1",
               JACK_NO_AUDIO_RESERVATION="1")
    state = work / "state"
    write_state(state)

    procs = Processes()
    try:
        jackd, jack_log = start_jack(procs, work, env)
        if jackd is None:
            return fail("the JACK server did not start", jack_log)
        result = run_console(procs, work, env, state) or run_gtk(procs, work, env, state, ids)
        code = procs.stop(jackd)
        if result == 0 and code != 0:
            result = fail("jackd exited with %d" % code, jack_log)
        if result == 0:
            print("jalv ran the plug-in with its saved state and heard all %d parameters" % len(ids))
        return result
    finally:
        procs.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
