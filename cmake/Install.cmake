# What `cmake --install` lays out: the programs, Glimmora as an xscreensaver hack, Tavindo's
# desktop entry and icons, the manual pages and the hack's entry for xscreensaver's settings.
include(GNUInstallDirs)

install(TARGETS glimmora tavindo mpadec RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What `glimmora --daemon` runs: a program of its own, looked up as ../libexec/glimmora from glimmora.
install(TARGETS glimmora-daemon RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/glimmora)

# xscreensaver runs its hacks from its own folder (Debian: /usr/libexec/xscreensaver); a relative
# link there keeps one program and follows the package wherever the prefix puts it.
set(hack_dir ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
if(IS_ABSOLUTE "${CMAKE_INSTALL_FULL_BINDIR}" AND IS_ABSOLUTE "${hack_dir}")
  set(hack_target ${CMAKE_INSTALL_FULL_BINDIR}/glimmora)
else()
  file(RELATIVE_PATH hack_target /prefix/${hack_dir} /prefix/${CMAKE_INSTALL_BINDIR}/glimmora)
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install/hack)
file(CREATE_LINK ${hack_target} ${CMAKE_BINARY_DIR}/install/hack/glimmora SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install/hack/glimmora DESTINATION ${hack_dir})
install(FILES resources/xscreensaver/glimmora.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

install(FILES resources/tavindo/tavindo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/tavindo/tavindo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Bitmaps of the same icon for the themes and panels that want them.
set(icon_pngs)
foreach(size 48 64 128 256)
  set(png ${CMAKE_BINARY_DIR}/install/icons/${size}x${size}/tavindo.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/install/icons/${size}x${size}
    COMMAND icon_png ${CMAKE_SOURCE_DIR}/resources/tavindo/tavindo.svg ${size} ${png}
    DEPENDS icon_png ${CMAKE_SOURCE_DIR}/resources/tavindo/tavindo.svg
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tavindo_icon_pngs ALL DEPENDS ${icon_pngs})

# Manual pages and the package's change log are installed compressed, as Debian wants them.
set(compressed_docs)
function(glimmora_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  set(compressed_docs ${compressed_docs} ${output} PARENT_SCOPE)
endfunction()
foreach(page glimmora.6 tavindo.1 mpadec.1)
  configure_file(docs/man/${page} ${CMAKE_BINARY_DIR}/install/man/${page} @ONLY)
  string(REGEX REPLACE ".*\\." "" section ${page})
  glimmora_gzip(${CMAKE_BINARY_DIR}/install/man/${page} ${CMAKE_BINARY_DIR}/install/man/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/install/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The copyright and the change log that every Debian package carries in its documentation folder.
configure_file(resources/debian/changelog.in ${CMAKE_BINARY_DIR}/install/doc/changelog @ONLY)
glimmora_gzip(${CMAKE_BINARY_DIR}/install/doc/changelog ${CMAKE_BINARY_DIR}/install/doc/changelog.gz)
install(FILES resources/debian/copyright ${CMAKE_BINARY_DIR}/install/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/glimmora)
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})
