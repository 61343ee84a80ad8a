"""What the suite's stages and the benchmark share: the test desktop, the
line tester run on it, the table of its modem lines, a program run seen from
outside, the machine's serial devices hidden, the program's icon file, a run
of a command as ctest runs a test, what a test starts and closes again, the
port library driven through its C interface (port_driver), and the
benchmark's arithmetic. ctest puts tests/ on PYTHONPATH, so every stage
imports these as harness.NAME; the scripts run some of them as programs
(python3 -m harness.NAME)."""
