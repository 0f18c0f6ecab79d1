#!/usr/bin/python3
# Acquires one frame through the automation objects of Lumetra/32 on the
# session bus. The first call starts the installed program (hidden, with
# "/Automation") when none runs; it quits again once this client has gone.
# Needs python3-dbus. Prints the frame's size and count.
import sys
import time

import dbus

SERVICE = "org.quillan.Lumetra32"
ROOT = "org.quillan.Lumetra32.Automation"
DISPATCH = "org.quillan.Lumetra32.Dispatch"
METHOD = 1
VT_I4, VT_DISPATCH = 3, 9
EXP_SEQUENTS, DM_XDIM, DM_YDIM, DM_NUMFRAMES = 2, 6, 7, 24
CO_E_SERVER_STOPPING = 0x80080008

bus = dbus.SessionBus()


def create(prog_id):
    """A new object; a program that is quitting (its last client just left) is asked again,
    until the bus starts a new one."""
    deadline = time.monotonic() + 10
    while True:
        try:
            root = bus.get_object(SERVICE, "/Automation")
            hr, path = root.CreateObject(prog_id, dbus_interface=ROOT)
        except dbus.DBusException as e:  # the quitting program left the bus during the call
            hr, path = e.get_dbus_name(), None
        if hr == 0:
            return root, path
        if time.monotonic() > deadline:
            sys.exit(f"CreateObject: {hr if isinstance(hr, str) else f'0x{hr & 0xFFFFFFFF:08X}'}")
        if isinstance(hr, int) and hr & 0xFFFFFFFF != CO_E_SERVER_STOPPING:
            sys.exit(f"CreateObject: 0x{hr & 0xFFFFFFFF:08X}")
        time.sleep(0.1)


def call(path, member, *args):
    """Calls a method by name with I4 arguments; returns the result's payload."""
    obj = bus.get_object(SERVICE, path)
    hr, ids = obj.GetIDsOfNames([member], dbus_interface=DISPATCH)
    if hr != 0 or ids[0] == -1:
        sys.exit(f"{member}: unknown member (0x{hr & 0xFFFFFFFF:08X})")
    packed = [dbus.Struct((dbus.UInt16(VT_I4), dbus.Int32(a)), signature="qv") for a in args]
    hr, result, _byref, description = obj.Invoke(ids[0], dbus.UInt16(METHOD), packed,
                                                 signature="iqa(qv)", dbus_interface=DISPATCH)
    if hr != 0:
        sys.exit(f"{member}: 0x{hr & 0xFFFFFFFF:08X} {description}")
    return result[1]


root, exp = create("Pellam32.ExpSetup")
call(exp, "SetParam", EXP_SEQUENTS, 1)
_peer, doc = call(exp, "Start2")           # the DocFile the run writes into
if not call(exp, "WaitForExperiment"):
    sys.exit("the run did not complete")
width, height, frames = (call(doc, "GetParam", p) for p in (DM_XDIM, DM_YDIM, DM_NUMFRAMES))
print(f"acquired {frames} frame(s) of {width} x {height}")
root.Release(doc, dbus.UInt32(1), dbus_interface=ROOT)
root.Release(exp, dbus.UInt32(1), dbus_interface=ROOT)
