#!/usr/bin/env bash
# Fuzzes a file reader with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), starting from its seed files in tests/data.
# Findings land in build/fuzz/ as <target>-crash-* (or -leak-*, -timeout-*,
# -oom-*) files. Each input has 60 seconds (-timeout=60, unless the options
# given set a -timeout of their own), well past what a reader's slowest
# honest input takes under the sanitizers (about 12 seconds for a DXF array
# of near two million triangles, within a load's triangle budget), so that
# an input that stalls a reader is a finding, not a run that overruns.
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
#             palettes and ended after their last whole record within
#             16 KB, the inputs' limit)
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
#             (seeds written by ezdxf, small drawings of faces, meshes,
#             block references and arrays in colours without the header a
#             whole drawing begins with, and by the tests' format writers,
#             into build/fuzz/seeds-<format>; run under Xvfb, since the
#             toolkit is configured first)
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
#
# Every seed lies whole within its target's input limit (libFuzzer's
# -max_len: 16 KB for flt and flthier, 20 KB for dem, 8 KB for post, 4 KB
# for the others), since libFuzzer cuts a longer one and the cut file may
# never reach past its header: a run whose seeds do not fails before it
# builds anything, and says how many seeds it has and, at the end, how
# many of them libFuzzer kept (or the finding that stopped it before it
# had run them all).
#
#   bash scripts/fuzz.sh --seeds [target...]
# writes and checks the seeds of the targets named (every target when none)
# and does no more; the suite runs it.
#
#   bash scripts/fuzz.sh --options [target] [seconds] [more libFuzzer options]
# prints the options a run would give libFuzzer, one a line, and does no
# more (the suite checks them).
#
# ZT_FUZZ_DIR names the folder of the seeds, the builds and the findings
# (build/fuzz by default), and ZT_MAKE_FLT_OSG an OpenFlight writer
# already built from tests/data/make_flt_osg.cpp.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mkdir -p "${ZT_FUZZ_DIR:-build/fuzz}"
out=$(cd "${ZT_FUZZ_DIR:-build/fuzz}" && pwd)

targets=(rgbimage zti icc rgbtex asd flt flthier cliptex play dxf poly lsa bpoly kvo bin attr
         dem dted evt post pseudoname split)

# A target's seed folder.
seeds_of() {
  case "$1" in
    zti|icc|asd) echo "tests/data/$1-seeds" ;;
    rgbimage|rgbtex) echo tests/data/rgbimage-seeds ;;
    flt|flthier) echo "$out/seeds-flt" ;;
    *) echo "$out/seeds-$1" ;;
  esac
}

# The length a target's inputs are held to.
maxlen_of() {
  case "$1" in
    # OpenFlight inputs reach their hierarchy only past the header and
    # palettes.
    flt|flthier) echo 16384 ;;
    # GDAL's files take up to 19 KB (a header record and profiles, in
    # blocks of 1 KB).
    dem) echo 20480 ;;
    # A post file holds each value for every post before the next value:
    # 13 x 13 posts take 8 KB.
    post) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

# OpenSceneGraph's OpenFlight writer, from the tests' small program (run
# with the leak checker off: the suite's, built with the sanitizers, leaves
# some of OpenSceneGraph's objects at exit).
flt_writer() {
  if [ -n "${ZT_MAKE_FLT_OSG:-}" ]; then
    echo "$ZT_MAKE_FLT_OSG"
    return
  fi
  g++ -std=c++17 -O1 tests/data/make_flt_osg.cpp -losg -losgDB -losgSim -o "$out/make_flt_osg"
  echo "$out/make_flt_osg"
}

# The files the plug-ins' tests write, once a run.
plugin_files=
write_plugin_files() {
  [ -z "$plugin_files" ] || return 0
  plugin_files=$out/written
  rm -rf "$plugin_files"
  mkdir -p "$plugin_files"
  /usr/bin/python3 tests/loaders/plugins/formats_oracle.py "$plugin_files"
  /usr/bin/python3 tests/loaders/evtpost/evtpost_oracle.py evt "$plugin_files"
  /usr/bin/python3 tests/loaders/evtpost/evtpost_oracle.py post "$plugin_files"
}

