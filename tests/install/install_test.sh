#!/usr/bin/env bash
# The toolkit installed as a user installs it, and applications built
# against it outside the tree:
#
#   install_test.sh BUILD SOURCE LIBDIR FLT_WRITER [COMPILER FLAG...]
#
# installs BUILD into a temporary prefix, checks that no installed file
# names the build folder or the prefix itself, that every library carries
# its SONAME, names the toolkit libraries it needs and finds them beside
# itself, and that every link of the installed README leads to an
# installed file; then moves the prefix, and against the moved one builds
# app.c through pkg-config and app.cpp through find_package, and the
# README's first application (examples/first_app.c, installed beside it)
# with the build line the README gives, and runs them on an OpenFlight
# triangle written by OpenSceneGraph's writer (FLT_WRITER), and the first
# application also on a DTED cell GDAL writes and a DXF drawing ezdxf
# writes; configures a CMake application that asks for a component the
# package lacks, which must fail; and links app.c and app.cpp again with
# -lzt and -lztdu alone. The compiler flags are the
# toolkit's own (its sanitizers); linking is checked under --as-needed,
# the compiler's default without them.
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

prefix=$work/installed
cmake --install "$build" --prefix "$prefix" >/dev/null

viewer=
if [ "${ZT_INSTALLS_VIEWER:-1}" = 1 ]; then viewer=bin/zentro-viewer; fi
doc=share/doc/Zentro
for f in $viewer include/zentro/zt.h include/zentro/qv.h include/zentro/ztdu.h \
         "$libdir/cmake/Zentro/ZentroConfig.cmake" "$libdir/pkgconfig/zentro-zt.pc" \
         $doc/README.md $doc/examples/first_app.c; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
# The README's links, pictures included: ](PATH) with a relative PATH.
links=$(grep -o '](\([^):]*\))' "$prefix/$doc/README.md" | sed 's/^](\(.*\))$/\1/') || true
[ -n "$links" ] || fail "the installed README links nothing"
for f in $links; do
  [ -e "$prefix/$doc/$f" ] || fail "the installed README links $f, which is not installed"
done
# A file naming the build folder or the prefix would break once either
# goes away or moves.
for path in "$build" "$prefix"; do
  if grep -rlF "$path" "$prefix"; then
    fail "the files above name $path"
  fi
done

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

# The prefix moved: applications build and run from the new place.
mv "$prefix" "$work/moved"
prefix=$work/moved
lib=$prefix/$libdir

# The writer's leaks are OpenSceneGraph's own.
ASAN_OPTIONS=detect_leaks=0 OSG_NOTIFY_LEVEL=FATAL "$writer" "$work/tri.flt" 16.1 grid 1 >/dev/null

cc=${CC:-cc}
cxx=${CXX:-c++}
cflags=(-std=c99 -pedantic -Wall -Wextra -Werror)
cxxflags=(-std=c++17 -Wall -Wextra -Werror)
export PKG_CONFIG_PATH=$lib/pkgconfig
"$cc" "${cflags[@]}" "${flags[@]}" "$here/app.c" -o "$work/app-pc" \
  $(pkg-config --cflags --libs zentro-ztdu) -lGL -Wl,-rpath,"$lib"
cmake -S "$here" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$*" -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}" >/dev/null
cmake --build "$work/cmake" >/dev/null
# A component the package does not have, asked for as required: the
# configure fails, and says which.
if cmake -S "$here" -B "$work/cmake-missing" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
     -DZTAPP_COMPONENTS="zt;nosuch" >"$work/missing.log" 2>&1; then
  fail "find_package(Zentro REQUIRED COMPONENTS zt nosuch) configured"
fi
# (CMake folds the message's lines.)
tr -s ' \n' '  ' <"$work/missing.log" |
  grep -qF "Zentro has no component nosuch: its components are qv, zt, ztu, ztdu, ztflt" ||
  { cat "$work/missing.log" >&2; fail "no message naming nosuch"; }
# libqv comes through libzt, in either order.
"$cc" "${cflags[@]}" "${flags[@]}" "$here/app.c" -o "$work/app-c-lzt" -I"$prefix/include/zentro" \
  -L"$lib" -lztdu -lzt -lGL -Wl,-rpath,"$lib"
"$cxx" "${cxxflags[@]}" "${flags[@]}" "$here/app.cpp" -o "$work/app-cxx-lzt" \
  -I"$prefix/include/zentro" -L"$lib" -lzt -lztdu -lGL -Wl,-rpath,"$lib"

# The first application, built from the installed folder of the README
# with the line the README gives (the prefix it names made this one).
line=$(grep -m1 '^    cc examples/first_app\.c ' "$prefix/$doc/README.md") ||
  fail "the README gives no build line for examples/first_app.c"
line=${line#    cc }
line=${line//\/opt\/zentro\/lib/$lib}
line=${line//\/opt\/zentro/$prefix}
line=${line//-o first_app/-o $work/first_app}
(cd "$prefix/$doc" && eval "\"\$cc\" \"\${flags[@]}\" $line") ||
  fail "the README's line did not build examples/first_app.c"

# A point inside the triangle (0 0, 1 0, 0 1).
for app in app-pc cmake/app; do
  "$work/$app" "$work/tri.flt" 0.3 0.3 || fail "$app answered $?"
done
# The first application on the triangle, on a level-0 DTED cell GDAL
# writes at 46N 7E (a terrain whose up leans 44 degrees from +Z) and on a
# DXF drawing ezdxf writes (a cube and a face): each drawn, covering at
# least 1% of the window.
/usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import terrain_view
terrain_view.write_cell(sys.argv[2], south=46, west=7, lines=121, rows=121)' \
  "$source/tests/examples" "$work/n46e007.dt0"
/usr/bin/python3 "$source/tests/loaders/plugins/dxf_oracle.py" write "$work" draw
for db in tri.flt n46e007.dt0 draw.dxf; do
  out=$("$work/first_app" "$work/$db") || fail "first_app on $db answered $?: $out"
  echo "$out"
  grep -q "^first_app: 120 frames of .*$db drawn; the last covers [1-9]" <<<"$out" ||
    fail "first_app: $out"
done
echo "install test: installed, moved, built through pkg-config, CMake (a missing component refused), the README's line and -lzt alone, run"
