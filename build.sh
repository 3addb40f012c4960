#!/usr/bin/env bash
# From a fresh Debian machine to a result in one command: installs the Debian packages
# of debian-packages.txt that the step needs and that are missing, then runs the step.
#
#   ./build.sh run               build the three programs, play the example songs
#   ./build.sh test              build everything, the workbench page too, and run every test
#   ./build.sh package           build the Debian packages build/sng-tools_*.deb
#                                and build/libsongkit-dev_*.deb
#   ./build.sh web               build the workbench page in build/web
#   ./build.sh deps PURPOSE...   only install what the purposes need
#                                (build, test, package, fuzz, web: see debian-packages.txt)
#
# Installing takes root: as root it runs apt-get, otherwise sudo apt-get; without
# either it prints the apt-get line to run and stops with status 1. What is installed
# is looked up with dpkg-query, without the network; apt-get update runs only when
# something is to be installed.
set -euo pipefail
cd "$(dirname "$0")"

list=debian-packages.txt
purposes=(build test package fuzz web)

usage() {
  echo "usage: ./build.sh run|test|package|web" >&2
  echo "       ./build.sh deps PURPOSE...   (PURPOSE: ${purposes[*]})" >&2
  exit 2
}

installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# The packages of the list that serve any of the given purposes, in list order.
needed_packages() {
  local line number=0 name words word want
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    line=${line%%#*}
    read -r name words <<<"$line" || true
    [ -n "$name" ] || continue
    [ -n "$words" ] || { echo "$list:$number: $name names no purpose" >&2; exit 1; }
    local wanted=no
    for word in $words; do
      [[ " ${purposes[*]} " == *" $word "* ]] ||
        { echo "$list:$number: unknown purpose '$word' (known: ${purposes[*]})" >&2; exit 1; }
      for want in "$@"; do [ "$word" != "$want" ] || wanted=yes; done
    done
    [ $wanted = no ] || echo "$name"
  done <"$list"
}

install_missing() {
  local needed missing=() name
  needed=$(needed_packages "$@")
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "build.sh: not a Debian system (no dpkg-query); make sure these are installed:" $needed >&2
    return
  fi
  for name in $needed; do
    # An npm of its own (with a Node.js that is not Debian's) serves; Debian's would conflict.
    if [ "$name" = npm ] && ! installed npm && command -v npm >/dev/null 2>&1; then continue; fi
    installed "$name" || missing+=("$name")
  done
  [ ${#missing[@]} -gt 0 ] || return 0

  local as_root=()
  if [ "$EUID" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      as_root=(sudo)
    else
      echo "build.sh: missing Debian packages, and neither root nor sudo to install them; as root, run:" >&2
      echo "apt-get update && apt-get install --no-install-recommends ${missing[*]}"
      exit 1
    fi
  fi
  echo "build.sh: installing ${missing[*]}"
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q ||
     ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
         apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "build.sh: could not install them; as root, run:" >&2
    echo "apt-get update && apt-get install --no-install-recommends ${missing[*]}"
    exit 1
  fi
}

[ $# -ge 1 ] || usage
case "$1" in
  run) install_missing build; exec make run ;;
  test) install_missing build test web; exec make test ;;
  web) install_missing build web; exec make web ;;
  package) install_missing build package; exec make package ;;
  deps)
    shift
    [ $# -ge 1 ] || usage
    for want in "$@"; do [[ " ${purposes[*]} " == *" $want "* ]] || usage; done
    install_missing "$@"
    ;;
  *) usage ;;
esac
