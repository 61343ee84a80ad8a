"""brltty, the braille display driver, for the guest as Debian's package
installs it: its program, its drivers and its settings, at their paths here.

Neither Debian 12's brltty (6.5) nor Debian 13's (6.7) installs udev rules
that start it for a USB device: the package keeps brltty's template of them
(usb-template.rules, with the udev-wrapper it runs) among its examples, and
the service it installs starts brltty at boot to search the bus for braille
displays itself. So the guest gets, besides, the rules that releases which
enable them carry for the FTDI FT232's IDs, 0403:6001: brltty's template
with the line brltty's own generated rules give those IDs, for the scenario
to put in place (RULES_IN_GUEST) while it runs, and nowhere else."""

import os
import subprocess

PACKAGE = "brltty"
# Where the scenario finds the rules to put in place, and where they go.
RULES_SOURCE = "/etc/hardware/85-brltty.rules"
# A line for the FT232's IDs in the form of the lines brltty generates into
# its template for releases that install its rules: the IDs, and the
# drivers of braille displays that may be built on that chip.
FTDI_RULE = 'ENV{PRODUCT}=="403/6001/*", ENV{BRLTTY_BRAILLE_DRIVER}="at,ce,hm,ht,md", GOTO="brltty_usb_run"'
TEMPLATE_MARK = "# BEGIN_USB_BRAILLE_DEVICES"


class BrlttyError(Exception):
    pass


def package_files():
    done = subprocess.run(["dpkg", "-L", PACKAGE], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise BrlttyError(f"the package {PACKAGE} is not installed (scripts/packages/hardware.txt lists it): "
                          f"{done.stderr.strip()}")
    return [path for path in done.stdout.splitlines() if os.path.isfile(path) and not os.path.islink(path)]


def one(files, ending):
    found = sorted(path for path in files if path.endswith(ending))
    if not found:
        raise BrlttyError(f"the package {PACKAGE} has no file ending in {ending}")
    return found[0]


def rules_with_ftdi_line(template):
    """brltty's template with the FT232's line where its generated rules
    have their lines; raises BrlttyError for a template without the mark."""
    with open(template) as file:
        lines = file.read().splitlines()
    if TEMPLATE_MARK not in lines:
        raise BrlttyError(f"{template} has no line {TEMPLATE_MARK}")
    at = lines.index(TEMPLATE_MARK) + 1
    return "\n".join(lines[:at] + [FTDI_RULE] + lines[at:]) + "\n"


def add_brltty(root):
    """brltty into the guest's root; the variables that tell the scenario
    where it is."""
    files = package_files()
    program = one(files, "bin/brltty")
    root.add_program(program)
    # Its braille and screen drivers, which it loads by name (libbrlttyb??.so,
    # libbrlttyx??.so); it speaks to no one here.
    for driver in files:
        name = os.path.basename(driver)
        if "/lib/brltty/" in driver and name.startswith(("libbrlttyb", "libbrlttyx")) and name.endswith(".so"):
            root.add_program(driver)
    root.add_path("/etc/brltty.conf")
    root.add_data(RULES_SOURCE, rules_with_ftdi_line(one(files, "/usb-template.rules")))
    # Where the template's rules run it from, when no systemd runs.
    with open(one(files, "/udev-wrapper"), "rb") as wrapper:
        root.add_data("/libexec/brltty/udev-wrapper", wrapper.read(), 0o755)
    return {"BRLTTY": program, "BRLTTY_RULES_SOURCE": RULES_SOURCE}
