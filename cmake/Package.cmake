# The Debian package (scripts/package): glimmora_<version>_<arch>.deb from the install rules.
# The shared libraries' packages come from dpkg-shlibdeps; what the programs load at run time
# (Qt plugins) or find through fontconfig is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kesmaro)
set(CPACK_PACKAGE_CONTACT "Glimmora developers <glimmora@kesmaro.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture slideshow screen saver with background music")
# CPack puts the summary in front of this as the first line.
# Lines of at most 80 characters, as Debian's policy asks.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Glimmora shows the pictures of one folder (BMP, JPEG, ICO, WMF, EMF, GIF)
by name, by date or at random, with the folder's WAV and MPEG audio files as
background music, or plays its movies. It runs full screen on its own, or as
a hack of xscreensaver and xsecurelock. Tavindo, its settings program, chooses
the folder, the pace and the music.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kesmaro.example/glimmora/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libmpv is loaded at the first movie, so the library scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libmpv2, qt6-qpa-plugins, qt6-image-formats-plugins, fonts-ipafont-mincho, fonts-ipafont-gothic, fonts-urw-base35")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | xsecurelock | xautolock")
include(CPack)
