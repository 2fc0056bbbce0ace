# Shared set-up of scripts/run and scripts/test: installs the Debian packages
# the build needs when any is missing. Sourced, not run.

VORM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VORM_PACKAGES=(cmake ninja-build ccache g++ clang lld libclang-rt-dev
               qt6-base-dev qt6-base-dev-tools libgl-dev libglib2.0-dev libxcb1-dev
               libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libusb-1.0-0-dev
               pkg-config python3-scikit-rf python3-numpy python3-scipy libfftw3-dev
               python3-pyvisa python3-pyvisa-py dbus-daemon python3-dbus python3-gi libglib2.0-bin
               xvfb openbox xdotool)

vorm_install_packages() {
  local missing=()
  local p
  for p in "${VORM_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# VORM_JOBS limits the parallel build and test jobs (default: every core).
vorm_jobs() { echo "${VORM_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
