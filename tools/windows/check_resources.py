#!/usr/bin/python3
"""Checks the resources of one of our Windows programs, with pefile:

    check_resources.py <program.exe> <version>

- the icon group that Explorer shows (the first), holding the icon drawn at
  every size Windows asks for, 16 to 256 pixels;
- the version information: the version, in numbers and in words, and the
  product, company, copyright and description;
- the application manifest: run as the invoker, Windows 7 to 11 supported,
  common controls 6, and DPI awareness: per monitor (version 2), falling
  back to the session's DPI where Windows predates dpiAwareness.

Prints one line per program and exits 0, or lists what is wrong and exits 1.
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ICON_SIZES = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256}
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
}
STRINGS = ("ProductName", "CompanyName", "LegalCopyright", "FileDescription", "FileVersion", "ProductVersion")
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def resources(pe):
    """{type id: {name id: bytes of the first language}}"""
    found = {}
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in directory.entries if directory else []:
        names = found.setdefault(kind.id, {})
        for name in kind.directory.entries:
            language = name.directory.entries[0]
            names[name.id] = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
    return found


def check_icons(found, problems):
    groups = found.get(pefile.RESOURCE_TYPE["RT_GROUP_ICON"], {})
    if not groups:
        problems.append("no icon group")
        return
    first = groups[min(k for k in groups if k is not None)]
    _, _, count = struct.unpack_from("<HHH", first)
    sizes = set()
    for i in range(count):
        width, height = struct.unpack_from("<BB", first, 6 + 14 * i)
        sizes.add(width or 256)
        if (width or 256) != (height or 256):
            problems.append(f"icon image {width} x {height} is not square")
    if sizes != ICON_SIZES:
        problems.append(f"icon sizes {sorted(sizes)}, not {sorted(ICON_SIZES)}")
    icons = found.get(pefile.RESOURCE_TYPE["RT_ICON"], {})
    if len(icons) < count:
        problems.append(f"the icon group names {count} images, the program holds {len(icons)}")


def check_version(pe, version, problems):
    numbers = [int(n) for n in version.split(".")] + [0] * (4 - len(version.split(".")))
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not fixed:
        problems.append("no version information")
        return
    info = fixed[0]
    got = [info.FileVersionMS >> 16, info.FileVersionMS & 0xFFFF, info.FileVersionLS >> 16, info.FileVersionLS & 0xFFFF]
    if got != numbers:
        problems.append(f"file version {got}, not {numbers}")
    strings = {}
    for file_info in getattr(pe, "FileInfo", []):
        for entry in file_info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    for key in STRINGS:
        if not strings.get(key):
            problems.append(f"no {key} in the version information")
    for key in ("FileVersion", "ProductVersion"):
        if strings.get(key) and strings[key] != version:
            problems.append(f"{key} is {strings[key]}, not {version}")


def check_manifest(found, problems):
    manifests = found.get(pefile.RESOURCE_TYPE["RT_MANIFEST"], {})
    if 1 not in manifests:
        problems.append("no application manifest (RT_MANIFEST 1)")
        return
    text = manifests[1]
    root = ElementTree.fromstring(text)
    levels = [e.get("level") for e in root.iter(f"{ASM_V3}requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        problems.append(f"execution level {levels}, not asInvoker")
    supported = {e.get("Id") for e in root.iter(f"{COMPATIBILITY}supportedOS")}
    if supported != SUPPORTED_OS:
        problems.append(f"supported systems {sorted(supported)}")
    controls = [e.get("version") for e in root.iter(f"{ASM_V1}assemblyIdentity")
                if e.get("name") == "Microsoft.Windows.Common-Controls"]
    if controls != ["6.0.0.0"]:
        problems.append(f"common controls {controls}, not 6.0.0.0")
    # Windows reads these two only inside asmv3:application/windowsSettings,
    # each in its own namespace; anywhere else they are silently ignored.
    settings = [e for application in root.findall(f"{ASM_V3}application")
                for e in application.findall(f"{ASM_V3}windowsSettings")]
    aware = [e.text.strip() for s in settings for e in s.findall(f"{SETTINGS_2005}dpiAware")]
    awareness = [e.text.strip() for s in settings for e in s.findall(f"{SETTINGS_2016}dpiAwareness")]
    if aware != ["true"]:
        problems.append(f"dpiAware {aware}, not ['true'] (the session's DPI where dpiAwareness is unknown)")
    if awareness != ["PerMonitorV2"]:
        problems.append(f"dpiAwareness {awareness}, not ['PerMonitorV2']")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    path, version = sys.argv[1], sys.argv[2]
    pe = pefile.PE(path)
    found = resources(pe)
    problems = []
    check_icons(found, problems)
    check_version(pe, version, problems)
    check_manifest(found, problems)
    if problems:
        for problem in problems:
            print(f"{path}: {problem}", file=sys.stderr)
        return 1
    print(f"{path}: icon group of {len(ICON_SIZES)} sizes, version {version}, manifest (asInvoker, "
          "Windows 7 to 11, common controls 6, per-monitor DPI-aware v2 with the session's DPI as fallback)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
