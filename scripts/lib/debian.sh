# Shared by the scripts that build libraries from Debian's source packages
# (scripts/web.sh, scripts/windows.sh): installing Debian packages, the
# deb-src entry for this release, fetching source packages, and the native
# generators both take the default show from. Sourced; the caller defines
# $root and step() for its progress lines.

debian_sudo=""
[ "$(id -u)" -ne 0 ] && debian_sudo="sudo"

# apt and dpkg hold one lock and another installer may be running: apt
# waits for it (up to ten minutes), and a failed call is tried again.
apt() {
  local try
  for try in 1 2 3; do
    DEBIAN_FRONTEND=noninteractive $debian_sudo apt-get -o DPkg::Lock::Timeout=600 "$@" && return 0
    [ $try -lt 3 ] && sleep 20
  done
  return 1
}

# install_packages PACKAGE...: installs those not installed yet.
install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  step "installing ${missing[*]}"
  apt update -qq
  apt install -y -qq --no-install-recommends "${missing[@]}"
}

# A deb-src entry for this release, beside the binary entries, once.
add_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then return 0; fi
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  step "adding a deb-src entry for $codename"
  $debian_sudo tee /etc/apt/sources.list.d/tavik-deb-src.sources >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  apt update -qq
}

# fetch_sources FOLDER SOURCE:BINARY...: each source package unpacked (with
# Debian's patches) into FOLDER, once, its version written to
# FOLDER/SOURCE.fetched. Preferred is the version of the binary package
# BINARY the native build links, so that every build decodes and compresses
# alike; when the archive no longer holds that one (or BINARY is not
# installed), the newest that downloads (a security update of the same
# upstream release).
fetch_sources() {
  local folder=$1 pair package installed fetched version
  shift
  mkdir -p "$folder"
  add_deb_src
  for pair in "$@"; do
    package=${pair%%:*}
    [ -f "$folder/$package.fetched" ] && continue
    installed=$(dpkg-query -W -f='${source:Version}' "${pair#*:}" 2>/dev/null || true)
    fetched=""
    for version in $installed $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -rV); do
      step "fetching the source of $package $version"
      rm -rf "$folder/$package"[-_]*
      if (cd "$folder" && apt-get source -qq "$package=$version" >/dev/null 2>&1); then
        fetched=$version
        break
      fi
    done
    [ -n "$fetched" ] || { echo "cannot fetch the source package $package" >&2; return 1; }
    echo "$fetched" >"$folder/$package.fetched"
  done
}

# source_folder FOLDER SOURCE: the folder a fetched source package unpacked
# into (SOURCE-UPSTREAMVERSION).
source_folder() {
  local version
  version=$(cat "$1/$2.fetched")
  version=${version#*:}
  echo "$1/$2-${version%-*}"
}

# native_tools FOLDER: the native generators and capture, in the build
# folder TAVIK_NATIVE_BUILD names (scripts/test.sh hands over its own), or
# built into FOLDER; sets $native to the folder they are in.
native_tools() {
  native="${TAVIK_NATIVE_BUILD:-$1}"
  [ -n "${TAVIK_NATIVE_BUILD:-}" ] && return 0
  step "building the native generators and capture"
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DTAVIK_BUILD_TESTS=OFF -DTAVIK_BUILD_BENCH=OFF >/dev/null
  cmake --build "$native" -j"$(nproc)" --target tavik-songgen tavik-resgen tavikcap >/dev/null
}
