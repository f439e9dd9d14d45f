#!/usr/bin/env python3
"""Runs the built plug-in in Ardour 7, headless, as a Linux user would.

ardour7-lua drives a session on Ardour's Dummy backend: it adds the LV2 build
to a track and reads what Ardour reports for "On", "Highpass", "Algorithm"
and "Slices" (the parameter's kind, range and default, and its value), sets
each, saves the session, reopens it and reads again. Beside Ardour's view the
check reads what the plug-in itself holds: the state Ardour saved for it in
the session after each step. It also adds the VST3 build and reads the steps
Ardour offers for "Slices".

Ardour 7 takes the value of an LV2 parameter only from its own settings: it
never copies a value the plug-in reports into its control, and keeps no value
in the session. So Ardour shows 0 for every LV2 parameter it has not set
itself, after adding the plug-in and after reopening the session, while the
plug-in plays its real setting. The check holds Ardour to exactly that, so
the README's sentence on it stays true.

What Ardour 7.3 does with an LV2 parameter, as found: it reads the type,
range and default from the description (rdfs:range atom:Bool makes a toggle,
atom:Int or atom:Long whole-number steps), and nothing else on a parameter:
no port property (lv2:toggled, lv2:integer, lv2:enumeration), no
pprop:rangeSteps, no scale points or labels. The LV2 build declares every
parameter atom:Float, the type the plug-in sends, so Ardour shows each as a
slider over its range: the switches from 0 to 1, the choices over their
indices, "Slices" from 2 to 32, in fractions. It sends patch:Set with the
declared type when a value is set, and patch:Get only when
its generic plug-in window opens. It reads the plug-in's own messages only
while a plug-in window is open, and even then keeps a reported value beside
the control, which goes on showing what Ardour last set. The plug-in's first
report after it is created goes to the run in which Ardour measures its
latency, whose output Ardour drops.

A temporary HOME holds links to the two bundles in ~/.lv2 and ~/.vst3 (the
VST3 scanner is given the absolute path); every process runs with a time
limit and ends with the check.

Usage: ardour_check.py LV2_BUNDLE VST3_BUNDLE
Exits 77 (skipped) when ardour7-lua is not installed.
"""

import glob
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import xml.etree.ElementTree as ElementTree

PLUGIN_URI = "https://studiovarnholt.com/plugins/bryndle-fx"
SKIPPED = 77
TIMEOUT = 60

# The parameters read, with the value each is set to. "Algorithm" 7 is POOLS.
SET_TO = {"on": 0.0, "hpf": 500.0, "algorithm": 7.0, "bc_slices": 12.0}
DEFAULTS = {"on": 1.0, "hpf": 20.0, "algorithm": 0.0, "bc_slices": 8.0}

# What Ardour takes from the LV2 description: the range and default (lower,
# upper, normal) of a float, and no toggle, whole steps or list for any kind.
LV2_DESCRIPTORS = {
    "on": dict(toggled=False, integer=False, enumeration=False, lower=0.0, upper=1.0, normal=1.0),
    "hpf": dict(toggled=False, integer=False, enumeration=False, lower=20.0, upper=5000.0, normal=20.0),
    "algorithm": dict(toggled=False, integer=False, enumeration=False, lower=0.0, upper=10.0, normal=0.0),
    "bc_slices": dict(toggled=False, integer=False, enumeration=False, lower=2.0, upper=32.0, normal=8.0),
}

