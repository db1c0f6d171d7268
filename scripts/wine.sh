# Sourced by the scripts that run Windows programs: a fresh Wine prefix with a wineserver and the
# prefix's own services started up front, so each program starts in milliseconds and nothing keeps
# a pipe of the caller open. `wine_stop` ends them.
wine_start() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEARCH=win64
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot -i </dev/null >/dev/null 2>&1
}

wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k </dev/null >/dev/null 2>&1 || true
}
