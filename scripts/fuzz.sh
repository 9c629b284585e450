#!/usr/bin/env bash
# Fuzzes a file reader with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), starting from its seed files in tests/data.
# Findings land in build/fuzz/ as <target>-crash-* (or -leak-*, -timeout-*)
# files.
#
#   bash scripts/fuzz.sh [target] [seconds, default 120] [more libFuzzer options]
#
# Targets (tests/qv/texture/<target>_fuzz.cpp, tests/zt/terrain/asd_fuzz.cpp):
#   rgbimage  the run-length RGB image library alone (the default)
#   zti       the raw texture image reader, with a write and read back
#   icc       the colour-cell texture reader, with a decode
#   rgbtex    the texture reader of RGB image files, with a write and read back
#   asd       the terrain's tile file reader, into a paged terrain
#   flt       the OpenFlight record stream's swap pass, in memory, with the
#             palettes and key tables it meets installed and looked up
#             (seeds written by OpenSceneGraph's writer into build/fuzz/seeds-flt,
#             faces, meshes, switches and the rest, without their colour
#             palettes; inputs up to 16 KB)
#   cliptex   the clip-texture configuration reader, with the texture built
#   attr      the OpenFlight texture attribute files, applied to textures
#             (seeds: the .attr files OpenSceneGraph's writer puts beside
#             its images, in build/fuzz/seeds-attr)
#   flthier   the OpenFlight loader's entry in memory: swap pass, hierarchy
#             conversion and resolution, external references served from
#             the input's other images, then a frame's deletion run (seeds:
#             the writer's files, as for flt)
#   dxf, poly, lsa, bpoly, kvo, bin, evt, post
#             the format plug-ins, each through its entry into a scene graph
#             (seeds written by ezdxf and by the tests' format writers into
#             build/fuzz/seeds-<format>; run under Xvfb, since the toolkit
#             is configured first)
#   dem, dted the elevation plug-ins, each through its entry into a terrain
#             node (seeds: GDAL's files and the edge cases of
#             tests/loaders/terrain/elevation_oracle.py, in
#             build/fuzz/seeds-<format>; run under Xvfb)
#   play      the playback reader of multiprocess clip textures (seeds
#             written by tests/zt/pipe/playback_files.py into
#             build/fuzz/seeds-play)
#   pseudoname
#             the pseudo-loaders' file-name parsers (rot, trans, scale and
#             their double forms, lodfix, vct, proc), alone: the base file
#             is not loaded, what each parse gives is checked against the
#             name (seeds: names of each form, in build/fuzz/seeds-pseudoname)
#   split     the geometry builder's polygon splitter alone, each input an
#             outline of whole-number corners; one that does not cross
#             itself must be split exactly (no triangle turned back, the
#             triangles' sides adding up to its own) and never be taken for
#             one that does, one that crosses itself within the bound on the
#             work, the smaller one once it is found to (seeds: keyholes, spikes
#             and slits of no width in line with corners, nested keyholes
#             and walks, in build/fuzz/seeds-split)
# For example, a million inputs of the .zti reader:
#   bash scripts/fuzz.sh zti 3600 -runs=1000000
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

target=rgbimage
case "${1:-}" in
  rgbimage|zti|icc|rgbtex|asd|flt|flthier|cliptex|play|dxf|poly|lsa|bpoly|kvo|bin|attr|dem|dted|evt|post|pseudoname|split) target=$1; shift ;;
  ''|[0-9]*) ;;
  *) echo "fuzz.sh: unknown target '$1' (rgbimage, zti, icc, rgbtex, asd, flt, flthier, cliptex," \
          "play, dxf, poly, lsa, bpoly, kvo, bin, attr, dem, dted, evt, post, pseudoname, split)" >&2; exit 2 ;;
esac
seconds=${1:-120}
shift || true

case "$target" in
  zti) seeds=tests/data/zti-seeds ;;
  icc) seeds=tests/data/icc-seeds ;;
  asd) seeds=tests/data/asd-seeds ;;
  flt|flthier) seeds=build/fuzz/seeds-flt ;;
  attr) seeds=build/fuzz/seeds-attr ;;
  cliptex) seeds=build/fuzz/seeds-cliptex ;;
  play) seeds=build/fuzz/seeds-play ;;
  pseudoname) seeds=build/fuzz/seeds-pseudoname ;;
  split) seeds=build/fuzz/seeds-split ;;
  dxf|poly|lsa|bpoly|kvo|bin|dem|dted|evt|post) seeds=build/fuzz/seeds-$target ;;
  *) seeds=tests/data/rgbimage-seeds ;;
