# Static analysis as a gate: the tree's format and its generated files, the
# layering, the trees the stages configure, then clang-tidy and cppcheck over
# our sources; any finding fails the stage. Configures trees, builds none.
vt_need_packages clang-14 clang-tidy-14 clang-format-14 cppcheck python3-pil fonts-noto-cjk
# Each check counts as one test of the stage.
check() {
  if "$@"; then vt_note_counts 1 0; else vt_note_counts 0 1; return 1; fi
}
check bash "$VT_ROOT/tools/format.sh" --check
check bash "$VT_ROOT/tools/check_generated.sh"
check python3 "$VT_ROOT/tools/check_layers.py"
check bash "$VT_ROOT/tools/ci/check_trees.sh"
check bash "$VT_ROOT/tools/analyse.sh" -j "$VT_JOBS"
