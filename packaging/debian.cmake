# The README, the licence and the change log among the documentation, and a
# Debian package of everything that `cmake --install` puts in place.
set(VORNIC_PACKAGE_MAINTAINER "Vornic developers <dev@vornic.example.org>" CACHE STRING
    "Maintainer of the Debian package: a name and an address")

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

add_custom_command(OUTPUT ${packaging_dir}/changelog.gz
  COMMAND ${VORNIC_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${packaging_dir}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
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
set(CPACK_PACKAGE_CONTACT ${VORNIC_PACKAGE_MAINTAINER})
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

# Named vornic_<version>_<architecture>.deb; a native package, so no revision.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORNIC_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open starts the browser that shows the guide.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
if(VORNIC_HOME_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VORNIC_HOME_URL})
endif()

include(CPack)