# Writes a target's seeds into its folder under $out, laid anew (those
# in tests/data are kept in the tree).
written_flt=
write_seeds() {
  local target=$1 seeds
  seeds=$(seeds_of "$target")
  case "$seeds" in "$out"/*) ;; *) return 0 ;; esac
  if [ "$target" = flt ] || [ "$target" = flthier ]; then
    [ -z "$written_flt" ] || return 0
    written_flt=1
  fi
  rm -rf "$seeds"
  mkdir -p "$seeds"
  case "$target" in
  flt|flthier)
    # Files of each version OpenSceneGraph's writer makes, without their
    # colour palettes (4 KB each), so that the hierarchy and geometry
    # records lie within the inputs' length limit, and ended after their
    # last whole record within it (the meshes' longest strip, longer than
    # one record, is left out).
    local writer v kind
    writer=$(flt_writer)
    for v in 15.7 15.8 16.1; do
      for kind in scene palettes hierarchy behaviors meshes "switches 1" "switches 2"; do
        ASAN_OPTIONS=detect_leaks=0 OSG_NOTIFY_LEVEL=FATAL \
            "$writer" "$seeds/${kind// /}$v.flt" "$v" $kind >/dev/null
      done
    done
    rm -f "$seeds"/*.rgb* "$seeds"/*.attr
    /usr/bin/python3 - "$(maxlen_of "$target")" "$seeds"/*.flt <<'PY'
import struct, sys
limit = int(sys.argv[1])
for path in sys.argv[2:]:
    data = open(path, 'rb').read()
    out, at = b'', 0
    while at + 4 <= len(data):
        op, n = struct.unpack('>HH', data[at:at + 4])
        if n < 4 or len(out) + n > limit:
            break
        if op != 32:
            out += data[at:at + n]
        at += n
    open(path, 'wb').write(out)
PY
    ;;
  attr)
    # The attribute files OpenSceneGraph's writer puts beside images.
    rm -rf "$out/written-attr"
    mkdir -p "$out/written-attr"
    ASAN_OPTIONS=detect_leaks=0 OSG_NOTIFY_LEVEL=FATAL "$(flt_writer)" "$out/written-attr/a.flt" \
        16.1 attr >/dev/null
    cp "$out"/written-attr/*.attr "$seeds"/
    ;;
  cliptex)
    # A configuration of every keyword (docs/cliptexture-files.md).
    printf '%s\n' '# seed' 'virtual_size 64 32' 'clip_size 32' 'tile_size 8 4' \
           'invalid_border 16' 'effective_levels 5' 'level 0 cache t/l0.%d.%d 3 4' \
           'level 1 cache t/l1.%s.%03d 10 3' 'level 2 tile l2.rgb' 'level 3 tile l3.rgb' \
           'level 4 tile l4.rgb' 'level 5 tile l5.rgb' 'level 6 tile l6.rgb' \
           > "$seeds/seed.ct"
    ;;
  pseudoname)
    local i=0 n
    for n in model.flt.90,0,0.rot model.flt.-1.5,2,3.trans base.flt.12.5,0,0.rot \
             tile7.0,0,0.trans model.flt.2.5.scale m.flt.10000000.25,0,0.doubletrans \
             model.flt.1,2,3,4.rot x.flt.inf,0,0.rot scene.flt.lodfix 0.01,0,0.proc \
             m.flt.+1.5e-3,-2E+2,.5.doublerot model.flt.2,3,4.scale cell.dt0.2.scale \
             cell.dt0.90,0,0.rot cell.dt0.2.5.scale f.dxf.-.5,0,0.trans f.dxf.+.5.scale; do
      printf '%s' "$n" > "$seeds/seed$i"
      i=$((i + 1))
    done
    ;;
  split)
    # Seeds (tests/loaders/dbutil/split_fuzz.cpp has the format): a keyhole, a
    # triangle with a bent tail of no width and spikes through a corner
    # (corners of a grid 32 wide, in three planes), nested keyholes of
    # three seeds, and a walk.
    local s
    printf '\x03\x00\x00\x04\x00\x04\x04\x00\x04\x00\x00\x01\x01\x01\x03\x03\x03\x03\x01\x01\x01' \
      > "$seeds/keyhole"
    printf '\x07\x03\x02\x02\x00\x00\x00\x01\x00\x02\x00\x03\x02\x07\x02\x03\x06' > "$seeds/tail"
    printf '\x0b\x00\x04\x00\x02\x00\x00\x00\x04\x04\x00\x04\x00\x03\x01\x01\x04' > "$seeds/spikes"
    for s in 1 2 3; do printf "\\x02\\x0$s\\x00\\x00\\x00" > "$seeds/nested$s"; done
    printf '\x01\x05\x05\x07\x03\x03\x01\x01\x05\x07\x07\x03' > "$seeds/walk"
    ;;
  play)
    /usr/bin/python3 tests/zt/pipe/playback_files.py write "$seeds"
    ;;
  dem|dted)
    rm -rf "$out/written-elevation"
    mkdir -p "$out/written-elevation"
    /usr/bin/python3 tests/loaders/terrain/elevation_oracle.py gdal "$out/written-elevation"
    /usr/bin/python3 tests/loaders/terrain/elevation_oracle.py cases "$out/written-elevation" \
        >/dev/null
    cp "$out"/written-elevation/*."$target" "$seeds"/
    ;;
  dxf)
    # Small drawings of ezdxf's: the layer table, the blocks and the
    # entities, without the header and the other tables, which fill the
    # first 4.4 KB and more of a whole drawing.
    /usr/bin/python3 tests/loaders/plugins/dxf_oracle.py seeds "$seeds"
    ;;
  *)
    # The files the plug-ins' tests write but the one past the limit.
    write_plugin_files
    cp "$plugin_files"/*."$target" "$seeds"/
    rm -f "$seeds/big.post"
    ;;
  esac
}

# Checks that a target has seeds and that each lies whole within its
# input limit, and says how many it has.
check_seeds() {
  local target=$1 seeds limit f size n=0
  local past=()
  seeds=$(seeds_of "$target")
  limit=$(maxlen_of "$target")
  for f in "$seeds"/*; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    size=$(stat -c %s "$f")
    [ "$size" -le "$limit" ] || past+=("${f##*/} ($size bytes)")
  done
  if [ "$n" -eq 0 ]; then
    echo "fuzz.sh: $target: no seeds in ${seeds#"$root"/}" >&2
    return 1
  fi
  if [ ${#past[@]} -gt 0 ]; then
    echo "fuzz.sh: $target: seeds in ${seeds#"$root"/} longer than the input limit of $limit" \
         "bytes, which cuts them (${#past[@]} of $n): ${past[*]}" >&2
    return 1
  fi
  if [ "$n" -eq 1 ]; then
    echo "fuzz.sh: $target: 1 seed in ${seeds#"$root"/}, whole within the input limit of" \
         "$limit bytes"
  else
    echo "fuzz.sh: $target: $n seeds in ${seeds#"$root"/}, each whole within the input limit" \
         "of $limit bytes"
  fi
}

# Ends the script, naming the targets, unless $1 is one.
require_target() {
  case " ${targets[*]} " in
    *" $1 "*) ;;
    *) echo "fuzz.sh: unknown target '$1' (${targets[*]})" >&2; exit 2 ;;
  esac
}

