# Sourced by set-up: wine_prefix_settings WINE-COMMAND... applies the project's settings to
# a new prefix, through the given wine command (plain, or inside the arm64 root).
wine_prefix_settings() {
  # Without a window manager Wine waits 2 s on every closed window unless it manages none.
  "$@" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # A crash ends the process instead of starting a debugger that waits for ever.
  "$@" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
  "$@" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f >/dev/null 2>&1
}
