"""Starts the screen reader orca with a log of what it says, written line
by line so that a test sees each phrase as it is said:
  orca_line_by_line.py LOG [orca's own arguments]
orca's own debug log (--debug-file) writes everything, formatting each
event's object with further questions to the program, and so makes orca
much slower to answer keys than it is for its users; here only what
orca's speech module logs at the information level is written.

Its speech goes to a server that says nothing (silent_speech beside this
file): orca logs each phrase all the same, and needs neither
speech-dispatcher nor a sound card (with them it hangs where no audio
device can be opened, and leaves both running afterwards)."""
import runpy
import sys

import orca.debug as debug
import orca.settings as settings

debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w", buffering=1, encoding="utf-8")
settings.speechServerFactory = "silent_speech"
settings.speechFactoryModules = ["silent_speech"]
sys.argv = ["orca"] + sys.argv[2:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
