# Cross-building for 32-bit ARM (armhf, as the phones are) with Debian's
# multiarch packages: the armhf Qt sits in /usr/lib/arm-linux-gnueabihf, found
# through the library architecture the cross compiler reports, while moc and
# rcc are the build machine's own. Programs built here run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