if [ "${1:-}" = --seeds ]; then
  shift
  status=0
  for t in "${@:-${targets[@]}}"; do
    require_target "$t"
    write_seeds "$t"
    check_seeds "$t" || status=1
  done
  exit $status
fi

options_only=
if [ "${1:-}" = --options ]; then
  options_only=1
  shift
fi

target=rgbimage
case "${1:-}" in
  ''|[0-9]*) ;;
  *) require_target "$1"; target=$1; shift ;;
esac
seconds=${1:-120}
shift || true
seeds=$(seeds_of "$target")
maxlen=$(maxlen_of "$target")

# One input's time limit, unless the options given set their own.
timeout=(-timeout=60)
for o in "$@"; do
  case "$o" in -timeout=*) timeout=() ;; esac
done
# evt and post write report lines on the standard streams for every input.
quiet=()
case "$target" in evt|post) quiet=(-close_fd_mask=3) ;; esac
# Findings are named after the target.
options=(-max_total_time="$seconds" -max_len="$maxlen" -rss_limit_mb=2048 "${timeout[@]}"
         -artifact_prefix="$out/$target-" -print_final_stats=1 "${quiet[@]}" "$@")
if [ -n "$options_only" ]; then
  printf '%s\n' "${options[@]}"
  exit 0
