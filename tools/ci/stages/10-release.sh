# Release build with assertions, warnings as errors; every test that needs
# no display.
# nginx's binary and systemd-analyze for the picture service's deploy/ examples.
vt_need_packages nginx-light systemd
vt_build_tree release
vt_ctest "$VT_ROOT/build/release" -LE window
