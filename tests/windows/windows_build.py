"""The Windows build of this tree that the windows tests look at (its
directory in COMTEST_WINDOWS_BUILD): the release zip and the Windows
programs of tests/windows/."""

import glob
import os

WINDOWS_BUILD = os.environ["COMTEST_WINDOWS_BUILD"]


def _one(pattern):
    found = glob.glob(os.path.join(WINDOWS_BUILD, pattern))
    if len(found) != 1:
        raise RuntimeError(f"{len(found)} files {pattern} in {WINDOWS_BUILD} (build its release target first)")
    return found[0]


RELEASE_ZIP = _one("release/comtest-*-win64.zip")
PORT_CALLER = _one("tests/windows/port-caller.exe")
WIN32_QUERY = _one("tests/windows/win32-query.exe")
EXIT_CODE = _one("tests/windows/exit-code.exe")
FAKE_PORT_DLL = _one("tests/fakeport/lib/port.dll")
