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