LUA = r"""
local session_dir, vst3_uid = arg[1], arg[2]
local lv2_uri = "%(uri)s"
local ids = { on = true, hpf = true, algorithm = true, bc_slices = true }
local vst3_names = { Slices = true }

AudioEngine:set_backend ("None (Dummy)", "", "")

-- The plug-in's controls this check reads, by parameter ID (LV2: the end of
-- the property's URI; VST3: the parameter's name).
local function controls (proc, lv2)
  local au = proc:to_automatable ()
  local found = {}
  for param in au:all_automatable_params ():iter () do
    local c = au:automation_control (param, false)
    if not c:isnil () then
      local key = lv2 and c:name ():match (":([%%w_]+)$") or c:name ()
      if key and ((lv2 and ids[key]) or (not lv2 and vst3_names[key])) then found[key] = c end
    end
  end
  return found
end

local function report (phase, ctl)
  for key, c in pairs (ctl) do
    print (string.format ("VALUE %%s %%s %%.9g", phase, key, c:get_value ()))
  end
end

local function describe (format, ctl)
  for key, c in pairs (ctl) do
    local d = c:desc ()
    print (string.format ("DESC %%s %%s toggled=%%s integer=%%s enumeration=%%s lower=%%.9g upper=%%.9g normal=%%.9g rangesteps=%%d",
                          format, key, tostring (d.toggled), tostring (d.integer_step), tostring (d.enumeration),
                          d.lower, d.upper, d.normal, d.rangesteps))
  end
end

local function settle () ARDOUR.LuaAPI.usleep (400000) end

local function save (s, phase)
  s:save_state ("", false, false, false, false, false)
  print ("SAVED " .. phase)
  io.stdout:flush ()
end

local s = create_session (session_dir, "check", 48000)
assert (s, "no session")
local track = s:new_audio_track (2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()

local lv2 = ARDOUR.LuaAPI.new_plugin (s, lv2_uri, ARDOUR.PluginType.LV2, "")
assert (not lv2:isnil (), "Ardour does not find the LV2 build")
track:add_processor_by_index (lv2, 0, nil, true)
local ctl = controls (lv2, true)
describe ("LV2", ctl)
settle ()
report ("defaults", ctl)
save (s, "defaults")

for key, value in pairs ({ %(set_to)s }) do
  ctl[key]:set_value (value, PBD.GroupControlDisposition.NoGroup)
end
settle ()
report ("set", ctl)
save (s, "set")

local vst3 = ARDOUR.LuaAPI.new_plugin (s, vst3_uid, ARDOUR.PluginType.VST3, "")
assert (not vst3:isnil (), "Ardour does not find the VST3 build")
track:add_processor_by_index (vst3, 1, nil, true)
describe ("VST3", controls (vst3, false))
track:remove_processor (vst3, nil, true)
save (s, "vst3-removed")
close_session ()

s = load_session (session_dir, "check")
assert (s, "the session does not reopen")
settle ()
report ("reloaded", controls (s:route_by_name ("T"):nth_plugin (0), true))
save (s, "reloaded")
close_session ()
print ("DONE")
"""


def fail(message, log=None):
    print("FAIL: " + message)
    if log is not None:
        print("---- ardour7-lua ----\n" + log[-6000:])
    return 1


def juce_base64_decode(text):
    """The LV2 wrapper stores the plug-in's chunk in JUCE's own base64 form:
    the byte count, a dot, then six bits per character, least significant
    bits first."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    count, _, chars = text.partition(".")
    bits = 0
    for i, c in enumerate(chars):
        bits |= table.index(c) << (6 * i)
    return bits.to_bytes(int(count), "little")


def plugin_state(session):
    """The parameter values in the plug-in's newest state in the session."""
    states = sorted(session.glob("plugins/*/state*/state.ttl"), key=lambda p: int(p.parent.name[5:]))
    if not states:
        return None
    match = re.search(r'<%s:StateString> "([^"]+)"' % re.escape(PLUGIN_URI), states[-1].read_text())
    chunk = juce_base64_decode(match.group(1))
    length = int.from_bytes(chunk[4:8], "little")
    root = ElementTree.fromstring(chunk[8:8 + length].decode("utf-8"))
    return {p.get("id"): float(p.get("value")) for p in root.iter("PARAM")}


def vst3_uid(home, bundle, env):
    """Indexes the VST3 bundle the way Ardour does, into HOME's cache, and
    returns the class ID Ardour knows it by."""
    scanners = sorted(glob.glob("/usr/lib/ardour*/ardour-vst3-scanner"))
    if not scanners:
        return None, "no ardour-vst3-scanner"
    scan_env = dict(env, LD_LIBRARY_PATH=os.path.dirname(scanners[-1]))
    result = subprocess.run([scanners[-1], "-f", str(bundle)], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, env=scan_env, timeout=TIMEOUT)
    for cache in (home / ".cache").glob("ardour*/vst/*.v3i"):
        match = re.search(r'<VST3Info uid="([0-9A-F]+)" name="Bryndle FX"', cache.read_text())
        if match:
            return match.group(1), ""
    return None, result.stdout + result.stderr


def near(a, b):
    return abs(a - b) <= 1e-4 * max(1.0, abs(b))