fi

bash scripts/setup.sh clang libclang-rt-dev

write_seeds "$target"
check_seeds "$target"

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
            "$lib/libzt/libqv.so" -lGL -Wl,-rpath,"$lib/libzt" \
            -o "$out/${target}_fuzz"
  elif [ "$target" = cliptex ]; then
    # The reader is in the database-utility library, which needs libzt's
    # and the utility library's symbols.
    cmake --build "$lib" -j "${ZT_JOBS:-2}" --target qv zt ztu ztdu
    clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -DZT_FUZZ_MAIN \
            tests/loaders/dbutil/cliptex_fuzz.cpp "$lib/libzt/libztdu.so" "$lib/libzt/libztu.so" \
            "$lib/libzt/libzt.so" "$lib/libzt/libqv.so" \
            -Wl,-rpath,"$lib/libzt" -o "$out/${target}_fuzz"
  elif [ "$target" = play ]; then
    cmake --build "$lib" -j "${ZT_JOBS:-2}" --target qv zt
    clang++ "${flags[@]}" -Ilibzt -fsanitize=fuzzer,address,undefined -DZT_FUZZ_MAIN \
            tests/zt/pipe/mpctplay_fuzz.cpp "$lib/libzt/libzt.so" "$lib/libzt/libqv.so" \
            -Wl,-rpath,"$lib/libzt" -o "$out/${target}_fuzz"
  elif [[ " dxf poly lsa bpoly kvo bin evt post dem dted " = *" $target "* ]]; then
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
            -Wl,-rpath,"$lib/libzt" -o "$out/${target}_fuzz"
  elif [ "$target" = asd ]; then
    cmake --build "$lib" -j "${ZT_JOBS:-2}" --target qv zt
    clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -DZT_FUZZ_MAIN \
            tests/zt/terrain/asd_fuzz.cpp "$lib/libzt/libzt.so" "$lib/libzt/libqv.so" \
            -Wl,-rpath,"$lib/libzt" -o "$out/${target}_fuzz"
  else
    cmake --build "$lib" -j "${ZT_JOBS:-2}" --target qv
    clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -DZT_FUZZ_MAIN \
            "tests/qv/texture/${target}_fuzz.cpp" "$lib/libzt/libqv.so" \
            -Wl,-rpath,"$lib/libzt" -o "$out/${target}_fuzz"
  fi
fi

export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1"
# The plug-ins need the toolkit configured, and so a display.
xvfb=()
case "$target" in dxf|poly|lsa|bpoly|kvo|bin|evt|post|dem|dted) xvfb=(bash scripts/xvfb.sh) ;; esac
# The first folder collects what the run finds; the seeds are read only.
# libFuzzer's log is kept beside the findings, to tell how many of the
# seeds it kept (those that reach code no input before them reached).
units=$(find "$out/corpus-$target" -type f | wc -l)
log=$out/$target.log
set +e
"${xvfb[@]}" "$out/${target}_fuzz" "${options[@]}" "$out/corpus-$target" "$seeds" 2>&1 |
    tee "$log"
status=${PIPESTATUS[0]}
set -e
kept=$(sed -n 's/.*INITED.* corp: \([0-9]*\)\/.*/\1/p' "$log" | head -n 1)
seedcount=$(find "$seeds" -maxdepth 1 -type f | wc -l)
# A finding in the first pass, over the seeds and the inputs of earlier
# runs, ends the run before libFuzzer says what it kept.
finding=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | head -n 1)
if [ -z "$kept" ] && [ -n "$finding" ]; then
  echo "fuzz.sh: $target: libFuzzer stopped on one of its seeds or of the inputs of earlier" \
       "runs, written to $finding"
elif [ -z "$kept" ]; then
  echo "fuzz.sh: $target: libFuzzer did not start on its seeds"
elif [ "$units" -eq 0 ]; then
  echo "fuzz.sh: $target: libFuzzer kept $kept of the $seedcount seeds"
else
  echo "fuzz.sh: $target: libFuzzer kept $kept of the $seedcount seeds and the $units inputs" \
       "of earlier runs"
fi
exit "$status"
