#!/usr/bin/env bash
# Checks a Windows program's headers and imports with objdump:
#
#   bash tools/windows/check_exe.sh <program.exe> <x86_64|i686>
#
# the PE kind of the architecture (PE32+ or PE32), address-space layout
# randomisation and no-execute data (DYNAMIC_BASE, NX_COMPAT), addresses
# past 2 GB for a 32-bit program (large address aware), and imports
# from the system's own libraries only. wininet.dll in particular is never
# imported: the program binds it by name at run time. Then its resources
# (check_resources.py): icon, version (the changelog's) and manifest.
source "$(dirname "$0")/common.sh"
exe=$1 arch=$2
headers=$("$(vt_windows_triplet "$arch")-objdump" -p "$exe")

# Libraries every Windows installation has.
SYSTEM_DLLS="kernel32 user32 gdi32 advapi32 shell32 ole32 oleaut32 imm32 winmm version setupapi msvcrt ws2_32 mswsock"

failures=()
case $arch in
  x86_64) kind=PE32+ ;;
  i686) kind=PE32 ;;
esac
grep -qE "^Magic[[:space:]]+[0-9a-f]+[[:space:]]+\(${kind//+/\\+}\)" <<<"$headers" || failures+=("not $kind")
for flag in DYNAMIC_BASE NX_COMPAT; do
  grep -qE "^[[:space:]]+$flag\$" <<<"$headers" || failures+=("no $flag")
done
# A 64-bit program has them anyway; the linker marks it all the same.
grep -qE "^[[:space:]]+large address aware\$" <<<"$headers" || failures+=("not large address aware")
imports=$(sed -nE 's/^[[:space:]]*DLL Name: (.*)\.dll$/\1/Ip' <<<"$headers" | tr '[:upper:]' '[:lower:]')
[ -n "$imports" ] || failures+=("no imports read")
for dll in $imports; do
  grep -qw "$dll" <<<"$SYSTEM_DLLS" || failures+=("imports $dll.dll")
done

if [ ${#failures[@]} -gt 0 ]; then
  printf '%s: %s\n' "$exe" "${failures[@]}" >&2
  exit 1
fi
version=$(dpkg-parsechangelog -l "$VT_ROOT/debian/changelog" -S Version)
/usr/bin/python3 "$VT_ROOT/tools/windows/check_resources.py" "$exe" "${version%-*}"
echo "$exe: $kind, DYNAMIC_BASE, NX_COMPAT, large address aware, imports $(echo $imports | tr ' ' ',')"
