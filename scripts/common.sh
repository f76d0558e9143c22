# Shared by the scripts: where the build root lives and how the list is read.
# Sourced, not run.

kavu_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ -z "${KAVU_SYSROOT:-}" ]; then
  if [ "$(id -u)" = 0 ]; then
    KAVU_SYSROOT=/var/cache/kavu/sysroot
  else
    KAVU_SYSROOT="${XDG_CACHE_HOME:-$HOME/.cache}/kavu/sysroot"
  fi
fi
export KAVU_SYSROOT
kavu_stamp="$KAVU_SYSROOT/.kavu-stamp"
# Checked model files for tests, beside the root and outside the clone.
kavu_assets="$(dirname "$KAVU_SYSROOT")/assets"

# The packages named in the list, one per line.
kavu_packages() {
  sed -e 's/#.*//' -e 's/[[:space:]]//g' "$kavu_top/scripts/packages.txt" | grep -v '^$'
}

# What the stamp must hold for the root to count as current.
kavu_list_hash() {
  kavu_packages | sort | sha256sum | cut -d' ' -f1
}

kavu_root_current() {
  [ -f "$kavu_stamp" ] && [ "$(cat "$kavu_stamp")" = "$(kavu_list_hash)" ]
}

# Runs a command as root: directly when we are root, else through sudo. A
# user without sudo is told in one line what to do instead of failing inside
# it. $1 names the calling script, $2 says what needs root.
kavu_as_root() {
  local who=$1 what=$2; shift 2
  if [ "$(id -u)" = 0 ]; then "$@"; return; fi
  if ! command -v sudo >/dev/null; then
    echo "$who: $what needs root, and sudo is not installed: run this once as root, or install sudo and add $(id -un) to the group sudo" >&2
    exit 1
  fi
  if ! sudo -n true 2>/dev/null && ! sudo -v; then
    echo "$who: $what needs root, and $(id -un) may not use sudo here: run this once as root, or add $(id -un) to the group sudo" >&2
    exit 1
  fi
  sudo "$@"
}

# A plain user's root is made in a user namespace: it needs newuidmap (uidmap)
# and a range of subordinate ids in /etc/subuid and /etc/subgid.
kavu_check_subids() {
  local who=$1 user; user=$(id -un)
  [ "$(id -u)" = 0 ] && return 0
  local missing=()
  grep -q "^\($user\|$(id -u)\):" /etc/subuid 2>/dev/null || missing+=(/etc/subuid)
  grep -q "^\($user\|$(id -u)\):" /etc/subgid 2>/dev/null || missing+=(/etc/subgid)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "$who: $user has no subordinate ids in ${missing[*]}, which the build root needs; as root run: usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $user" >&2
    exit 1
  fi
}

# Runs a command with the rights over the build root's own files. A plain
# user's root belongs to the user's subordinate ids (mmdebstrap's unshare
# mode), so the user alone cannot write or remove it: a user namespace that
# maps those ids can, without sudo.
kavu_as_root_owner() {
  if [ "$(id -u)" = 0 ]; then "$@"; return; fi
  unshare --map-auto --map-root-user "$@"
}
