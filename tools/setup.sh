#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fuzz run need.
# As root it installs what is missing; otherwise it prints the apt-get line
# to run and fails. Rerun at any time: it does nothing when all is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libncurses-dev libpng-dev zlib1g-dev libgif-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  tmux ncurses-term netpbm imagemagick man-db groff-base
  clang-14 libclang-rt-14-dev
  python3-fonttools python3-brotli tidy chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
((${#missing[@]} == 0)) && exit 0

line="apt-get install -y ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  echo "tools/setup.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
else
  echo "tools/setup.sh: these Debian packages are missing; install them as root with:" >&2
  echo "  sudo $line" >&2
  exit 1
fi
