"""What the suite's stages written in Python share: the test desktop, the
line tester run on it, a program run seen from outside, the machine's serial
devices hidden, the program's icon file, a run of a command as ctest runs
a test, and what a test starts and closes again. ctest puts tests/ on
PYTHONPATH, so every stage imports these as harness.NAME."""
