#!/usr/bin/python3
"""Checks a Windows build of the component without running it: the machine,
exactly the four entry points with undecorated names, and every resource
(icons 100 and 101, string 1000, the two interface identifiers, the type
library and the version record).

    /usr/bin/python3 scripts/check-windows-dll.py DLL i386|amd64 [LINUX_LIBRARY]

With LINUX_LIBRARY (the Linux build's libZEBTVS_H7E2A0401.so), the icons'
pixels are compared with that library's. Needs Debian's python3-pefile (and
objcopy for the comparison). Prints one line per failure; exit 1 on any."""

import struct
import subprocess
import sys
import tempfile

import pefile

MACHINES = {"i386": (0x14C, 0x10B), "amd64": (0x8664, 0x20B)}
EXPORTS = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}
RT_ICON, RT_STRING, RT_GROUP_ICON, RT_VERSION = 3, 6, 14, 16
ICONS = {100: (32, 32), 101: (48, 48)}
VERSION_STRINGS = {
    "CompanyName": "Tervald",
    "ProductName": "Velqor / 40 / V1.05.0x",
    "FileVersion": "1.04.0188",
    "ProductVersion": "1.4.188.39",
    "InternalName": "ZEBTVS_H7E2A0401",
    "OriginalFilename": "ZEBTVS_H7E2A0401.dll",
    "OLESelfRegister": "",
}


def iid(index):
    """The bytes of an interface identifier of ours (kernel/ids.h)."""
    return struct.pack("<IHH", 0x5A454254, 0x4832, 0x4A01) + bytes([0x8E, 0x2A, 0x04, 0x01, 0xC0, 0x11, 0x01, index])


