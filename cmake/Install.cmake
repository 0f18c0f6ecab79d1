# What `cmake --install` puts under the prefix: the program and its command-line
# client; the libraries it links or loads at run time (the outside libraries'
# stand-ins, the machine stand-in and its interface drivers), beside the executable
# where it looks for them (the install rpath is $ORIGIN); the shipped share
# folder (factory INI) where the program reads its fallbacks, <prefix>/share/lumetra;
# the bus service file that starts the installed program for automation clients;
# and the program's file types in <prefix>/share/mime. The build tree runs as it is,
# without installing (it adds its file types to the user's MIME database at start).
include(GNUInstallDirs)

install(TARGETS lumetra lumetra-automation RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

lumetra_runtime_libraries(_lumetra_libs)
if(_lumetra_libs)
  install(TARGETS ${_lumetra_libs} LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(DIRECTORY share/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lumetra PATTERN dbus-1 EXCLUDE PATTERN mime EXCLUDE)

# The program's file types in the desktop's shared MIME database of the prefix, which
# file managers and file dialogs read once the database is rebuilt (where the tool is).
install(FILES share/mime/packages/lumetra.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
if(IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}")
  set(_lumetra_mime "${CMAKE_INSTALL_DATADIR}/mime")
else()
  set(_lumetra_mime "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/mime")
endif()
# A staged install (DESTDIR) leaves the rebuild to the package's own install step.
install(CODE "
  find_program(_update_mime update-mime-database)
  if(_update_mime AND \"\$ENV{DESTDIR}\" STREQUAL \"\")
    execute_process(COMMAND \${_update_mime} \"${_lumetra_mime}\"
                    RESULT_VARIABLE _mime_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT _mime_result EQUAL 0)
      message(WARNING \"update-mime-database failed (\${_mime_result}): file managers may not name the program's files\")
    endif()
  endif()")

# The Exec line names the program under the prefix of this install (also one
# given with `cmake --install --prefix`), so it is written at install time.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(_lumetra_program "${CMAKE_INSTALL_BINDIR}/lumetra")
else()
  set(_lumetra_program "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lumetra")
endif()
install(CODE "
  set(LUMETRA_INSTALLED_PROGRAM \"${_lumetra_program}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/share/dbus-1/services/org.quillan.Lumetra32.service.in\"
                 \"${CMAKE_BINARY_DIR}/share/dbus-1/services/org.quillan.Lumetra32.service\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/share/dbus-1/services/org.quillan.Lumetra32.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)

# The session bus reads service files only from its data folders: /usr/share,
# /usr/local/share and ~/.local/share are among them, any other prefix must be
# added to the bus's XDG_DATA_DIRS, so the install says so.
install(CODE "
  set(_share \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
  if(NOT _share STREQUAL \"/usr/share\" AND NOT _share STREQUAL \"/usr/local/share\"
     AND NOT _share STREQUAL \"\$ENV{HOME}/.local/share\")
    message(STATUS \"The session bus starts the program for clients only when it finds \"
                   \"\${_share}/dbus-1/services/org.quillan.Lumetra32.service: add \${_share} to the \"
                   \"XDG_DATA_DIRS your session bus starts with (XDG_DATA_DIRS=\${_share}:/usr/local/share:/usr/share), \"
                   \"or link the file into ~/.local/share/dbus-1/services/.\")
  endif()")
