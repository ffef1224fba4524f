#!/usr/bin/env bash
# The 32-bit build's stack alignment: 32-bit Windows keeps the stack 4-byte
# aligned and SDL's thread entry points do not align it further, so no i686
# object of ours or of the cross-built libraries may use an aligned SSE
# operand on a stack it has not aligned itself. First the check is shown an
# assembled fixture and must list exactly its two offenders; then it reads
# every object of build/windows-i686 and every library of its prefixes.
#
#   bash tools/windows/check_stack_alignment.sh
source "$(dirname "$0")/common.sh"
objdump=$(vt_windows_triplet i686)-objdump
check=("$VT_ROOT/tools/windows/check_stack_alignment.py" "$objdump")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$(vt_windows_triplet i686)-as" "$VT_ROOT/tests/windows/unaligned_sse.s" -o "$scratch/unaligned_sse.o"
listed=$(cd "$scratch" && /usr/bin/python3 "${check[@]}" unaligned_sse.o 2>/dev/null || true)
expected=$'unaligned_sse.o: _spill: movaps %xmm0,0x10(%esp)\nunaligned_sse.o: _operand: paddd 0x4(%esp),%xmm0'
if [ "$listed" != "$expected" ]; then
  printf 'the stack-alignment check listed\n%s\ninstead of\n%s\n' "$listed" "$expected" >&2
  exit 1
fi

tree="$VT_ROOT/build/windows-i686"
mapfile -t objects < <(find "$tree" -name '*.obj' -path '*/CMakeFiles/*' | sort)
mapfile -t libraries < <(while read -r prefix; do find "$prefix" -name '*.a'; done <"$VT_ROOT/build/windows-i686.prefixes" | sort)
[ ${#objects[@]} -gt 0 ] || { echo "no i686 object in $tree" >&2; exit 1; }
[ ${#libraries[@]} -gt 0 ] || { echo "no cross-built i686 library" >&2; exit 1; }
/usr/bin/python3 "${check[@]}" "${objects[@]}" "${libraries[@]}"
