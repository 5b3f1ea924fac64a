# Installation and the Debian package.
#   cmake --install <build> [--prefix DIR]   the program, its launcher and icons
#   cpack -G DEB (in the build tree)         a .deb for Debian-based desktops
# The Sailfish package is built from rpm/orbiloop.spec with the same rules.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/orbiloop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The launcher icons (86 to 256 px) are installed with the artwork that
# draws them, by tools/artwork.

# ---- Debian package ---------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbiloop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "orbiloop developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Full-screen local music player with a turning disc and a live rhythm ring")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the program links come from dpkg-shlibdeps; what it loads at
# run time it cannot see: the QML modules, Qt Multimedia's GStreamer backend
# with a decoder for every accepted extension, PulseAudio output and the
# pactl/parec pair the meter runs.
set(_runtime_depends
    qml-module-qtquick2
    qml-module-qtquick-window2
    libqt5multimedia5-plugins
    gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good
    gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly
    gstreamer1.0-libav
    gstreamer1.0-pulseaudio
    pulseaudio-utils)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    list(APPEND _runtime_depends libqt5core5a libqt5gui5 libqt5qml5 libqt5quick5 libqt5multimedia5 libqt5dbus5 libpulse0)
endif()
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${_runtime_depends}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS pulseaudio)
include(CPack)
