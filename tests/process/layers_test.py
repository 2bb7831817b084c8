"""Includes point down the list of folders, and only platform/ knows the operating system."""
import pathlib
import re

from hosts import expect

LAYERS = ["exports", "provider/lifecycle", "policies/reactions", "policies/capacity", "policies/cache", "provider/core",
          "framework", "platform"]

root = pathlib.Path(__file__).resolve().parents[2]
for depth, layer in enumerate(LAYERS):
    for source in [*(root / layer).rglob("*.h"), *(root / layer).rglob("*.cpp")]:
        text = source.read_text(encoding="utf-8")
        wrong = [name for name in re.findall(r'#include "(.*)"', text) if not name.startswith(tuple(LAYERS[depth:]))]
        if source.parent.name != "windows":
            wrong += re.findall(r"<windows\.h>|wchar_t|platform/windows/", text)
        if layer != "platform":
            wrong += re.findall(r"_WIN32|platform/posix/", text)
        expect((source.name, wrong), (source.name, []))
