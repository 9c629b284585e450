#!/usr/bin/env bash
# The run paths of the build's libraries and programs: no empty entry, which
# the dynamic loader would read as the current folder. Arguments: the files.
set -euo pipefail
status=0
for f in "$@"; do
  path=$(readelf -d "$f" | sed -n 's/.*Library r[un]*path: \[\(.*\)\]/\1/p')
  case ":$path:" in
    *::*) echo "runpaths: $f has an empty run path entry: [$path]"; status=1 ;;
  esac
done
exit $status
