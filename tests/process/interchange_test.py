"""Each build reads, and adds to, the files that the other wrote. usage: interchange_test.py HOST... -- HOST..."""
import os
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
SHOWN = "echo report\nshow system\nshow smtp\nshow capacity:E:\n"


XSI = 'xmlns:xsi="http://www.w3.org/2000/10/XMLSchema-instance" xsi:noNamespaceSchemaLocation=".\\PolicyManager.xsd"'
SYSTEM = f"<SystemPolicies {XSI}>{{}}</SystemPolicies>"
VOLUME = f"<OVVolumePolicies {XSI}>{{}}</OVVolumePolicies>"
SMTP = "<SMTPINFO><ServerName>mail</ServerName></SMTPINFO>"
CHANGE_CACHE = "call system SystemPoliciesChangeCacheSettings EnableCaching:bool=true NewCacheSize:u64=64\n"
CHANGE_SYSTEM = "call smtp SmtpUserSetsmtpuser Servername=new\n" + CHANGE_CACHE
CHANGE_VOLUME = f"{UPDATE} VolumeId=E: Isautogrowcall:bool=true GrowthSize:u64=5\n"
LOOK_ALIKE = '<p:VolumePolicy xmlns:p="urn:p"><VolumeName>g1</VolumeName><GrowthBy>9</GrowthBy></p:VolumePolicy>'

# What a person or another tool wrote, the change that rewrites it, and whether both builds write
# the same bytes. They cannot where a declaration is not needed: the Windows DOM does not list the
# declarations that it read, so its writer declares only what the names need.
HAND_EDITS = [
    ("QzSysPolicies.xml", SYSTEM.format("<SMTPINFO><SenderName><![CDATA[a]]]]><![CDATA[>b]]></SenderName></SMTPINFO>"),
     CHANGE_CACHE, True),
    ("QzSysPolicies.xml", f'<SystemPolicies xmlns="urn:site" {XSI}><i xmlns=""><j>1</j></i>{SMTP}</SystemPolicies>',
     CHANGE_SYSTEM, True),
    ("QzSysPolicies.xml", SYSTEM.format(f'<x xmlns="urn:d" xmlns:x="urn:other" x:attr="1"/>{SMTP}'), CHANGE_SYSTEM,
     True),
    ("QzSysPolicies.xml", SYSTEM.format(f'<q:SMTPINFO xmlns:q="urn:q"><ServerName>q</ServerName></q:SMTPINFO>{SMTP}'),
     CHANGE_CACHE, True),
    ("QzVolPolicies.xml", VOLUME.format(f"<CapmonPolicies>{LOOK_ALIKE}</CapmonPolicies>"), CHANGE_VOLUME, True),
    ("QzSysPolicies.xml", SYSTEM.format(f"{SMTP}<SMTPINFO><ServerName>old</ServerName></SMTPINFO><SystemCachePolicy>"
                                        "<TotalMemory>8</TotalMemory></SystemCachePolicy><SystemCachePolicy/>"),
     CHANGE_SYSTEM, True),
    ("QzSysPolicies.xml", "<?tool before?>\r\n" + SYSTEM.format(f"\r\n<!-- by hand -->\r\n<?tool keep?>\r\n{SMTP}\r\n")
     + "\r\n<!-- after -->\r\n", CHANGE_SYSTEM, True),
    ("QzSysPolicies.xml", SYSTEM.format(f'<i xmlns:unused="urn:u"/>{SMTP}'), CHANGE_SYSTEM, False),
    # A relative namespace name is no fault of the file.
    ("QzSysPolicies.xml", f'<SystemPolicies xmlns="policies" {XSI}>{SMTP}</SystemPolicies>', CHANGE_SYSTEM, True),
    ("QzSysPolicies.xml", SYSTEM.format(f'<Note xmlns="policies">by hand</Note>{SMTP}'), CHANGE_SYSTEM, True),
    ("QzVolPolicies.xml", f'<OVVolumePolicies xmlns="PolicyManager" {XSI}><CapmonPolicies><VolumePolicy>'
     '<VolumeName>g1</VolumeName><GrowthBy>9</GrowthBy></VolumePolicy></CapmonPolicies></OVVolumePolicies>',
     CHANGE_VOLUME, True),
    ("QzVolPolicies.xml", VOLUME.format('<Note xmlns="./policies">by hand</Note>'), CHANGE_VOLUME, True),
]


def report(host, folder, changes="", what=REPORT):
    printed = play(host, SERVER + changes + what, "--state", folder)
    expect({line for line in printed if line.startswith("status")}, {OK})
    return printed[printed.index("report"):]


def write(folder, name, text):
    with open(os.path.join(folder, name), "wb") as file:
        file.write(text.encode())


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as file:
        return file.read()


split = sys.argv.index("--")
builds = sys.argv[1:split], sys.argv[split + 1:]
for one, other in (builds, reversed(builds)):
    with tempfile.TemporaryDirectory() as folder:
        written = report(one, folder, FIRST)
        expect(report(other, folder), written)
        written = report(other, folder, SECOND)
        expect(report(one, folder), written)
print("each build reads the other's files")

for name, text, change, same_bytes in HAND_EDITS:
    results = []
    for one, other in (builds, reversed(builds)):
        with tempfile.TemporaryDirectory() as folder:
            write(folder, name, text)
            written = report(one, folder, change, SHOWN)
            expect(report(other, folder, what=SHOWN), written)
            expect(sorted(os.listdir(folder)), sorted({name, "QzSysPolicies.xml"}))
            results.append((written, read(folder, name)))
    try:
        expect(results[1][0], results[0][0])
        if same_bytes:
            expect(results[1][1], results[0][1])
    except AssertionError as error:
        raise AssertionError(f"{text!r}: {error}") from None
print(f"each build keeps {len(HAND_EDITS)} hand-edited files as the other does")
