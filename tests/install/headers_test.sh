#!/usr/bin/env bash
# Every installed header compiles alone, as the first and only include of
# a program: as C++, and as C too where its leading comment says it
# compiles as C. The headers are the ones `cmake --install` puts under
# include/zentro, so a new header is covered as soon as it is installed.
#
#   headers_test.sh BUILD C_COMPILER CXX_COMPILER
set -euo pipefail
build=$1 cc=$2 cxx=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/zt_headers.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
inc=$work/prefix/include/zentro
cd "$inc"
headers=(*.h)
if [ "${#headers[@]}" -lt 100 ]; then
  echo "headers test: only ${#headers[@]} headers installed" >&2
  exit 1
fi

# A prototype naming a struct that nothing declared before it gets a type
# of its own, which no caller's pointer matches: the compiler's warning
# about it is an error here, as is an incompatible pointer.
export HT_CC=$cc HT_CXX=$cxx HT_INC=$inc HT_LOG=$work/log
mkdir "$HT_LOG"
compile() {
  local lang=$1 h=$2 status=0
  # A declaration after the include: a header of macros alone is no
  # empty program.
  if [ "$lang" = c ]; then
    printf '#include <%s>\ntypedef int zt_header_alone;\n' "$h" |
      "$HT_CC" -x c -std=c99 -pedantic -Wall -Wextra -Werror -Werror=incompatible-pointer-types \
        -fsyntax-only -I"$HT_INC" - >"$HT_LOG/$lang-$h" 2>&1 || status=$?
  else
    printf '#include <%s>\ntypedef int zt_header_alone;\n' "$h" |
      "$HT_CXX" -x c++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$HT_INC" - \
        >"$HT_LOG/$lang-$h" 2>&1 || status=$?
  fi
  [ $status -eq 0 ] && rm "$HT_LOG/$lang-$h"
  return 0
}
export -f compile

# Each header in C++; in C too where it says so.
jobs=$work/jobs
c=0
for h in "${headers[@]}"; do
  echo "c++ $h" >>"$jobs"
  if sed -n '1,/\*\//p' "$h" | tr -s ' \n*' ' ' | grep -qiE 'compiles? as C([^+]|$)'; then
    echo "c $h" >>"$jobs"
    c=$((c + 1))
  fi
done
xargs -P 4 -n 2 bash -c 'compile "$0" "$1"' <"$jobs"

failed=0
for log in "$HT_LOG"/*; do
  [ -e "$log" ] || continue
  name=${log##*/}
  echo "headers test: ${name%%-*} ${name#*-} does not compile alone:" >&2
  head -20 "$log" >&2
  failed=$((failed + 1))
done
[ $failed -eq 0 ] || exit 1
echo "headers test: ${#headers[@]} headers compile alone as C++, $c of them as C"
