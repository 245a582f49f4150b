#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
# Idempotent: when everything is present it installs nothing and prints nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git lld
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
  libgdal-dev gdal-bin
  libproj-dev proj-data proj-bin
  libfreeimage-dev
  libcurl4-openssl-dev openssl
  libxml2-dev
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  locales
  python3 python3-ezdxf python3-pil
  libdxflib-dev
  xauth xvfb xdotool openbox fonts-dejavu-core
  qt6-translations-l10n librecad poppler-utils
  libgeos-dev
  libreoffice-calc-nogui libreoffice-dev
  libgmp-dev libcgal-dev
  python3-numpy
  libmuparser-dev
)

# Runs a command as root; sudo is asked for only when something has to change.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "setup-debian.sh: root rights are needed for: $*; run it as root or install sudo" >&2
    exit 1
  fi
}

# Outputs are read whole rather than piped into grep -q: under pipefail an early grep exit can
# fail the writer with SIGPIPE and make a present package or locale look missing.
missing=()
for p in "${PACKAGES[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
  case "$status" in
    *"install ok installed"*) ;;
    *) missing+=("$p") ;;
  esac
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # Passed through env: sudo drops the caller's environment.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests run under a Polish locale (decimal comma): make sure it exists.
locales="$(locale -a 2>/dev/null || true)"
if ! grep -qi '^pl_PL\.utf-\?8$' <<<"$locales"; then
  if ! grep -q '^pl_PL.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'pl_PL.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen >/dev/null
fi
