# Sourced by the measuring scripts, after their checks: sets `out` to $OUT
# (made if need be), or to a fresh folder /tmp/qm70-NAME.XXXXXX that goes
# again when the run fails or is interrupted.
#   work_folder NAME
work_folder() {
  if [ -n "${OUT:-}" ]; then
    out=$OUT
    mkdir -p "$out"
  else
    out=$(mktemp -d "/tmp/qm70-$1.XXXXXX")
    trap 'status=$?; [ "$status" -eq 0 ] || rm -rf "$out"' EXIT
    trap 'exit 1' INT TERM HUP PIPE # an interrupted run is a failed one
  fi
}
