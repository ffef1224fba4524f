#!/usr/bin/env bash
# The committed files that scripts make must be exactly what the scripts make
# today: the picture list, the skin and icon, the test and sample pictures and
# the fuzz seeds. Each script's --check compares and writes nothing.
#
#   bash tools/check_generated.sh
source "$(dirname "$0")/ci/common.sh"

# Debian's own python, with PIL; the drawings need the Noto CJK fonts.
python=/usr/bin/python3
status=0
for generator in tools/make_picture_list.py tools/make_skin.py tools/make_pictures.py fuzz/make_corpus.py; do
  if ! "$python" "$VT_ROOT/$generator" --check; then
    echo "check_generated: rerun $python $generator and commit what it writes" >&2
    status=1
  fi
done
[ $status -ne 0 ] || echo "check_generated: every generated file is as its script makes it"
exit $status
