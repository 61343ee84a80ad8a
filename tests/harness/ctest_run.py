"""Runs a command as ctest runs one of its tests: in that test's working
directory, with the environment the build gives it (tests/CMakeLists.txt),
so that a script that runs a stage at length says none of it again.

    python3 -m harness.ctest_run BUILD_DIR TEST -- COMMAND [ARG...]
"""

import json
import os
import subprocess
import sys


def test_properties(build_dir, name):
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"], capture_output=True,
                             text=True, check=True, timeout=120).stdout
    for test in json.loads(listing)["tests"]:
        if test["name"] == name:
            return {p["name"]: p["value"] for p in test.get("properties", [])}
    raise SystemExit(f"ctest_run: {build_dir} has no test {name}")


def main(argv):
    if len(argv) < 4 or argv[2] != "--":
        raise SystemExit(__doc__.strip().splitlines()[-1].strip())
    build_dir, name, command = argv[0], argv[1], argv[3:]
    properties = test_properties(build_dir, name)
    env = dict(os.environ)
    env.update(entry.split("=", 1) for entry in properties.get("ENVIRONMENT", []))
    os.chdir(properties.get("WORKING_DIRECTORY", os.getcwd()))
    os.execvpe(command[0], command, env)


if __name__ == "__main__":
    main(sys.argv[1:])
