#!/usr/bin/env bash
# Installs the Debian packages the build needs.
# As root it installs what is missing; otherwise it prints the apt-get line
# to run and fails. Rerun at any time: it does nothing when all is there.
#
#   tools/setup.sh [--tests]
#
# --tests also installs what the tests, the benchmarks, the browser checks and
# the fuzz run need, and the browser tests' npm packages (axe-core), pinned by
# tests/browser/package-lock.json, into tests/browser/node_modules.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=0

# The compiler, CMake and the libraries the programs link.
build_packages=(
  build-essential cmake pkg-config
  libncurses-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev libimagequant-dev
)

# GoogleTest and Google Benchmark, giflib (the peer the GIF unit is checked
# against), tmux for the terminal tests, netpbm and ImageMagick for picture
# checks, man for the manual pages, clang 14 for the fuzz targets and its
# clang-format for the format check (tools/check_format.sh), fontTools
# for the web font, tidy, Chromium and Firefox ESR for the web edition's checks.
test_packages=(
  libgif-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  tmux ncurses-term netpbm imagemagick man-db groff-base
  clang-14 libclang-rt-14-dev clang-format-14
  python3-fonttools python3-brotli tidy chromium firefox-esr
)

packages=("${build_packages[@]}")
case "${1-}" in
  "") ;;
  --tests)
    tests=1
    packages+=("${test_packages[@]}")
    # npm installs the browser checks' pinned axe-core; Debian's comes with
    # its Node.js, unless the machine has a Node.js of its own already.
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  *)
    echo "usage: tools/setup.sh [--tests]" >&2
    exit 2
    ;;
esac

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
