"""What the suite's stages written in Python share: the test desktop, the
line tester run on it, a program run seen from outside, the machine's serial
devices hidden, and the program's icon file. ctest puts tests/ on
PYTHONPATH, so every stage imports these as harness.NAME."""
