"""What the library exports and what it needs. usage: library_test.py OBJDUMP LIBRARY"""
import pathlib
import re
import subprocess
import sys

from hosts import expect


def dump(*options, file):
    return subprocess.run([objdump, *options, file], capture_output=True, text=True, check=True).stdout


objdump, library = sys.argv[1:]
is_dll = library.endswith(".dll")
listing = dump("-p" if is_dll else "-T", file=library)

if is_dll:
    exports = re.findall(r"^\t\[ *\d+\] (\w+)$", listing, re.M)
    expect("(PE32+)" in listing, True)
    # QzSnapSchedule.dll is bound by name while the provider runs, so the DLL loads without it.
    expect({name.lower() for name in re.findall(r"DLL Name: (\S+)\.dll", listing)},
           {"advapi32", "kernel32", "msvcrt", "ole32", "oleaut32", "qzobk3"})
    expect("FileVersion\0\0006.0.0.362".encode("utf-16-le") in pathlib.Path(library).read_bytes(), True)
    # Its symbols are in a file beside it, which its debug link names.
    sections = re.findall(r"^ +\d+ (\S+) ", dump("-h", file=library), re.M)
    expect([name for name in sections if name.startswith(".debug")], [])
    expect(".gnu_debuglink" in sections, True)
    symbols = pathlib.Path(library + ".debug")
    expect(symbols.name.encode() + b"\0" in pathlib.Path(library).read_bytes(), True)
    expect(".debug_info" in re.findall(r"^ +\d+ (\S+) ", dump("-h", file=str(symbols)), re.M), True)
else:
    exports = re.findall(r"^[0-9a-f]{16} (?!.*\*UND\*).* (\S+)$", listing, re.M)
    expect(re.findall(r"NEEDED +(\S*QzSnapSchedule\S*)", dump("-p", file=library)), [])
    expect(re.findall(r"\S*QzSnapSchedule\S*", listing), [])
expect(sorted(exports), ["ProviderEntry", "QzGetClientLangId", "QzGeti18nErrorString", "RunDetection"])
expect(re.findall(r"getenv|GetEnvironmentVariable", listing), [])
