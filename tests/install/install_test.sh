#!/usr/bin/env bash
# The toolkit installed as a user installs it, and applications built
# against it outside the tree:
#
#   install_test.sh BUILD SOURCE LIBDIR FLT_WRITER [COMPILER FLAG...]
#
# installs BUILD into a temporary prefix, checks that no installed file
# names the build folder, that every library carries its SONAME, names the
# toolkit libraries it needs and finds them beside itself, then writes an
# OpenFlight triangle with OpenSceneGraph's writer (FLT_WRITER) and builds
# app.c through pkg-config and runs it; moves the prefix, then builds
# app.c through pkg-config and with -lztdu -lzt alone, and app.cpp through
# find_package and with -lzt -lztdu alone, and runs all four. The compiler
# flags are the toolkit's own (its sanitizers); linking is checked under
# --as-needed, the compiler's default without them.
set -euo pipefail
build=$1 source=$2 libdir=$3 writer=$4
shift 4
flags=("$@" -Wl,--as-needed)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zt_install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "install test: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/zentro-viewer include/zentro/zt.h include/zentro/qv.h include/zentro/ztdu.h \
         "$libdir/cmake/Zentro/ZentroConfig.cmake" "$libdir/pkgconfig/zentro-zt.pc" \
         share/doc/Zentro/README.md; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
if grep -rlF "$build" "$prefix"; then
  fail "the files above name the build folder $build"
fi

# Each library: its SONAME, the toolkit libraries it needs, a run path
# beside itself.
lib=$prefix/$libdir
check_library() {
  local file=$1 soname=$2
  shift 2
  local dyn
  dyn=$(readelf -d "$lib/$file") || fail "readelf $file"
  grep -qF "Library soname: [$soname]" <<<"$dyn" || fail "$file: no SONAME $soname"
  grep -qF "Library runpath: [\$ORIGIN]" <<<"$dyn" || fail "$file: no run path \$ORIGIN"
  local need
  for need in "$@"; do
    case $need in
      !*) ! grep -qF "Shared library: [${need#!}]" <<<"$dyn" || fail "$file needs ${need#!}" ;;
      *) grep -qF "Shared library: [$need]" <<<"$dyn" || fail "$file does not name $need" ;;
    esac
  done
}
check_library libqv.so.0 libqv.so.0 '!libzt.so.0'
check_library libzt.so.0 libzt.so.0 libqv.so.0
check_library libztu.so.0 libztu.so.0 libzt.so.0 libqv.so.0
check_library libztdu.so.0 libztdu.so.0 libzt.so.0 libqv.so.0
check_library libztflt.so.0 libztflt.so.0 libztdu.so.0 libzt.so.0 libqv.so.0
[ -L "$lib/libztflt.so" ] || fail "libztflt.so, the name the lookup opens, is not installed"
plugins=0
for dir in "$source"/loaders/plugins/*/; do
  ext=$(basename "$dir")
  [ "$ext" = common ] && continue
  check_library "libzt$ext.so" "libzt$ext.so" libztdu.so.0 libzt.so.0 libqv.so.0
  plugins=$((plugins + 1))
done
[ "$plugins" -gt 0 ] || fail "no plug-in folder under $source/loaders/plugins"

"$writer" "$work/tri.flt" 16.1 grid 1 >/dev/null
# A point inside the triangle (0 0, 1 0, 0 1).
run() {
  "$@" "$work/tri.flt" 0.3 0.3 || fail "$1 answered $?"
}

cc=${CC:-cc}
cxx=${CXX:-c++}
cflags=(-std=c99 -pedantic -Wall -Wextra -Werror)
pc_app() {
  PKG_CONFIG_PATH=$lib/pkgconfig "$cc" "${cflags[@]}" "${flags[@]}" "$here/app.c" -o "$1" \
    $(PKG_CONFIG_PATH=$lib/pkgconfig pkg-config --cflags --libs zentro-ztdu) -lGL \
    -Wl,-rpath,"$lib"
}
pc_app "$work/app-pc"
run "$work/app-pc"

# The prefix moved: everything builds and runs from the new place.
mv "$prefix" "$work/moved"
prefix=$work/moved
lib=$prefix/$libdir
pc_app "$work/app-pc-moved"
"$cc" "${cflags[@]}" "${flags[@]}" "$here/app.c" -o "$work/app-c-lzt" -I"$prefix/include/zentro" \
  -L"$lib" -lztdu -lzt -lGL -Wl,-rpath,"$lib"
"$cxx" -std=c++17 -Wall -Wextra -Werror "${flags[@]}" "$here/app.cpp" -o "$work/app-cxx-lzt" \
  -I"$prefix/include/zentro" -L"$lib" -lzt -lztdu -lGL -Wl,-rpath,"$lib"
cmake -S "$here" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$*" -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}" >/dev/null
cmake --build "$work/cmake" >/dev/null
for app in app-pc-moved app-c-lzt app-cxx-lzt cmake/app; do
  run "$work/$app"
done
echo "install test: installed, moved, four applications built and run"
