"""Points a library's table of export names past the end of its image, as a damaged file might, while
the loader still takes it. usage: damage_exports.py LIBRARY"""
import pathlib
import struct
import sys

library = pathlib.Path(sys.argv[1])
image = bytearray(library.read_bytes())
headers = struct.unpack_from("<I", image, 0x3C)[0]
sections, optional_size = struct.unpack_from("<H12xH", image, headers + 6)
optional = headers + 24
size_of_image = struct.unpack_from("<I", image, optional + 56)[0]
exports = struct.unpack_from("<I", image, optional + 112)[0]
for section in range(sections):
    entry = optional + optional_size + 40 * section
    virtual_size, address, _, raw = struct.unpack_from("<IIII", image, entry + 8)
    if address <= exports < address + virtual_size:
        struct.pack_into("<I", image, raw + exports - address + 32, size_of_image + 0x10000000)
        library.write_bytes(image)
        sys.exit(0)
sys.exit(f"{library}: no export directory")
