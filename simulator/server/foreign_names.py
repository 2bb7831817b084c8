"""Puts "@" back into the names that the simulated library was linked with "#" in, since ELF's linker
reads "@" as a version. usage: foreign_names.py LIBRARY"""
import pathlib
import re
import sys

library = pathlib.Path(sys.argv[1])
names = re.compile(rb"(?<=\0)\?[\w$#]*#[\w$#]*\0")
library.write_bytes(names.sub(lambda name: name.group().replace(b"#", b"@"), library.read_bytes()))