def check(lines, states):
    """Every fault found, as text."""
    faults = []
    values, descs = {}, {}
    for line in lines:
        parts = line.split()
        if parts[:1] == ["VALUE"]:
            values[(parts[1], parts[2])] = float(parts[3])
        elif parts[:1] == ["DESC"]:
            fields = dict(f.split("=") for f in parts[3:])
            descs[(parts[1], parts[2])] = fields

    for key, want in LV2_DESCRIPTORS.items():
        got = descs.get(("LV2", key))
        if got is None:
            faults.append("Ardour shows no LV2 control for %s" % key)
            continue
        for field in ("toggled", "integer", "enumeration"):
            if (got[field] == "true") != want[field]:
                faults.append("LV2 %s: Ardour reads %s=%s" % (key, field, got[field]))
        for field in ("lower", "upper", "normal"):
            if not near(float(got[field]), want[field]):
                faults.append("LV2 %s: Ardour reads %s=%s, not %s" % (key, field, got[field], want[field]))

    # "Slices" in whole numbers: 31 values from 2 to 32 on Ardour's VST3 control.
    slices = descs.get(("VST3", "Slices"))
    if slices is None or int(slices["rangesteps"]) != 31:
        faults.append("VST3 Slices: Ardour offers %s steps, not 31" % (slices and slices["rangesteps"]))

    # What the plug-in holds: its defaults, then the values Ardour set, kept
    # over the reopened session.
    expected_state = {"defaults": DEFAULTS, "set": SET_TO, "reloaded": SET_TO}
    for phase, want in expected_state.items():
        state = states.get(phase)
        if state is None:
            faults.append("no plug-in state saved after %s" % phase)
            continue
        for key, value in want.items():
            if not near(state.get(key, float("nan")), value):
                faults.append("%s: the plug-in holds %s = %s, not %s" % (phase, key, state.get(key), value))

    # What Ardour shows: the values it set, and 0 for every value it has not
    # set in this session (its limit for LV2 parameters).
    expected_shown = {"defaults": dict.fromkeys(SET_TO, 0.0), "set": SET_TO, "reloaded": dict.fromkeys(SET_TO, 0.0)}
    for phase, want in expected_shown.items():
        for key, value in want.items():
            got = values.get((phase, key))
            if got is None or not near(got, value):
                faults.append("%s: Ardour shows LV2 %s = %s, expected %s" % (phase, key, got, value))
    return faults, values


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    lua = shutil.which("ardour7-lua")
    if lua is None:
        print("ardour7-lua is not installed: skipped")
        return SKIPPED
    lv2_bundle = pathlib.Path(sys.argv[1]).resolve()
    vst3_bundle = pathlib.Path(sys.argv[2]).resolve()

    work = pathlib.Path(tempfile.mkdtemp(prefix="bryndle-ardour-"))
    try:
        home = work / "home"
        for folder, bundle in ((".lv2", lv2_bundle), (".vst3", vst3_bundle)):
            (home / folder).mkdir(parents=True)
            (home / folder / bundle.name).symlink_to(bundle)
        env = dict(os.environ, HOME=str(home))
        env.pop("LV2_PATH", None)

        uid, why = vst3_uid(home, home / ".vst3" / vst3_bundle.name, env)
        if uid is None:
            return fail("Ardour's VST3 scanner does not index the VST3 build: " + why)

        script = work / "check.lua"
        set_to = ", ".join("%s = %r" % item for item in SET_TO.items())
        script.write_text(LUA % {"uri": PLUGIN_URI, "set_to": set_to})
        session = work / "session"

        # The session's plug-in state after each save, read while the run goes on.
        states = {}
        log = []
        process = subprocess.Popen([lua, str(script), str(session), uid], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        # A run that hangs is ended: the reading below then sees the end of its output.
        timer = threading.Timer(TIMEOUT, process.kill)
        timer.start()
        try:
            for line in process.stdout:
                log.append(line)
                if line.startswith("SAVED "):
                    states[line.split()[1]] = plugin_state(session)
            code = process.wait()
        finally:
            timer.cancel()
            if process.poll() is None:
                process.kill()
                process.wait()
        text = "".join(log)
        if code != 0 or "DONE" not in text:
            return fail("ardour7-lua ended with %s before the end of the check" % code, text)

        faults, values = check(log, states)
        for phase in ("defaults", "set", "reloaded"):
            shown = ", ".join("%s %s" % (k, values.get((phase, k))) for k in SET_TO)
            held = states.get(phase) or {}
            print("%-8s Ardour shows %s; the plug-in holds %s" % (
                phase, shown, ", ".join("%s %s" % (k, held.get(k)) for k in SET_TO)))
        if faults:
            return fail("\n      ".join(faults), text)
        print("Ardour reads the LV2 build's ranges and defaults, sets its values, and "
              "reopens the session with the plug-in's setting; the VST3 Slices step in whole numbers")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
