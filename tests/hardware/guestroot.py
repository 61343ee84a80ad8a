"""The guest's root file system, a throwaway initramfs (cpio "newc"): host
files at the same absolute paths as here, the symbolic links on the way
kept as links, and each program with the shared libraries it loads."""

import gzip
import lzma
import os
import re
import stat
import subprocess

# Kept out of the guest even when a program names them: the kernel
# provides it.
VIRTUAL_LIBRARIES = ("linux-vdso.so.1",)
# Compressions of host files that the guest gets unpacked, by suffix.
UNPACKERS = {".xz": lzma.open, ".gz": gzip.open}


class GuestRoot:
    def __init__(self):
        # Archive path (absolute) -> ("dir", mode) | ("file", host path, mode)
        # | ("data", bytes, mode) | ("link", target) | ("char", mode, major, minor)
        self.entries = {}

    def add_directory(self, path, mode=0o755):
        self._parents(path)
        self.entries[path] = ("dir", mode)

    def add_data(self, path, data, mode=0o644):
        self._parents(path)
        self.entries[path] = ("data", data.encode() if isinstance(data, str) else data, mode)

    def add_link(self, path, target):
        self._parents(path)
        self.entries[path] = ("link", target)

    def add_character_device(self, path, major, minor, mode=0o600):
        self._parents(path)
        self.entries[path] = ("char", mode, major, minor)

    def add_path(self, path):
        """A host file or directory (with all beneath it) at its own path."""
        path = os.path.abspath(path)
        parts = path.strip("/").split("/")
        current = ""
        for index, part in enumerate(parts):
            current += "/" + part
            if os.path.islink(current):
                target = os.readlink(current)
                self.add_link(current, target)
                # The components before this one are no links, so the
                # target is resolved against a real directory.
                resolved = os.path.normpath(os.path.join(os.path.dirname(current), target))
                rest = parts[index + 1:]
                self.add_path(os.path.join(resolved, *rest))
                return
        info = os.stat(path)
        if stat.S_ISDIR(info.st_mode):
            self.add_directory(path, stat.S_IMODE(info.st_mode))
            for name in sorted(os.listdir(path)):
                self.add_path(os.path.join(path, name))
        elif stat.S_ISREG(info.st_mode):
            self._parents(path)
            self.entries[path] = ("file", path, stat.S_IMODE(info.st_mode))
        else:
            raise ValueError(f"{path}: neither a file nor a directory")

    def add_unpacked(self, path):
        """A host file compressed with xz or gzip (a kernel module, as Debian
        13 ships them), unpacked, at its real path without the suffix; a
        file that is not compressed as it is. Returns its path in the guest."""
        stem, suffix = os.path.splitext(path)
        if suffix not in UNPACKERS:
            self.add_path(path)
            return os.path.abspath(path)
        # Where no link is on the way, which add_path would keep as a link.
        stem = os.path.splitext(os.path.realpath(path))[0]
        with UNPACKERS[suffix](path) as packed:
            self.add_data(stem, packed.read(), stat.S_IMODE(os.stat(path).st_mode))
        return stem

    def add_program(self, path):
        """A program or library, with the shared libraries it loads."""
        self.add_path(path)
        for library in shared_libraries(path):
            self.add_path(library)

    def _parents(self, path):
        parent = os.path.dirname(path)
        while parent != "/" and parent not in self.entries:
            self.entries[parent] = ("dir", 0o755)
            parent = os.path.dirname(parent)

    def size(self):
        return sum(os.path.getsize(e[1]) if e[0] == "file" else len(e[1]) if e[0] == "data" else 0
                   for e in self.entries.values())

    def write(self, archive):
        """Writes the cpio archive, parents before what they hold."""
        with open(archive, "wb") as out:
            for number, path in enumerate(sorted(self.entries), start=1):
                _write_entry(out, number, path, self.entries[path])
            _write_header(out, 0, 0, 0, b"TRAILER!!!")


def is_elf(path):
    with open(path, "rb") as file:
        return file.read(4) == b"\x7fELF"


def shared_libraries(path):
    """What the dynamic loader loads for an ELF file, the loader included;
    nothing for a static one or for a file that is no ELF."""
    if not is_elf(path):
        return []
    done = subprocess.run(["ldd", path], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        if "not a dynamic executable" in done.stdout + done.stderr:
            return []
        raise RuntimeError(f"ldd {path}: {done.stderr.strip()}")
    libraries = []
    for line in done.stdout.splitlines():
        if "not found" in line:
            raise RuntimeError(f"{path} needs a library that is missing: {line.strip()}")
        found = re.search(r"=>\s*(/\S+)", line) or re.match(r"\s*(/\S+)", line)
        if found and os.path.basename(found.group(1)) not in VIRTUAL_LIBRARIES:
            libraries.append(found.group(1))
    return libraries


def _write_header(out, number, mode, size, name, links=1, device=(0, 0)):
    fields = [number, mode, 0, 0, links, 0, size, 0, 0, device[0], device[1], len(name) + 1, 0]
    out.write(b"070701" + b"".join(b"%08X" % field for field in fields) + name + b"\0")
    _pad(out)


def _pad(out):
    out.write(b"\0" * (-out.tell() % 4))


def _write_entry(out, number, path, entry):
    name = path.lstrip("/").encode()
    kind = entry[0]
    if kind == "dir":
        _write_header(out, number, stat.S_IFDIR | entry[1], 0, name, links=2)
    elif kind == "link":
        target = entry[1].encode()
        _write_header(out, number, stat.S_IFLNK | 0o777, len(target), name)
        out.write(target)
    elif kind == "data":
        _write_header(out, number, stat.S_IFREG | entry[2], len(entry[1]), name)
        out.write(entry[1])
    elif kind == "char":
        _write_header(out, number, stat.S_IFCHR | entry[1], 0, name, device=(entry[2], entry[3]))
    else:
        size = os.path.getsize(entry[1])
        _write_header(out, number, stat.S_IFREG | entry[2], size, name)
        with open(entry[1], "rb") as source:
            while chunk := source.read(1 << 20):
                out.write(chunk)
    _pad(out)
