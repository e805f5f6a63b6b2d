# The README, the licence and the change log among the documentation, and a
# Debian package of everything that `cmake --install` puts in place.
set(VORNIC_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/vornic)
set(packaging_dir ${PROJECT_BINARY_DIR}/packaging)

# The licence as Debian's machine-readable copyright file: its text after the
# copyright line, each line indented by one blank, each empty line a lone dot.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" licence_start)
string(SUBSTRING "${licence}" ${licence_start} -1 licence_terms)
string(STRIP "${licence_terms}" licence_terms)
string(REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REPLACE "\n" "\n " licence_terms "${licence_terms}")
set(copyright_source "")
if(VORNIC_HOME_URL)
  set(copyright_source "Source: ${VORNIC_HOME_URL}\n")
endif()
file(WRITE ${packaging_dir}/copyright.new
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Vornic
${copyright_source}
Files: *
Copyright: 2026 Vornic developers
License: Expat
 ${licence_terms}
")
# Rewritten only when it changes, so that an unchanged tree installs nothing new.
file(COPY_FILE ${packaging_dir}/copyright.new ${packaging_dir}/copyright ONLY_IF_DIFFERENT)

# Without a maintainer the Maintainer field and the change log's signature name
# none: dpkg needs some text there, and an invented address would be worse.
if(VORNIC_PACKAGE_MAINTAINER)
  set(package_maintainer "${VORNIC_PACKAGE_MAINTAINER}")
else()
  set(package_maintainer "Vornic built without a maintainer address")
endif()
# The change log's entries are signed by whoever maintains this build.
set(VORNIC_CHANGELOG_SIGNER "${package_maintainer}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${packaging_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${packaging_dir}/changelog.gz
  COMMAND ${VORNIC_GZIP} -9nc ${packaging_dir}/changelog > ${packaging_dir}/changelog.gz
  DEPENDS ${packaging_dir}/changelog)
add_custom_target(vornic_changelog ALL DEPENDS ${packaging_dir}/changelog.gz)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${packaging_dir}/copyright ${packaging_dir}/changelog.gz
  DESTINATION ${VORNIC_INSTALL_DOCDIR})
# What the README links to, so that its links hold in the installed copy too.
install(FILES ${PROJECT_SOURCE_DIR}/docs/screenshot.png ${PROJECT_SOURCE_DIR}/docs/testing.md
  ${PROJECT_SOURCE_DIR}/docs/performance.md
  DESTINATION ${VORNIC_INSTALL_DOCDIR}/docs)

# ---- Debian package (cpack -G DEB in the build folder) ----
set(dirs_755 OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${dirs_755})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${dirs_755})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornic)
set(CPACK_PACKAGE_VENDOR "Vornic developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${package_maintainer})
# A Debian package installs under /usr whatever prefix a plain "make install"
# of this build folder would use.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "use a game controller as mouse and keyboard")
set(CPACK_PACKAGE_DESCRIPTION
"Vornic lets a game controller (a joystick or a gamepad) stand in for the
mouse and part of the keyboard. Stick positions that the user calibrates move
the pointer and can type the arrow keys; controller buttons press and hold the
mouse buttons, change the step size and type entries of a key list. A live
joystick test shows what the controller reports, and a mouse warp wraps the
pointer around the screen.

In an X11 session Vornic moves the pointer and types through the X server's
XTEST extension; in a Wayland session through a virtual input device
(uinput), which the udev rule in this package makes available to the user at
the seat.")
# Where the package cannot say whom to report a problem to, its description does.
if(NOT VORNIC_PACKAGE_MAINTAINER AND NOT VORNIC_HOME_URL)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "

This package was built without a maintainer's address and without the
project's address (the build settings VORNIC_PACKAGE_MAINTAINER and
VORNIC_HOME_URL): report a problem to whoever built it or gave it to you.")
elseif(NOT VORNIC_PACKAGE_MAINTAINER)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "

This package was built without a maintainer's address (the build setting
VORNIC_PACKAGE_MAINTAINER): report a problem to whoever built it or gave it
to you, or through the project's address in the Homepage field.")
elseif(NOT VORNIC_HOME_URL)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "

This package was built without the project's address (the build setting
VORNIC_HOME_URL): report a problem to its maintainer.")
endif()

# Named vornic_<version>_<architecture>.deb; a native package, so no revision.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${package_maintainer})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform: in a Wayland session without XWayland, Qt finds no
# other and aborts. The libraries shlibdeps finds are added after it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-wayland)
# xdg-open starts the browser that shows the guide.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
if(VORNIC_HOME_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VORNIC_HOME_URL})
endif()

include(CPack)
