# The program in a real window system: each test starts its own Xvfb display
# with openbox, drives the window with xdotool and reads it with xprop,
# xwininfo and screen grabs; the Wayland cases nest weston in Xvfb. One test
# at a time: they measure timing. SDL_ttf and a sans-serif face draw the
# error box at the scale.
vt_need_packages xvfb openbox xdotool x11-utils python3-pil weston libsdl2-ttf-2.0-0 fonts-dejavu-core
vt_build_tree release
vt_ctest "$VT_ROOT/build/release" -L window -j1
