# Sourced by the side-by-side scripts of bench/: the checks before a run
# and a temporary folder whose processes end with the script.
#   need_tools NAME TOOL...   stops with a word when a tool is missing
#   need_build NAME           stops unless the program and the server are built
#   make_temp NAME            sets T to a new folder and pids=(); at exit the
#                             processes in pids are ended and T removed
#                             (kept with PEER_KEEP set)

need_tools() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
  done
}

need_build() {
  [[ -x $build/zavel2 && -x $build/tests/zavel2-testserver ]] ||
    { echo "$1: build zavel2 and zavel2-testserver first" >&2; exit 1; }
}

make_temp() {
  T=$(mktemp -d "/tmp/zavel2-$1-XXXXXX")
  pids=()
  trap _end_temp EXIT
  trap "exit 1" INT TERM
}

_end_temp() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [[ -n ${PEER_KEEP:-} ]]; then echo "kept $T"; else rm -rf "$T"; fi
}
