"""Exports of QzSnapSchedule.dll that forward to another library, with libraries of the names that
they forward to in the current folder, where nothing may be loaded from; and a QzSnapSchedule.dll whose
export directory is damaged. usage: forwarding_test.py HOST...

Each library that the test has built leaves NAME.ran in the current folder when it runs, holding the
path that it was loaded from."""
import pathlib
import shutil
import sys
import tempfile

from hosts import OK, expect, play

host = sys.argv[1:]
libraries = pathlib.Path(host[-1]).parent / "snapschedule"

COPY = """diskgroup D shared
volume E: G 1G D
nodes N1 N2
snapschedule {}
start
call capacity VolumeCapacityPolicyUpdateCapmonSettingsToReg "VOLUME GUID"=G
"""
ALERT = "alert event.alert.qzvm.vazuri.copypolicytoclusternode"
COPIED = [OK, "remote N1,N2 | qzvol capmon -R volguid=G enable=no", f"{ALERT}.success | capacity monitoring | E:", OK]
NOT_COPIED = [OK, f"{ALERT}.failed | capacity monitoring | E:", "status 0xE9010035"]


def copy_from(kind):
    """What a copy to the cluster prints, and which libraries ran, from where."""
    with tempfile.TemporaryDirectory() as folder:
        for stray in (libraries / "strays").glob("*.dll"):
            shutil.copy(stray, folder)
        lines = play(host, COPY.format(kind), cwd=folder)
        ran = {mark.stem: mark.read_bytes().decode("utf-16-le").split("\\")[-2]
               for mark in pathlib.Path(folder).glob("*.ran")}
        return lines, ran


# An export that is not one of the three is never followed to QzHelper.dll.
expect(copy_from("helper"), (COPIED, {}))
# The three forward to the QzSnapCore.dll beside QzSnapSchedule.dll, and that one is loaded.
expect(copy_from("forwarded"), (COPIED, {"QzSnapCore.dll": "forwarded"}))
# They forward to a QzSnapCore.dll that is only in the current folder, or back to themselves: missing.
expect(copy_from("stranded"), (NOT_COPIED, {}))
expect(copy_from("looped"), (NOT_COPIED, {}))
# A table of export names outside the image is no table, and the service goes on.
expect(copy_from("damaged"), (NOT_COPIED, {}))
