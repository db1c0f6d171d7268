# Sourced by the scripts that run Windows programs: a fresh Wine prefix with a wineserver and the
# prefix's own services started up front, so each program starts in milliseconds and nothing keeps
# a pipe of the caller open. `wine_stop` ends them.
#
# The prefix's account is 张三, so its profile folders (C:\users\张三\Downloads, ...) lie outside
# the ANSI code page, as they do for many users: a path that passes through narrow text on its way
# to the system fails there. Wine names the profile after USER when it makes the prefix, and its
# known-folder calls (the Downloads folder, the profile) look for USER's folder in every later
# program, so USER stays exported. Start it with DISPLAY already set when windows will be shown.
wine_user=张三

wine_start() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEARCH=win64 USER=$wine_user LOGNAME=$wine_user
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot -i </dev/null >/dev/null 2>&1
}

wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k </dev/null >/dev/null 2>&1 || true
}
