#!/usr/bin/env bash
# Installs what is missing, builds the toolkit with the example viewer
# and every loader plug-in it may open, writes the example
# OpenFlight database and runs the example viewer on it (under a private
# Xvfb display when no display is set) for ten seconds. The viewer's saved
# frame is written to $build/viewer.rgb, or to the file --output names
# (--output FILE or --output=FILE), and converted to PNG beside it (the
# same name ending in .png). The arguments are passed to the viewer as
# they are, from the folder the script was started in, so it reads them
# as it would given them itself (and refuses what it refuses, with its
# own message and status); a database to show is named by
# ZT_EXAMPLE_DATABASE or as an argument of its own. The output file's
# folder is made when it is missing. The script ends as the viewer does.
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

# The build folder, a relative one in the repository.
build=${ZT_EXAMPLE_BUILD_DIR:-build/release}
case "$build" in
  /*) ;;
  *) build=$root/$build ;;
esac
picture="$build/viewer.rgb"
# What the viewer will read in the arguments, read as it reads them: the
# picture the last --output names, and whether a database is named. An
# option's value is the next argument, whatever it is.
database=
given=("$@")
for ((i = 0; i < ${#given[@]}; i++)); do
  case "${given[i]}" in
    --output)
      if ((i + 1 < ${#given[@]})); then
        picture=$(from_start "${given[i + 1]}")
        i=$((i + 1))
      fi ;;
    --output=*)
      picture=$(from_start "${given[i]#--output=}") ;;
    --frames|--shot|--hold)
      i=$((i + 1)) ;;
    -*) ;;
    *)
      database=given ;;
  esac
done
# The PNG beside the picture: its name with the last extension, if any,
# made .png.
name=$(basename -- "$picture")
case "$name" in
  ?*.*) png="${picture%.*}.png" ;;
  *) png="$picture.png" ;;
esac

bash scripts/setup.sh

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=OFF -DZT_BUILD_EXAMPLES=ON
cmake --build "$build" -j "${ZT_JOBS:-$(nproc)}" --target viewer make_town

# The viewer's own picture file and database go before the user's
# arguments: a later --output wins, and a database named there is the
# only one.
first=(--output "$picture")
if [ -z "$database" ]; then
  if [ -n "${ZT_EXAMPLE_DATABASE:-}" ]; then
    first+=("$(from_start "$ZT_EXAMPLE_DATABASE")")
  else
    mkdir -p "$build/town"
    "$build/examples/make_town" "$build/town"
    first+=("$build/town/town.flt")
  fi
fi

# A folder that cannot be made (a path below a regular file) is left to
# the viewer, which names the file it could not write.
mkdir -p -- "$(dirname -- "$picture")" 2>/dev/null || true
viewer=("$build/examples/zentro-viewer" "${first[@]}" "$@")
xvfb=$root/scripts/xvfb.sh
cd "$start"
if [ -n "${DISPLAY:-}" ]; then
  ZT_USE_DISPLAY=1 bash "$xvfb" "${viewer[@]}"
else
  bash "$xvfb" "${viewer[@]}"
fi
convert "sgi:$picture" "png:$png"
echo "run-example: the picture is $picture (and $png)"
