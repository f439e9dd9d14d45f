#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
    libxrandr-dev libxrender-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libexpat1-dev
    xvfb openbox x11-utils libxtst-dev fonts-mplus fonts-ipafont-gothic
    python3 serdi jalv jackd2
    sordi lv2-dev ardour
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

# Installing needs root: as root, or through sudo when it needs no password
# (-n: never a prompt, which would wait for ever without a terminal). Stock
# Debian has no sudo; then the one command to run as root, and stop.
if [ "$(id -u)" -eq 0 ]; then
    SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO=(sudo -n)
else
    cat >&2 <<EOF
deps.sh: missing Debian packages: ${missing[*]}
Installing them needs root (no sudo without a password here). Run as root:
  su -c 'apt-get update && apt-get install -y --no-install-recommends ${missing[*]}'
then run this script again.
EOF
    exit 1
fi

echo "Installing: ${missing[*]}"
"${SUDO[@]}" apt-get update
# jackd2 asks whether to enable real-time scheduling limits; answer no before it
# asks, so the install runs without a terminal (env: sudo drops the caller's
# environment).
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${SUDO[@]}" debconf-set-selections
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
