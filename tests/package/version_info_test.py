#!/usr/bin/python3
"""The version block of each shipped Windows file, read back as a PE reader (and the
file's Properties on Windows) shows it, must name the product, its licence and the
same version as the guide and the log.

usage: version_info_test.py DIST VERSION FILE... -- LOG_COMMAND...

FILE is relative to DIST; LOG_COMMAND starts the shipped DLL and prints the first
line it wrote into Veldrane.log."""
import os
import re
import subprocess
import sys

try:
    import pefile
except ImportError:
    sys.exit("python3-pefile is missing: tools/install-deps.sh installs it")


def version_block(path):
    """(fixed file version, fixed product version, {string: value}) or raise."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        raise ValueError("has no version block")
    fixed = pe.VS_FIXEDFILEINFO[0]
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()
    return (split(fixed.FileVersionMS, fixed.FileVersionLS),
            split(fixed.ProductVersionMS, fixed.ProductVersionLS), strings)


def problems_of(path, version):
    name = os.path.basename(path)
    try:
        file_version, product_version, strings = version_block(path)
    except (OSError, ValueError, pefile.PEFormatError) as error:
        return [f"{name}: {error}"]
    numbers = tuple(int(part) for part in version.split(".")) + (0,)
    expected = [
        ("ProductName", lambda v: v == "Veldrane", "Veldrane"),
        ("ProductVersion", lambda v: v == version, version),
        ("FileVersion", lambda v: v == version, version),
        ("OriginalFilename", lambda v: v == name, name),
        ("FileDescription", lambda v: len(v) > 10, "a description"),
        ("LegalCopyright", lambda v: "Copyright" in v and "MIT" in v, "a copyright with the MIT licence"),
        ("License", lambda v: "MIT" in v and "LICENSE.txt" in v, "the MIT licence and LICENSE.txt"),
    ]
    problems = []
    for key, good, wanted in expected:
        value = strings.get(key)
        if value is None or not good(value):
            problems.append(f"{name}: {key} is {value!r}, should be {wanted}")
    for what, fixed in (("file", file_version), ("product", product_version)):
        if fixed != numbers:
            problems.append(f"{name}: the fixed {what} version is {'.'.join(map(str, fixed))}, "
                            f"should be {'.'.join(map(str, numbers))}")
    return problems


def main():
    split = sys.argv.index("--")
    dist, version, files, log_command = sys.argv[1], sys.argv[2], sys.argv[3:split], sys.argv[split + 1:]
    problems = []
    run = subprocess.run(log_command, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        problems.append(f"the log could not be had: {run.stderr.strip()}")
    log_line = run.stdout.split("\n")[0]
    if not re.fullmatch(r"1\.\d+\.\d+", version):
        problems.append(f"the project version {version!r} is not 1.x.y")
    with open(os.path.join(dist, "Veldrane", "README.txt"), encoding="ascii", newline="") as guide:
        text = guide.read()
    guide_version = re.search(r"^Version (\d+\.\d+\.\d+),", text, re.M)
    if not guide_version or guide_version.group(1) != version:
        problems.append(f"README.txt says version {guide_version and guide_version.group(1)}, not {version}")
    elif not re.search(rf"^{re.escape(version)} \(", text, re.M):
        problems.append(f"README.txt's list of changes has no entry for {version}")
    # The first line names the version, then when the game started.
    if run.returncode == 0 and not re.fullmatch(rf"Veldrane {re.escape(version)}(, started .*)?", log_line):
        problems.append(f"the log starts {log_line!r}, not 'Veldrane {version}'")
    for relative in files:
        problems += problems_of(os.path.join(dist, relative), version)
    for problem in problems:
        print("FAIL:", problem, file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"version {version}: the guide, the log and {len(files)} version blocks agree")


if __name__ == "__main__":
    main()
