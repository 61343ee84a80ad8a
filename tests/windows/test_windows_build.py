"""The Windows build as files, read without running anything: what the
release zip holds and what its programs import, and the names under which a
port.dll exports its entry points."""

import os
import re
import subprocess
import tempfile
import unittest
import zipfile

from windows_build import FAKE_PORT_DLL, RELEASE_ZIP

ENTRY_POINTS = {"OPENCOM", "DTR", "RTS", "CTS", "DSR", "DCD", "RI"}
OBJDUMP = "x86_64-w64-mingw32-objdump"

# What every Windows machine has: the system's own DLLs, which the release
# must not carry and may import.
SYSTEM_DLLS = {
    "advapi32.dll", "authz.dll", "comdlg32.dll", "d3d11.dll", "d3d9.dll", "dwmapi.dll", "dxgi.dll", "gdi32.dll",
    "imm32.dll", "kernel32.dll", "mpr.dll", "msvcrt.dll", "netapi32.dll", "ole32.dll", "oleaut32.dll", "setupapi.dll",
    "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "winmm.dll",
    "ws2_32.dll", "wtsapi32.dll",
}


def objdump(path):
    return subprocess.run([OBJDUMP, "-p", path], capture_output=True, text=True, check=True,
                          timeout=60).stdout


def file_format(dump):
    match = re.search(r"file format (\S+)", dump)
    return match.group(1) if match else None


def characteristics(dump):
    """The flags under "Characteristics", from objdump -p."""
    match = re.search(r"^Characteristics \S+\n((?:\t.*\n)*)", dump, re.M)
    return [line.strip() for line in match.group(1).splitlines()] if match else []


def exported_names(dump):
    """The names of the export table, from objdump -p."""
    table = re.search(r"\[Ordinal/Name Pointer\] Table\n(.*?)\n\n", dump, re.S)
    return {line.split("]", 1)[1].strip() for line in table.group(1).splitlines()} if table else set()


def imported_dlls(dump):
    return re.findall(r"DLL Name: (\S+)", dump)


class ReleaseTest(unittest.TestCase):

    def test_release_zip_holds_the_program_and_everything_it_loads_stripped(self):
        with zipfile.ZipFile(RELEASE_ZIP) as release:
            entries = [e for e in release.infolist() if not e.is_dir()]
            root = os.path.commonpath([e.filename for e in entries])
            files = {os.path.relpath(e.filename, root): e for e in entries}
            print(f"{os.path.basename(RELEASE_ZIP)}: {os.path.getsize(RELEASE_ZIP)} bytes, {len(files)} files")
            for name, entry in sorted(files.items()):
                print(f"  {entry.file_size:>9}  {name}")
            self.assertEqual(root, os.path.basename(RELEASE_ZIP)[:-len(".zip")], "one folder named like the zip")
            for needed in ["comtest.exe", "comtest-ports.exe", "comtest-ports-window.exe", "port.dll", "Qt6Core.dll",
                           "Qt6Gui.dll", "Qt6Widgets.dll", "Qt6SerialPort.dll", "platforms/qwindows.dll",
                           "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll",
                           "translations/comtest-ports-window_cs.qm"]:
                self.assertIn(needed, files)
            # Beside the programs and libraries, only the COM ports window's translations.
            binaries = [name for name in files if not name.startswith("translations/")]
            self.assertEqual([name for name in files if name not in binaries and not name.endswith(".qm")], [])

            with tempfile.TemporaryDirectory() as directory:
                release.extractall(directory)
                beside = {name.lower() for name in files if "/" not in name}
                for name in binaries:
                    path = os.path.join(directory, root, name)
                    dump = objdump(path)
                    self.assertEqual(file_format(dump), "pei-x86-64", name)
                    missing = [dll for dll in imported_dlls(dump)
                               if dll.lower() not in beside and dll.lower() not in SYSTEM_DLLS
                               and not dll.lower().startswith("api-ms-win-")]
                    self.assertEqual(missing, [], f"{name} loads what neither the release nor Windows has")
                    sections = subprocess.run([OBJDUMP, "-h", path], capture_output=True, text=True,
                                              check=True).stdout
                    self.assertNotIn(".debug_", sections, f"{name} is not stripped")
                # The program finds the library by its plain name.
                self.assertIn("port.dll", imported_dlls(objdump(os.path.join(directory, root, "comtest.exe"))))

    def test_port_dll_exports_the_seven_entry_points_under_their_plain_names(self):
        with zipfile.ZipFile(RELEASE_ZIP) as release, tempfile.TemporaryDirectory() as directory:
            real = next(n for n in release.namelist() if n.endswith("/port.dll"))
            release.extract(real, directory)
            for name, path in [("port.dll", os.path.join(directory, real)), ("test port.dll", FAKE_PORT_DLL)]:
                with self.subTest(library=name):
                    dump = objdump(path)
                    self.assertEqual(file_format(dump), "pei-x86-64")
                    self.assertIn("DLL", characteristics(dump))
                    self.assertEqual(exported_names(dump), ENTRY_POINTS)


if __name__ == "__main__":
    unittest.main()
