"""Each build reads, and adds to, the files that the other wrote. usage: interchange_test.py HOST... -- HOST..."""
import sys
import tempfile

from hosts import GET, OK, UPDATE, expect, play

SERVER = "disk d1\nvolume E: g1 1G\nstart\n"
TEXT = '" Jürgen & <co> \\"💾\\"\\x09\\x0A\\x0D\\x0D\\x0A]]> "'
FIRST = f"""
call smtp SmtpUserSetsmtpuser Username={TEXT} PortNumber:u32=587
{UPDATE} VolumeId=E: Isautogrowcall:bool=true GrowthSize:u64=0xFFFFFFFFFFFFFFFF Disks:ids=d1 want_stripe={TEXT}
"""
SECOND = f"""
call system SystemPoliciesChangeCacheSettings EnableCaching:bool=true NewCacheSize:u64=64
call system SystemPoliciesSetCachingForVolume VolumeId=E: IoPattern:i32=-1
{UPDATE} VolumeId=E: CapmonRecepientAddress={TEXT}
"""
REPORT = f"echo report\nshow system\nshow smtp\nshow cache:E:\n{GET} VolumeId=E:\n"


def report(host, folder, changes=""):
    printed = play(host, SERVER + changes + REPORT, "--state", folder)
    expect({line for line in printed if line.startswith("status")}, {OK})
    return printed[printed.index("report"):]


split = sys.argv.index("--")
builds = sys.argv[1:split], sys.argv[split + 1:]
for one, other in (builds, reversed(builds)):
    with tempfile.TemporaryDirectory() as folder:
        written = report(one, folder, FIRST)
        expect(report(other, folder), written)
        written = report(other, folder, SECOND)
        expect(report(one, folder), written)
print("each build reads the other's files")
