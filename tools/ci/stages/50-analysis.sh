# Static analysis as a gate: the tree's format and its generated files, then
# clang-tidy and cppcheck over our sources; any finding fails the stage. Needs
# only a configured tree, no build.
vt_need_packages clang-14 clang-tidy-14 clang-format-14 cppcheck python3-pil fonts-noto-cjk
bash "$VT_ROOT/tools/format.sh" --check
bash "$VT_ROOT/tools/check_generated.sh"
python3 "$VT_ROOT/tools/check_layers.py"
bash "$VT_ROOT/tools/analyse.sh" -j "$VT_JOBS"
