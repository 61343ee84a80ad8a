#!/bin/busybox sh
# The guest's first process: the kernel's file systems, the USB drivers,
# then each scenario of the checks in a process of its own under a time
# limit, its end reported on the console; then the machine powers off.
/bin/busybox --install -s /bin
export PATH=/usr/bin:/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
. /etc/hardware/environment

while read -r module; do
  insmod "$module" || echo "FAIL boot.modules: insmod $module"
done </etc/hardware/modules
# QEMU's user network, which the host reaches through a forward on its own
# 127.0.0.1 only, and which reaches nothing else.
ip link set lo up
if [ -e /sys/class/net/eth0 ]; then
  ip link set eth0 up && ip addr add 10.0.2.15/24 dev eth0 || echo "FAIL boot.network: eth0 not set up"
fi
echo "@@guest-up $(cut -d ' ' -f 1 /proc/uptime)"

for scenario in $(cat /etc/hardware/scenarios); do
  timeout -s KILL "$SCENARIO_LIMIT" "$HARDWARE_CHECKS" "$scenario" </dev/console
  echo "@@scenario-end $scenario $?"
done
echo "@@guest-done $(cut -d ' ' -f 1 /proc/uptime)"
poweroff -f
