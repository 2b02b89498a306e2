#!/usr/bin/env bash
# Installs the Debian packages Brambleway needs, only those missing, without questions.
# Works on a bare Debian 12 (no compiler, no cmake, empty apt lists), as root or through sudo.
#   scripts/install-deps.sh        what the desktop build and its tests need
#   scripts/install-deps.sh web    and what the browser build and its page test need
set -euo pipefail

packages=(
  # toolchain; cmake only recommends make and gcc, so they are named here; binutils for
  # readelf, which checks what the game links
  g++ make cmake pkg-config binutils
  # game and content builder
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libpugixml-dev libzip-dev libpng-dev
  # online: the backend's storage (SQLite, PostgreSQL client), HTTP server and client, JSON,
  # signatures of content updates
  libsqlite3-dev libpq-dev libcpp-httplib-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev
  # display names (NFC, characters as a reader counts them) and the compressed replays of a run
  libutf8proc-dev zlib1g-dev
  # man pages from --help; the Debian packages' Depends (dpkg-shlibdeps) and their checks
  help2man dpkg-dev desktop-file-utils appstream file
  # fonts the content builder draws text and emoji with
  fonts-noto-cjk fonts-noto-color-emoji
  # tests and benchmarks; tzdata so the time-zone test really runs in another zone
  # (container images of Debian leave it out)
  libgtest-dev libgmock-dev libbenchmark-dev tzdata
  # the backend's tests run the same cases against a throwaway PostgreSQL cluster
  postgresql
  # the balancing bot draws its difficulty chart
  gnuplot-nox
)
if [ "${1:-}" = web ]; then
  packages+=(
    # the browser build (scripts/build-web.sh): Debian's emscripten and the acorn module it runs
    # with; what unpacks and builds the libraries' Debian sources for wasm (SQLite's amalgamation
    # is made with tcl); the text font cut down for the page; the precompressed files
    emscripten node-acorn dpkg-dev autoconf automake libtool tcl fonttools brotli
    # the page test: node and npm (for puppeteer-core) and the browser it drives
    chromium-headless-shell
  )
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null || true)"
  case "$status" in
    *"install ok installed"*) ;;
    *) missing+=("$p") ;;
  esac
done
[ "${#missing[@]}" -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
    echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1
  fi
fi

# Passed through env, since sudo drops the caller's environment. A freshly booted machine may
# still be running its own apt jobs: wait for the lock instead of failing. Changed config files
# of upgraded dependencies keep the local version rather than asking.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)
"${apt[@]}" update
"${apt[@]}" install -y --no-install-recommends \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
  "${missing[@]}"
