#!/usr/bin/env bash
# Installs what is missing, builds the toolkit with the example viewer
# and every loader plug-in it may open, writes the example
# OpenFlight database and runs the example viewer on it (under a private
# Xvfb display when no display is set) for ten seconds. The viewer's saved
# frame is written to $build/viewer.rgb, or to the file --output names
# (--output FILE or --output=FILE), and converted to PNG beside it (the
# same name ending in .png). Arguments are passed to the viewer; a
# database to show is named by ZT_EXAMPLE_DATABASE or as an argument of
# its own. Relative paths, of the database and of the output file, are
# taken from the folder the script was started in; the output file's
# folder is made when it is missing.
set -euo pipefail
start=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# A path given by the user, as it reads from the folder they started in.
from_start() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$start/$1" ;;
  esac
}

build=${ZT_EXAMPLE_BUILD_DIR:-build/release}
picture="$build/viewer.rgb"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --output)
      if [ $# -lt 2 ]; then
        echo "run-example: --output needs a file name" >&2
        exit 2
      fi
      picture=$(from_start "$2")
      shift 2 ;;
    --output=*)
      picture=$(from_start "${1#--output=}")
      shift ;;
    --frames|--shot|--hold)
      args+=("$1" "${2:-}")
      shift $(( $# < 2 ? 1 : 2 )) ;;
    -*)
      args+=("$1")
      shift ;;
    *)
      database=$(from_start "$1")
      shift ;;
  esac
done
# The PNG beside the picture: its name with the last extension, if any,
# made .png.
name=$(basename -- "$picture")
case "$name" in
  ?*.*) png="${picture%.*}.png" ;;
  *) png="$picture.png" ;;
esac

if [ -n "${ZT_EXAMPLE_DATABASE:-}" ] && [ -z "${database:-}" ]; then
  database=$(from_start "$ZT_EXAMPLE_DATABASE")
fi

bash scripts/setup.sh

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=OFF -DZT_BUILD_EXAMPLES=ON
cmake --build "$build" -j "${ZT_JOBS:-$(nproc)}" --target viewer make_town
mkdir -p "$build/town"
"$build/examples/make_town" "$build/town"
database=${database:-$build/town/town.flt}

# A folder that cannot be made (a path below a regular file) is left to
# the viewer, which names the file it could not write.
mkdir -p -- "$(dirname -- "$picture")" 2>/dev/null || true
viewer=("$build/examples/zentro-viewer" --output "$picture" ${args[@]+"${args[@]}"} "$database")
if [ -n "${DISPLAY:-}" ]; then
  ZT_USE_DISPLAY=1 bash scripts/xvfb.sh "${viewer[@]}"
else
  bash scripts/xvfb.sh "${viewer[@]}"
fi
convert "sgi:$picture" "png:$png"
echo "run-example: the picture is $picture (and $png)"
