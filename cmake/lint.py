"""Runs clang-tidy on every source, as the build that has it compiles it. usage: lint.py [PATH-REGEX]

clang-tidy reads GCC's compile commands, less the flags it does not know and with MinGW's headers.
"""
import json
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent
gcc_only = re.compile(r" -fno-gnu-unique| -fno-keep-inline-dllexport| -Wno-restrict")
mingw = pathlib.Path(subprocess.check_output(["x86_64-w64-mingw32-g++-posix", "-print-file-name=include/c++"],
                                             text=True).strip())
extra = {"windows": f" --target=x86_64-w64-mingw32 -isystem {mingw} -isystem {mingw}/x86_64-w64-mingw32", "native": ""}

commands = {}
for preset, flags in extra.items():
    for entry in json.loads((root / "build" / preset / "compile_commands.json").read_text()):
        if entry["file"].startswith(str(root)) and entry["file"].endswith(".cpp"):
            commands[entry["file"]] = {**entry, "command": gcc_only.sub("", entry["command"]) + flags}

folder = root / "build" / "lint"
folder.mkdir(exist_ok=True)
(folder / "compile_commands.json").write_text(json.dumps(list(commands.values())))
sys.exit(subprocess.call(["run-clang-tidy-19", "-quiet", "-p", str(folder), *sys.argv[1:]]))