esac

bash scripts/setup.sh clang libclang-rt-dev

# OpenSceneGraph's OpenFlight writer, from the tests' small program.
build_flt_writer() {
  g++ -std=c++17 -O1 tests/data/make_flt_osg.cpp -losg -losgDB -losgSim -o build/fuzz/make_flt_osg
}

if [ "$target" = flt ] || [ "$target" = flthier ]; then
  # Seeds: files of each version OpenSceneGraph's writer makes, without
  # their colour palettes (4 KB each), so that the hierarchy and geometry
  # records lie within the inputs' length limit.
  rm -rf build/fuzz/seeds-flt
  mkdir -p build/fuzz/seeds-flt
  build_flt_writer
  for v in 15.7 15.8 16.1; do
    for kind in scene palettes hierarchy behaviors meshes "switches 1" "switches 2"; do
      name=${kind// /}
      OSG_NOTIFY_LEVEL=FATAL build/fuzz/make_flt_osg "build/fuzz/seeds-flt/$name$v.flt" "$v" $kind >/dev/null
    done
  done
  rm -f build/fuzz/seeds-flt/*.rgb* build/fuzz/seeds-flt/*.attr
  /usr/bin/python3 - build/fuzz/seeds-flt/*.flt <<'PY'
import struct, sys
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    out, at = b'', 0
    while at + 4 <= len(data):
        op, n = struct.unpack('>HH', data[at:at + 4])
        if n < 4:
            break
        if op != 32:
            out += data[at:at + n]
        at += n
    open(path, 'wb').write(out)
PY
elif [ "$target" = attr ]; then
  # Seeds: the attribute files OpenSceneGraph's writer puts beside images.
  mkdir -p build/fuzz/seeds-attr build/fuzz/written-attr
  build_flt_writer
  OSG_NOTIFY_LEVEL=FATAL build/fuzz/make_flt_osg build/fuzz/written-attr/a.flt 16.1 attr >/dev/null
  cp build/fuzz/written-attr/*.attr build/fuzz/seeds-attr/
elif [ "$target" = cliptex ]; then
  # A seed: a configuration of every keyword (docs/cliptexture-files.md).
  mkdir -p build/fuzz/seeds-cliptex
  printf '%s\n' '# seed' 'virtual_size 64 32' 'clip_size 32' 'tile_size 8 4' \
         'invalid_border 16' 'effective_levels 5' 'level 0 cache t/l0.%d.%d 3 4' \
         'level 1 cache t/l1.%s.%03d 10 3' 'level 2 tile l2.rgb' 'level 3 tile l3.rgb' \
         'level 4 tile l4.rgb' 'level 5 tile l5.rgb' 'level 6 tile l6.rgb' \
         > build/fuzz/seeds-cliptex/seed.ct
elif [ "$target" = pseudoname ]; then
  mkdir -p "$seeds"
  i=0
  for n in model.flt.90,0,0.rot model.flt.-1.5,2,3.trans base.flt.12.5,0,0.rot \
           tile7.0,0,0.trans model.flt.2.5.scale m.flt.10000000.25,0,0.doubletrans \
           model.flt.1,2,3,4.rot x.flt.inf,0,0.rot scene.flt.lodfix 0.01,0,0.proc \
           m.flt.+1.5e-3,-2E+2,.5.doublerot model.flt.2,3,4.scale cell.dt0.2.scale \
           cell.dt0.90,0,0.rot cell.dt0.2.5.scale f.dxf.-.5,0,0.trans f.dxf.+.5.scale; do
    printf '%s' "$n" > "$seeds/seed$i"
    i=$((i + 1))
  done
elif [ "$target" = split ]; then
  # Seeds (tests/loaders/dbutil/split_fuzz.cpp has the format): a keyhole,
  # a triangle with a bent tail of no width and spikes through a corner
  # (corners of a grid 32 wide, in three planes), nested keyholes of three
  # seeds, and a walk.
  mkdir -p "$seeds"
  printf '\x03\x00\x00\x04\x00\x04\x04\x00\x04\x00\x00\x01\x01\x01\x03\x03\x03\x03\x01\x01\x01' \
    > "$seeds/keyhole"
  printf '\x07\x03\x02\x02\x00\x00\x00\x01\x00\x02\x00\x03\x02\x07\x02\x03\x06' > "$seeds/tail"
  printf '\x0b\x00\x04\x00\x02\x00\x00\x00\x04\x04\x00\x04\x00\x03\x01\x01\x04' > "$seeds/spikes"
  for s in 1 2 3; do printf "\\x02\\x0$s\\x00\\x00\\x00" > "$seeds/nested$s"; done
  printf '\x01\x05\x05\x07\x03\x03\x01\x01\x05\x07\x07\x03' > "$seeds/walk"
elif [ "$target" = play ]; then
  mkdir -p build/fuzz/seeds-play
  python3 tests/zt/pipe/playback_files.py write build/fuzz/seeds-play
elif [ "$target" = dem ] || [ "$target" = dted ]; then
  rm -rf "$seeds" build/fuzz/written-elevation
  mkdir -p "$seeds" build/fuzz/written-elevation
  /usr/bin/python3 tests/loaders/terrain/elevation_oracle.py gdal build/fuzz/written-elevation
  /usr/bin/python3 tests/loaders/terrain/elevation_oracle.py cases build/fuzz/written-elevation \
      >/dev/null
  cp build/fuzz/written-elevation/*.dem "$seeds"/ 2>/dev/null || true
  cp build/fuzz/written-elevation/*.dted "$seeds"/ 2>/dev/null || true
  if [ "$target" = dem ]; then rm -f "$seeds"/*.dted; else rm -f "$seeds"/*.dem; fi
elif [ "$seeds" = "build/fuzz/seeds-$target" ]; then
  # Seeds: the files the plug-ins' tests write.
  mkdir -p "$seeds" build/fuzz/written
  /usr/bin/python3 tests/loaders/plugins/formats_oracle.py build/fuzz/written
  /usr/bin/python3 tests/loaders/plugins/dxf_oracle.py write build/fuzz/written
  /usr/bin/python3 tests/loaders/evtpost/evtpost_oracle.py evt build/fuzz/written
  /usr/bin/python3 tests/loaders/evtpost/evtpost_oracle.py post build/fuzz/written
  rm -f build/fuzz/written/big.post build/fuzz/written/bigfaces.dxf # past -max_len
  cp build/fuzz/written/*."$target" "$seeds"/
fi

out=build/fuzz
mkdir -p "$out/corpus-$target"
flags=(-std=c++17 -g -O1 -fno-sanitize-recover=undefined -Iinclude -Ilibqv)
if [ "$target" = rgbimage ]; then
  # The image library stands alone.
  clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined \
          libqv/texture/rgbimage.cpp tests/qv/texture/rgbimage_fuzz.cpp \
          -o "$out/rgbimage_fuzz"
elif [ "$target" = split ]; then
  # The splitter stands alone too (with the builder's header for the
  # count of its work).
  clang++ "${flags[@]}" -Itests -Isupport/dbutil -fsanitize=fuzzer,address,undefined \
          -DZT_FUZZ_MAIN support/dbutil/triangulate.cpp tests/loaders/dbutil/split_fuzz.cpp \
          -o "$out/split_fuzz"
elif [ "$target" = pseudoname ]; then
  # The parsers stand alone too.
  clang++ "${flags[@]}" -Iloaders/plugins -Itests -fsanitize=fuzzer,address,undefined \
          -DZT_FUZZ_MAIN loaders/plugins/common/pseudoname.cpp \
          tests/loaders/pseudo/pseudo_fuzz.cpp -o "$out/pseudoname_fuzz"
else
  # The other readers need the libraries: an instrumented libqv.so (and
  # libzt.so for the terrain), built with CMake (on $ZT_JOBS cores, two by default) and kept
  # between runs.
  lib=$out/lib
  cmake -S . -B "$lib" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        "-DCMAKE_CXX_FLAGS=-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
        "-DCMAKE_C_FLAGS=-g -O1 -fsanitize=address,undefined" \
        -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=OFF -DZT_BUILD_EXAMPLES=OFF -DZT_NO_UNDEFINED=OFF \
        >/dev/null
  if [ "$target" = flt ] || [ "$target" = flthier ] || [ "$target" = attr ]; then
    # The palettes live in the toolkit's lists (libzt starts the toolkit)
    # and use the utility libraries.
    case "$target" in
      flt) fltsrc=stream_fuzz.cpp ;;
      flthier) fltsrc=hier_fuzz.cpp ;;
      *) fltsrc=${target}_fuzz.cpp ;;
    esac
    cmake --build "$lib" -j "${ZT_JOBS:-2}" --target qv zt ztu ztdu
    clang++ "${flags[@]}" -I. -Iloaders/flt -Ilibzt -Itests -fsanitize=fuzzer,address,undefined \
            -DZT_FUZZ_MAIN \
            "tests/loaders/flt/$fltsrc" \
            loaders/flt/stream/*.cpp loaders/flt/*.cpp \
            "$lib/libzt/libztdu.so" "$lib/libzt/libztu.so" "$lib/libzt/libzt.so" \
            "$lib/libzt/libqv.so" -lGL -Wl,-rpath,"$root/$lib/libzt" \
            -o "$out/${target}_fuzz"
  elif [ "$target" = cliptex ]; then
    # The reader is in the database-utility library, which needs libzt's
    # and the utility library's symbols.
    cmake --build "$lib" -j "${ZT_JOBS:-2}" --target qv zt ztu ztdu
    clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -DZT_FUZZ_MAIN \
            tests/loaders/dbutil/cliptex_fuzz.cpp "$lib/libzt/libztdu.so" "$lib/libzt/libztu.so" \
            "$lib/libzt/libzt.so" "$lib/libzt/libqv.so" \
            -Wl,-rpath,"$root/$lib/libzt" -o "$out/${target}_fuzz"
  elif [ "$target" = play ]; then
    cmake --build "$lib" -j "${ZT_JOBS:-2}" --target qv zt
    clang++ "${flags[@]}" -Ilibzt -fsanitize=fuzzer,address,undefined -DZT_FUZZ_MAIN \
            tests/zt/pipe/mpctplay_fuzz.cpp "$lib/libzt/libzt.so" "$lib/libzt/libqv.so" \
            -Wl,-rpath,"$root/$lib/libzt" -o "$out/${target}_fuzz"
  elif [ "$seeds" = "build/fuzz/seeds-$target" ]; then
    # The target's table names every plug-in's entry, so it links them all.
    plugins=(dxf poly lsa bpoly kvo bin evt post dem dted)
    libs=()
    for p in "${plugins[@]}"; do libs+=("$lib/libzt/libzt$p.so"); done
    cmake --build "$lib" -j "${ZT_JOBS:-2}" --target qv zt ztu ztdu "${plugins[@]/#/zt}"
    clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -DZT_FUZZ_MAIN \
            -DZT_FUZZ_EXT="$target" -Ilibzt -Itests tests/loaders/plugins/plugin_fuzz.cpp \
            "${libs[@]}" \
            "$lib/libzt/libztdu.so" "$lib/libzt/libztu.so" \
            "$lib/libzt/libzt.so" "$lib/libzt/libqv.so" \
            -Wl,-rpath,"$root/$lib/libzt" -o "$out/${target}_fuzz"
  elif [ "$target" = asd ]; then
    cmake --build "$lib" -j "${ZT_JOBS:-2}" --target qv zt
    clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -DZT_FUZZ_MAIN \
            tests/zt/terrain/asd_fuzz.cpp "$lib/libzt/libzt.so" "$lib/libzt/libqv.so" \
            -Wl,-rpath,"$root/$lib/libzt" -o "$out/${target}_fuzz"
  else
    cmake --build "$lib" -j "${ZT_JOBS:-2}" --target qv
    clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -DZT_FUZZ_MAIN \
            "tests/qv/texture/${target}_fuzz.cpp" "$lib/libzt/libqv.so" \
            -Wl,-rpath,"$root/$lib/libzt" -o "$out/${target}_fuzz"
  fi
fi

export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1"
# The plug-ins need the toolkit configured, and so a display.
xvfb=()
case "$target" in dxf|poly|lsa|bpoly|kvo|bin|evt|post|dem|dted) xvfb=(bash scripts/xvfb.sh) ;; esac
# evt and post write report lines on the standard streams for every input.
quiet=()
case "$target" in evt|post) quiet=(-close_fd_mask=3) ;; esac
# OpenFlight inputs reach their hierarchy only past the header and palettes.
maxlen=4096
case "$target" in flt|flthier) maxlen=16384 ;; esac
# The first folder collects what the run finds; the seeds are read only.
"${xvfb[@]}" "$out/${target}_fuzz" -max_total_time="$seconds" -max_len=$maxlen -rss_limit_mb=2048 \
    -artifact_prefix="$out/$target-" -print_final_stats=1 "${quiet[@]}" "$@" \
    "$out/corpus-$target" "$seeds"
