// A picture box: fills itself with its background colour and draws one
// picture over it, decoded from bytes that may come from anywhere.
// set_picture and set_visible are safe from any thread; rendering and
// animation ticks run on the window's thread.
#pragma once

#include <functional>
#include <memory>

#include "core/text.h"
#include "shell/picbox/pixels.h"

namespace vt {

// What a picture box needs from the window it lives in. Both calls are safe
// from any thread.
class PicBoxHost {
public:
    virtual ~PicBoxHost() = default;
    // Asks the window's thread to repaint soon; never paints from the caller.
    virtual void request_repaint() = 0;
    // Runs `tick` once on the window's thread after `delay_ms`.
    virtual void run_later_on_window_thread(int delay_ms, std::function<void()> tick) = 0;
};

class PicBox {
public:
    PicBox(int width, int height, DisplayMode mode, Rgb background, bool animate);
    // A `sized` box: its pictures are shrunk to sized_width x sized_height.
    PicBox(int width, int height, int sized_width, int sized_height, Rgb background, bool animate);
    ~PicBox();
    PicBox(const PicBox&) = delete;
    PicBox& operator=(const PicBox&) = delete;

    // The window attaches itself before any picture arrives; a box without a
    // host still decodes and renders (tests use it that way).
    void attach_host(PicBoxHost* host) noexcept;

    // Any thread. Discards the current picture at once, decodes on the
    // calling thread, then installs the result; the picture written last
    // stays. Never fails visibly.
    void set_picture(const Bytes& picture);
    void set_visible(bool visible);
    bool visible() const noexcept;

    // Window thread: the display's scale changed. The picture set last is
    // drawn again for the new size (on the calling thread); a `sized` box
    // keeps the size it shrinks its pictures to.
    void resize(int width, int height);
    int width() const;
    int height() const;

    // Window thread (or any thread in tests): the box's client area as it
    // should look now, background, picture and current frame.
    RgbaImage render() const;

    // Shared with the animation ticks, which outlive no box they refer to.
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vt
