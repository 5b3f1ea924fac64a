#!/bin/bash
# The phone flavour of the build, as the Sailfish SDK makes it: the project is
# configured against pkg-config modules shaped like the SDK's (sailfishapp
# requiring qdeclarative5-boostable), the library being our desktop stand-in
# built as a shared libsailfishapp, with a compiler that, like the SDK's, does
# not make position-independent executables by default. The launcher's booster
# can start the result only if it is a PIE (ELF type DYN) exporting main.
set -eu
src=${ORBILOOP_SOURCE_DIR:?}
outer=${ORBILOOP_BINARY_DIR:?}
cxx=${ORBILOOP_CXX:-c++}
work=$outer/phone-flavour
fail() { echo "FAIL: $*" >&2; exit 1; }

# ---- the stand-in modules --------------------------------------------------------
cmake --build "$outer" --target sailfishapp_standin >"$outer/phone-flavour-standin.log" 2>&1 \
    || { cat "$outer/phone-flavour-standin.log" >&2; fail "the shared stand-in libsailfishapp did not build"; }
standin=$outer/sailfishapp-standin
[ -f "$standin/libsailfishapp.so" ] || fail "no $standin/libsailfishapp.so"
mkdir -p "$work/pkgconfig" "$work/lib"
# The booster's cache library: nothing of it is called at build time.
"$cxx" -shared -fPIC -o "$work/lib/libmdeclarativecache5.so" -x c++ /dev/null
cat >"$work/pkgconfig/qdeclarative5-boostable.pc" <<PC
libdir=$work/lib

Name: qdeclarative5-boostable
Description: stand-in for the launcher booster's QML cache
Version: 1.0
Requires: Qt5Quick
Libs: -pie -rdynamic -L\${libdir} -lmdeclarativecache5
Cflags: -fPIC -fvisibility=hidden -fvisibility-inlines-hidden
PC
cat >"$work/pkgconfig/sailfishapp.pc" <<PC
libdir=$standin
includedir=$src/platform

Name: sailfishapp
Description: stand-in for the Sailfish application library
Version: 1.0.2
Requires: Qt5Core Qt5Gui Qt5Qml Qt5Quick qdeclarative5-boostable
Libs: -L\${libdir} -lsailfishapp
Cflags: -I\${includedir}
PC

# ---- configure and build as the SDK does ------------------------------------------
# Against the Qt of the tree it is run from (the phones' Qt 5.6 in that stage),
# through CMake and through the Qt5Quick that the stand-in modules require.
qt_args=() qt_pkgconfig=""
if [ -n "${ORBILOOP_QT5_DIR:-}" ]; then
    qt_args=(-DQt5_DIR="$ORBILOOP_QT5_DIR")
    qt_pkgconfig=$(cd "$ORBILOOP_QT5_DIR/../.." && pwd)/pkgconfig
fi
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# A fresh configuration every run (pkg-config results are cached), over the
# objects of the last one.
rm -f "$work/build/CMakeCache.txt"
if ! PKG_CONFIG_PATH="$work/pkgconfig${qt_pkgconfig:+:$qt_pkgconfig}${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}" \
        cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" "${qt_args[@]}" \
        -DCMAKE_CXX_FLAGS=-fno-pie -DCMAKE_EXE_LINKER_FLAGS=-no-pie >"$work/configure.log" 2>&1; then
    cat "$work/configure.log" >&2
    fail "the phone flavour did not configure"
fi
grep -q "Building against the real libsailfishapp" "$work/configure.log" \
    || { cat "$work/configure.log" >&2; fail "the configuration did not take the sailfishapp module"; }
if ! cmake --build "$work/build" --target orbiloop -- -j2 >"$work/build.log" 2>&1; then
    tail -50 "$work/build.log" >&2
    fail "the phone flavour did not build"
fi
exe=$work/build/orbiloop
[ -x "$exe" ] || fail "no executable at $exe"

# ---- what the booster needs ---------------------------------------------------------
type=$(readelf -h "$exe" | sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p')
[ "$type" = DYN ] || fail "the executable is of ELF type '$type', not a position-independent DYN"
exported=$(nm -D --defined-only "$exe" | awk '{print $NF}')
for symbol in main sailfishapp_main; do
    grep -qx "$symbol" <<<"$exported" || fail "$symbol is not in the dynamic symbol table"
done

# ---- the library is used, not built in ---------------------------------------------
[ ! -e "$work/build/platform" ] || fail "the phone flavour configured the desktop platform layer"
readelf -d "$exe" | grep -q 'NEEDED.*\[libsailfishapp\.so\]' || fail "the executable does not load libsailfishapp.so"
defined=$(nm -C --defined-only "$exe")
for piece in "SailfishApp::application" "SailfishApp::createView" "DesktopPlatform::"; do
    if grep -qF "$piece" <<<"$defined"; then fail "the stand-in's $piece is built into the program"; fi
done
echo "the phone flavour is a PIE exporting main and loading libsailfishapp.so"
