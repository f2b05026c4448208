# Run by `cmake --install`: writes the desktop entry from
# packaging/frondel.desktop.in with the installed program's full path in
# Exec, since the prefix's bin folder (/opt/frondel/bin) is often not on the
# PATH a launcher searches. The prefix is known only now (--prefix may
# differ from the configured one). Set by the install(CODE) before it:
# FRONDEL_DESKTOP_TEMPLATE, FRONDEL_DESKTOP_STAGING (a folder of the build).
set(_program "${CMAKE_INSTALL_PREFIX}/bin/frondel")

# An Exec argument with a reserved character is quoted; inside the quotes
# ", `, $ and \ take a backslash, "%" is doubled, and the value's own string
# escaping doubles every backslash once more (freedesktop.org desktop entry rules,
# "The Exec key").
set(FRONDEL_EXEC "${_program}")
if(_program MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" _quoted "${_program}")
  string(REPLACE "\"" "\\\"" _quoted "${_quoted}")
  string(REPLACE "`" "\\`" _quoted "${_quoted}")
  string(REPLACE "$" "\\$" _quoted "${_quoted}")
  string(REPLACE "\\" "\\\\" _quoted "\"${_quoted}\"")
  set(FRONDEL_EXEC "${_quoted}")
endif()
string(REPLACE "%" "%%" FRONDEL_EXEC "${FRONDEL_EXEC}")

configure_file("${FRONDEL_DESKTOP_TEMPLATE}" "${FRONDEL_DESKTOP_STAGING}/frondel.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
  FILES "${FRONDEL_DESKTOP_STAGING}/frondel.desktop")
