# Shared by the set-up, run and test scripts. Source it; do not run it.
set -euo pipefail

VT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
VT_JOBS=${VT_JOBS:-$(nproc)}

# Packages every build needs. libcurl is the benchmarks' floor only: the
# transport speaks HTTP itself (Boost.Asio and Beast, libpsl for cookies,
# OpenSSL in its https module).
VT_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config python3 python3-pil
  libgtest-dev libbenchmark-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  libcurl4-openssl-dev libsdl2-dev libcpp-httplib-dev libboost-dev libpsl-dev libssl-dev scdoc man-db)

vt_log() { printf '\n==> %s\n' "$*"; }

# Our source folders, one a line, as tools/source_folders.txt lists them.
vt_source_folders() { grep -v -e '^#' -e '^$' "$VT_ROOT/tools/source_folders.txt"; }

# Installs the named Debian packages that are not installed yet.
vt_need_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  vt_log "installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root, or install them)" >&2
    return 1
  fi
  # Another installation running at the same time holds dpkg's lock: wait
  # for it rather than fail.
  local wait_for_lock=(-o DPkg::Lock::Timeout=600)
  if [ -z "${VT_APT_UPDATED:-}" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get "${wait_for_lock[@]}" update -qq
    export VT_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# The options of each tree the run command and the stages build, one a line.
# Each names every setting its commands rely on.
vt_tree_options() {
  case "$1" in
    # The program alone, for the run command.
    program) printf '%s\n' -DCMAKE_BUILD_TYPE=Release -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF ;;
    release) printf '%s\n' -DCMAKE_BUILD_TYPE=Release -DVT_WERROR=ON -DVT_BUILD_TESTS=ON -DVT_BUILD_BENCH=ON ;;
    asan) printf '%s\n' -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_SANITIZE=address,undefined -DVT_WERROR=ON \
      -DVT_BUILD_TESTS=ON -DVT_BUILD_BENCH=OFF ;;
    tsan) printf '%s\n' -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_SANITIZE=thread -DVT_WERROR=ON \
      -DVT_BUILD_TESTS=ON -DVT_BUILD_BENCH=OFF ;;
    # clang's: configured with CC=clang-14 CXX=clang++-14.
    fuzz) printf '%s\n' -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_SANITIZE=address,undefined -DVT_WERROR=ON \
      -DVT_BUILD_FUZZ=ON -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF ;;
    *) echo "no tree named $1" >&2; return 1 ;;
  esac
}

# vt_configure <dir> [cmake options...]: configures a tree with these options;
# the project's own settings (VT_*) that they leave out go back to their
# defaults, so whatever configured the folder before, it builds what the
# options say.
vt_configure() {
  local dir=$1; shift
  cmake -S "$VT_ROOT" -B "$dir" -G Ninja -U 'VT_*' "$@" >/dev/null
}

# vt_build <dir> [cmake options...]: configures and builds a tree.
vt_build() {
  local dir=$1; shift
  vt_configure "$dir" "$@"
  cmake --build "$dir" -j "$VT_JOBS"
}

# vt_build_tree <name>: builds build/<name> with the options vt_tree_options
# gives for it.
vt_build_tree() {
  local options
  mapfile -t options < <(vt_tree_options "$1")
  vt_build "$VT_ROOT/build/$1" "${options[@]}"
}

# vt_note_counts <passed> <failed>: adds them to the running stage's line in
# the closing total (when the test command runs the stage).
vt_note_counts() {
  [ -n "${VT_TOTALS:-}" ] || return 0
  echo "${VT_STAGE:-unnamed} $1 $2" >> "$VT_TOTALS"
}

# vt_ctest <dir> [ctest options...]: runs tests and notes their counts. A
# selection that finds no test fails: a stage must never pass by running
# nothing.
vt_ctest() {
  local dir=$1; shift
  local log status=0
  log=$(mktemp)
  (cd "$dir" && ctest --output-on-failure --no-tests=error --timeout 600 -j "$VT_JOBS" "$@") 2>&1 | tee "$log" \
    || status=$?
  if grep -q 'No tests were found' "$log"; then
    echo "stage ${VT_STAGE:-?}: no test found in $dir for: ctest $*" >&2
  fi
  local line total failed
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    failed=$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    vt_note_counts "$((total - failed))" "$failed"
  fi
  rm -f "$log"
  return $status
}