class Checker:
    def __init__(self, path):
        self.pe = pefile.PE(path)
        self.failures = []

    def expect(self, ok, text):
        if not ok:
            self.failures.append(text)
        return ok

    def resources(self, rtype):
        """{id or name: bytes} of one resource type (first language of each)."""
        out = {}
        root = getattr(self.pe, "DIRECTORY_ENTRY_RESOURCE", None)
        for t in root.entries if root else []:
            key = str(t.name) if t.name is not None else t.id
            if key != rtype:
                continue
            for e in t.directory.entries:
                lang = e.directory.entries[0]
                data = self.pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                out[str(e.name) if e.name is not None else e.id] = data
        return out

    def icon_pixels(self, group_id):
        """(width, height, bits, BGR rows top to bottom) of a one-image icon."""
        groups = self.resources(RT_GROUP_ICON)
        if not self.expect(group_id in groups, f"no icon {group_id}"):
            return None
        group = groups[group_id]
        count = struct.unpack_from("<H", group, 4)[0]
        if not self.expect(count == 1, f"icon {group_id} holds {count} images, not one"):
            return None
        width, height, _, _, _, bits, _, image_id = struct.unpack_from("<BBBBHHIH", group, 6)
        image = self.resources(RT_ICON).get(image_id)
        if not self.expect(image is not None, f"icon {group_id}: image {image_id} missing"):
            return None
        _, w, h2, _, bpp = struct.unpack_from("<IiiHH", image, 0)
        self.expect((w, h2 // 2, bpp) == (width or 256, height or 256, bits), f"icon {group_id}: header mismatch")
        row = (w * 3 + 3) & ~3
        rows = [image[40 + y * row : 40 + y * row + w * 3] for y in range(h2 // 2)]
        return w, h2 // 2, bpp, b"".join(reversed(rows))

    def run(self, machine, linux_library):
        pe = self.pe
        want_machine, want_magic = MACHINES[machine]
        self.expect(pe.FILE_HEADER.Machine == want_machine, f"machine {pe.FILE_HEADER.Machine:#x}")
        self.expect(pe.OPTIONAL_HEADER.Magic == want_magic, f"optional header {pe.OPTIONAL_HEADER.Magic:#x}")
        self.expect(pe.FILE_HEADER.Characteristics & 0x2000, "not a DLL")

        exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
        names = [s.name.decode() for s in exports.symbols if s.name] if exports else []
        self.expect(set(names) == EXPORTS and len(names) == 4, f"exports {sorted(names)}")

        linux_icons = icons_of_linux_library(linux_library) if linux_library else {}
        for group_id, (w, h) in ICONS.items():
            got = self.icon_pixels(group_id)
            if got:
                self.expect(got[:3] == (w, h, 24), f"icon {group_id} is {got[0]}x{got[1]}x{got[2]}")
                if group_id in linux_icons:
                    self.expect(got[3] == linux_icons[group_id], f"icon {group_id}: pixels differ from the Linux build's")

        strings = self.resources(RT_STRING)
        block = strings.get(1000 // 16 + 1, b"")
        text, pos = None, 0
        for i in range(16):
            if pos + 2 > len(block):
                break
            n = struct.unpack_from("<H", block, pos)[0]
            if i == 1000 % 16:
                text = block[pos + 2 : pos + 2 + 2 * n].decode("utf-16-le")
            pos += 2 + 2 * n
        self.expect(text == "TERVALD", f"string 1000 is {text!r}")

        for rtype, index in (("_IID_DDDATAMODEL", 0x90), ("_IID_KERNELINFORMATION", 0x91)):
            data = self.resources(rtype).get(1)
            self.expect(data == struct.pack("<I", 16) + iid(index), f"{rtype} 1 is {data!r}")

        tlb = self.resources("TYPELIB").get(1, b"")
        self.expect(tlb[:4] == b"MSFT", "TYPELIB 1 is no type library")

        self.expect(1 in self.resources(RT_VERSION), "no version record 1")
        fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
        if self.expect(fixed is not None, "no fixed version information"):
            self.expect((fixed.FileVersionMS, fixed.FileVersionLS) == (0x00010004, 0x00BC0027), "file version")
            self.expect((fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x00010004, 0x000000BC), "product version")
            self.expect(fixed.FileOS == 0x4, f"file OS {fixed.FileOS:#x}")
            self.expect(fixed.FileType == 0x2, f"file type {fixed.FileType:#x}")
        tables = [t for info in getattr(pe, "FileInfo", []) for entry in info
                  if hasattr(entry, "StringTable") for t in entry.StringTable]
        if self.expect(len(tables) == 1, f"{len(tables)} string tables"):
            table = tables[0]
            self.expect(table.LangID.upper() in (b"040904B0", "040904B0"), f"string table {table.LangID}")
            got = {k.decode(): v.decode() for k, v in table.entries.items()}
            self.expect(got == VERSION_STRINGS, f"version strings {got}")
        return self.failures


def icons_of_linux_library(path):
    """{id: BGR rows} of the icons in the Linux library's resource section."""
    with tempfile.NamedTemporaryFile() as out:
        subprocess.run(["objcopy", "-O", "binary", "--only-section=.zeb_rsrc", path, out.name], check=True)
        data = open(out.name, "rb").read()
    icons, pos = {}, 12
    for _ in range(struct.unpack_from("<I", data, 8)[0]):
        n = struct.unpack_from("<H", data, pos)[0]
        rtype = data[pos + 2 : pos + 2 + n].decode()
        rid, size = struct.unpack_from("<iI", data, pos + 2 + n)
        body = data[pos + 10 + n : pos + 10 + n + size]
        if rtype == "ICON":
            icons[rid] = body[8:]
        pos += 10 + n + size
    return icons


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[2] not in MACHINES:
        sys.stderr.write("usage: check-windows-dll.py DLL i386|amd64 [LINUX_LIBRARY]\n")
        return 2
    failures = Checker(sys.argv[1]).run(sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
    for f in failures:
        print(f"{sys.argv[1]}: {f}", file=sys.stderr)
    if not failures:
        print(f"{sys.argv[1]}: {sys.argv[2]}, four exports, every resource and the version record as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
