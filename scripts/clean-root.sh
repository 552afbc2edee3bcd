# A fresh Debian 12 (debootstrap minbase) under a folder of its own, as a new lab machine or a
# newcomer's computer has it, for the scripts that test on one (install-package-test,
# quickstart-clean-root-test). Sourced, not run; needs root.
#
# clean_root_prepare [KEEP_DIR] makes the root, in KEEP_DIR (left there afterwards) or in a
# temporary folder removed at exit, and sets chroot_dir; clean_root_inside CMD... runs a command in
# it with a plain environment; quietly CMD... keeps a command's output back unless it fails. The
# root file system and the downloaded packages are kept in $QOLVA_TEST_CACHE (default
# /var/cache/qolva-test), so later runs download nothing but what changed.

# Runs a command with its output kept back, shown only when it fails.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || cat "$log" >&2
  rm -f "$log"
  return "$status"
}

clean_root_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 2
}

# The Debian archive this machine installs from: the URI of its apt sources for bookworm, else of
# the first that is not the security archive (it serves every release).
clean_root_mirror() {
  local f
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      if [ -f "$f" ]; then cat "$f"; echo; fi
    done
    # One-line sources, as deb822 stanzas.
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) \([^ ]*\) .*/URIs: \2\nSuites: \3\n/p' || true
  } | awk '
    function pick() {
      if (uris == "") return
      if (bookworm == "" && suites ~ / bookworm /) bookworm = uris
      if (other == "" && suites !~ /-security /) other = uris
    }
    /^[ \t]*$/ { pick(); uris = ""; suites = "" }
    /^URIs:/ { uris = $2 }
    /^Suites:/ { $1 = ""; suites = $0 " " }
    END { pick(); print (bookworm != "" ? bookworm : other) }'
}

clean_root_mounted=()
clean_root_keep=
clean_root_cleanup() {
  local i
  for ((i = ${#clean_root_mounted[@]} - 1; i >= 0; i--)); do
    umount "${clean_root_mounted[i]}" 2>/dev/null || umount -l "${clean_root_mounted[i]}" || true
  done
  [ -n "${chroot_dir:-}" ] || return 0
  # Never delete through a mount that is still there.
  if grep -q " $chroot_dir/" /proc/mounts; then
    echo "$(basename "$0"): mounts are left under $chroot_dir; not removing it" >&2
  elif [ -z "$clean_root_keep" ]; then
    rm -rf "$chroot_dir"
  fi
}

clean_root_prepare() {
  clean_root_keep=${1:-}
  [ "$(id -u)" -eq 0 ] || clean_root_fail "the clean root needs root (debootstrap, mount and chroot)"
  if ! command -v debootstrap >/dev/null; then
    apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends debootstrap >/dev/null
  fi
  local mirror=${QOLVA_DEBIAN_MIRROR:-}
  [ -n "$mirror" ] || mirror=$(clean_root_mirror)
  [ -n "$mirror" ] || clean_root_fail "no Debian source in /etc/apt; set QOLVA_DEBIAN_MIRROR"

  local cache=${QOLVA_TEST_CACHE:-/var/cache/qolva-test}
  mkdir -p "$cache/archives/partial"
  local base=$cache/bookworm-minbase.tar.gz
  if [ -n "$clean_root_keep" ]; then
    mkdir -p "$clean_root_keep"
    [ -z "$(ls -A "$clean_root_keep")" ] ||
      clean_root_fail "--keep $clean_root_keep: the folder is not empty"
    chroot_dir=$(realpath "$clean_root_keep")
  else
    chroot_dir=$(mktemp -d "$cache/root.XXXXXX")
  fi
  chmod 755 "$chroot_dir"  # apt's own user must reach its lists and downloads
  trap clean_root_cleanup EXIT
  trap 'exit 130' INT TERM HUP

  if [ -f "$base" ]; then
    tar -xzf "$base" -C "$chroot_dir" --numeric-owner
    echo "clean root: Debian 12 minbase from $base"
  else
    echo "clean root: debootstrap --variant=minbase bookworm from $mirror (once; kept in $base)"
    debootstrap --variant=minbase bookworm "$chroot_dir" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
      tail -n 20 "$cache/debootstrap.log" >&2
      exit 1
    }
    rm -f "$chroot_dir"/var/cache/apt/archives/*.deb
    tar -czf "$base.part" -C "$chroot_dir" --numeric-owner . && mv "$base.part" "$base"
  fi

  mount -t proc proc "$chroot_dir/proc"
  clean_root_mounted+=("$chroot_dir/proc")
  local from to
  for from in /dev /dev/pts "$cache/archives"; do
    to=$from
    [ "$from" != "$cache/archives" ] || to=/var/cache/apt/archives
    mount --bind "$from" "$chroot_dir$to"
    clean_root_mounted+=("$chroot_dir$to")
  done
  cp -L /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
  # No services are started inside.
  printf '#!/bin/sh\nexit 101\n' >"$chroot_dir/usr/sbin/policy-rc.d"
  chmod +x "$chroot_dir/usr/sbin/policy-rc.d"
  # Keep what apt downloads, for the next run, in the cache folder, which apt's own user cannot
  # write.
  printf '%s\n' 'Binary::apt::APT::Keep-Downloaded-Packages "true";' 'APT::Sandbox::User "root";' \
    >"$chroot_dir/etc/apt/apt.conf.d/01qolva-test"
  mkdir -p -m 700 "$chroot_dir/run/user/0"
}

clean_root_inside() {
  chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    XDG_RUNTIME_DIR=/run/user/0 DEBIAN_FRONTEND=noninteractive "$@"
}
