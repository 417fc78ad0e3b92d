#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fuzz run need.
# As root it installs what is missing; otherwise it prints the apt-get line
# to run and fails. Rerun at any time: it does nothing when all is there.
#
#   tools/setup.sh [--tests]
#
# --tests also installs the browser tests' npm packages (axe-core), pinned by
# tests/browser/package-lock.json, into tests/browser/node_modules.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=0
[ "${1:-}" = --tests ] && tests=1

packages=(
  build-essential cmake pkg-config
  libncurses-dev libpng-dev zlib1g-dev libgif-dev libjpeg62-turbo-dev libimagequant-dev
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

# The browser tests' npm packages, exactly as the lock file pins them.
install_npm() {
  ((tests)) || return 0
  if ! command -v npm >/dev/null 2>&1; then
    echo "tools/setup.sh: npm is missing (Debian: apt-get install -y npm); the axe-core check will be skipped" >&2
    return 0
  fi
  # package.json pins exact versions: npm ls fails where another is installed.
  if [ -f tests/browser/node_modules/axe-core/axe.min.js ] && npm ls --prefix tests/browser >/dev/null 2>&1; then
    return 0
  fi
  echo "tools/setup.sh: npm ci in tests/browser"
  npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error
}

if ((${#missing[@]} == 0)); then
  install_npm
  exit 0
fi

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
install_npm
