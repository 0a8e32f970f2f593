# Sourced by the build and test scripts: makes sure the Debian packages they need are
# there. As root it installs what is missing; otherwise it prints the apt-get line.
hux_require_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}
HUX_BUILD_PACKAGES=(cmake g++ make libboost-dev)
HUX_TEST_PACKAGES=(libgtest-dev libbenchmark-dev clang libclang-rt-14-dev)
