# Sourced by the end-to-end shell tests: a work folder that goes on every way out together with
# the programs started, failing with the programs' error output, bounded polling, waiting for a
# host's key, comparing received files, and a guest's pairing with a waiting host checked both
# ways. Set `limit` (seconds a program may run) first.
#
# A test adds its background programs to `children` and its own clean-up commands with
# `at_exit`; both run before the work folder is removed.

work=$(mktemp -d)
children=()
exit_steps=()

at_exit() { exit_steps+=("$1"); }

lib_cleanup() {
  local pid step
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null; done
  for step in "${exit_steps[@]}"; do eval "$step"; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap lib_cleanup EXIT
trap 'exit 130' INT TERM

# Fails the test, showing every non-empty *.err file of the work folder.
die() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work"/*.err; do [[ -s $f ]] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# Polls a command until it succeeds, a bounded number of times (20 seconds at most).
eventually() {
  local i
  for ((i = 0; i < 400; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Reads the key that a host writes to the fifo $1 into `key`; $2 names the host in a failure.
# The fifo stays open, so the host never writes into a closed pipe.
read_key() {
  local fd
  exec {fd}<"$1"
  read -r -t "$limit" key <&"$fd" || die "no key from $2"
}

digest() { sha256sum <"$1" | cut -d' ' -f1; }

# pair_and_compare HOST_OUT HOST_IN GUEST_OUT GUEST_IN GUEST_ERR GUEST...: runs the command GUEST
# with `key` on its standard input and its error output in GUEST_ERR, then waits for the host
# `host_pid`. Both must end well, the host's batch from HOST_OUT must be in GUEST_IN and the
# guest's from GUEST_OUT in HOST_IN.
pair_and_compare() {
  local host_out=$1 host_in=$2 guest_out=$3 guest_in=$4 guest_err=$5
  shift 5
  printf '%s\n' "$key" | "$@" 2>"$guest_err"
  local guest_status=$?
  wait "$host_pid"
  local host_status=$?
  [[ $guest_status == 0 ]] || die "the guest exited with $guest_status"
  [[ $host_status == 0 ]] || die "the host exited with $host_status"
  same_files "$host_out" "$guest_in"
  same_files "$guest_out" "$host_in"
}

# Every file and folder of $1 must be in $2 with the same content (folders with the same tree,
# empty ones included), and no temporary file may be left anywhere in $2.
same_files() {
  local f name sent saved
  for f in "$1"/*; do
    name=$(basename "$f")
    if [[ -d $f ]]; then
      [[ -d "$2/$name" ]] || die "folder $name missing in $2"
      sent=$(tree_listing "$f") && saved=$(tree_listing "$2/$name") || die "cannot list $name"
      [[ $sent == "$saved" ]] || die "folder $name differs"
      continue
    fi
    [[ -f "$2/$name" ]] || die "$name missing in $2"
    [[ $(digest "$f") == $(digest "$2/$name") ]] || die "$name differs"
  done
  [[ -z $(find "$2" -name '.sail-courier-*.part') ]] || die "temporary file left in $2"
  return 0
}

# Every folder and file below $1 by its relative path, a file with its SHA-256. Only options
# BusyBox's find knows too, as the kernel lab has no other.
tree_listing() {
  set -o pipefail
  (cd "$1" && find . -mindepth 1 -type d | sed 's/^/d /' && find . -type f -exec sha256sum {} +) |
    LC_ALL=C sort
}
