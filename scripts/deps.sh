#!/usr/bin/env bash
# Installs the Debian 12 packages Tertulia needs to build, run and test.
# Installs nothing when everything is already there.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build ccache pkg-config git python3 openssl
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev
  qt6-multimedia-dev qt6-websockets-dev qt6-speech-dev
  qt6-speech-flite-plugin qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng
  qt6-image-formats-plugins qt6-declarative-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libsource-highlight-dev
  libqrencode-dev libgif-dev libssl-dev libbenchmark-dev
  libjs-highlight.js
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-libav gstreamer1.0-tools sound-theme-freedesktop
  gstreamer1.0-nice libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  libgstreamer-plugins-bad1.0-dev janus iproute2
  fonts-noto-color-emoji fonts-noto-core
  libx11-dev libxrender-dev xvfb
  inspircd anope znc locales
)

# The local network's services answer in Spanish: Anope needs the locale.
ensure_spanish_locale() {
  if locale -a 2>/dev/null | grep -qi '^es_ES\.utf-\?8$'; then
    return 0
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Generando la configuración regional es_ES.UTF-8"
  $sudo localedef -i es_ES -c -f UTF-8 es_ES.UTF-8
}

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  ensure_spanish_locale
  exit 0
fi

echo "Instalando paquetes que faltan: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
# The daemons ship system services; the tests start their own copies only.
for svc in inspircd anope znc janus; do
  $SUDO systemctl disable --now "$svc" >/dev/null 2>&1 || true
done
ensure_spanish_locale
