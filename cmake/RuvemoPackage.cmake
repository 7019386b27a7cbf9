# The Debian package (cpack -G DEB in a build configured with
# CMAKE_INSTALL_PREFIX=/usr; scripts/package_test shows the whole road): what
# `cmake --install` lays out, under the project's version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruvemo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Ruvemo developers")
set(CPACK_PACKAGE_CONTACT "The Ruvemo developers <dev@ruvemo.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure the Brivo75 keyboard, mouse, mouse pad and headset")
set(CPACK_PACKAGE_DESCRIPTION
    "Ruvemo configures the Brivo75 family of USB peripherals: the keyboard and
the mouse, by cable or through their 2.4 GHz receivers, the mouse pad and the
headset. It remaps keys and buttons, records macros, sets the lighting, DPI
stages, polling rate and the headset's audio, and keeps named profiles.
.
The package holds the program, the command-line tool ruvemoctl, the device
simulator ruvemo-sim, the music capture companion ruvemo-audiorecord and a
udev rule that lets the user at the seat open the devices.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${RUVEMO_HOMEPAGE})
# The libraries the programs link come from dpkg-shlibdeps. What they load
# only at run time it cannot see: Qt's platform plugins (without them the
# window cannot open) and a font for the texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core | fonts-freefont-ttf")
# The glyphs of the Chinese, Japanese and Korean texts; udev, which applies
# the rule; a session bus for the single instance and ruvemoctl.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, udev, dbus-user-session | dbus-x11, pipewire-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${RUVEMO_MAINTAINER_SCRIPTS})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
