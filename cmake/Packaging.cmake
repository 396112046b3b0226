# Installation layout and the Debian package (cpack -G DEB in the optimised
# tree; scripts/package does it).
#
#   /usr/lib/zelvora/zelvora-desktop   the program
#   /usr/lib/zelvora/kopia             the engine, found beside the program
#   /usr/bin/zelvora-desktop           a link to the program
#   /usr/share/{applications,icons,metainfo,doc/zelvora}
#
# The program and its sidecar live in a private folder because the sidecar is
# looked up next to the running executable, and a file named "kopia" in
# /usr/bin would collide with the real kopia package. The development service
# is a development tool and is not installed.
#
# CPack rather than a hand-written dpkg-deb script: it reads the install rules
# the build already has, and dpkg-shlibdeps (CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
# declares the dependencies from the shared libraries actually linked.
include(GNUInstallDirs)

if(NOT TARGET zelvora-desktop OR NOT TARGET zelvora-engine)
  return()
endif()

set(private_dir ${CMAKE_INSTALL_LIBDIR}/zelvora)
if(CMAKE_INSTALL_LIBDIR MATCHES "^lib/")  # a multiarch lib/<triplet>: keep it simple
  set(private_dir lib/zelvora)
endif()
install(TARGETS zelvora-desktop RUNTIME DESTINATION ${private_dir} COMPONENT desktop)
install(PROGRAMS $<TARGET_FILE:zelvora-engine> DESTINATION ${private_dir} RENAME kopia COMPONENT desktop)
# CPACK_STRIP_FILES strips installed targets only; the renamed engine is a
# plain file to CMake, so it is stripped here.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${private_dir}/kopia\" COMMAND_ERROR_IS_FATAL ANY)" COMPONENT desktop)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${private_dir}/zelvora-desktop ${CMAKE_BINARY_DIR}/packaging/zelvora-desktop SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/zelvora-desktop DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)

# The shell lays these out under the build tree's share/ as installed.
set(share_dir ${CMAKE_BINARY_DIR}/share)
install(FILES ${share_dir}/applications/com.zelvora.desktop.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
install(FILES ${share_dir}/metainfo/com.zelvora.desktop.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
install(DIRECTORY ${share_dir}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT desktop
  FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")

# Debian wants its own copyright file and a compressed changelog in doc/.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(zelvora-package-docs ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zelvora COMPONENT desktop)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvora)
set(CPACK_PACKAGE_VENDOR Zelvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zelvora <destek@zelvora.com.tr>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "end-to-end encrypted backups for accounting offices")
set(CPACK_PACKAGE_DESCRIPTION
  "Zelvora backs up an accounting office's data into an encrypted repository\n on the device and an offsite copy; keys are derived on the device from the\n master password and never reach the service.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY zelvora)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};desktop;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zelvora_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zelvora.com.tr)
# The page's windows draw through WebKit's helper processes, which come with
# the library package dpkg-shlibdeps finds; the icon theme needs hicolor.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
