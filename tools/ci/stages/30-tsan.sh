# ThreadSanitizer build of the tests labelled "concurrency".
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
vt_build_tree tsan
vt_ctest "$VT_ROOT/build/tsan" -L concurrency
