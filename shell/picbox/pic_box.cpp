#include "shell/picbox/pic_box.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>

#include "shell/picbox/area_resample.h"
#include "shell/picbox/picture_decoder.h"
#include "shell/picbox/picture_geometry.h"
#include "shell/picbox/picture_limits.h"

namespace vt {

namespace {

// A picture ready to paint: every frame blended and sized for the box.
struct PreparedPicture {
    TargetRect target;
    std::vector<RgbaImage> frames;
    std::vector<int> delays_ms;
};

// a·c + (1 − a)·b per channel with a = alpha / 255, worked out in double
// precision just as written and truncated, so 80 % red over 240 grey gives
// 47 for green (1 − 0.8 is a hair below 0.2 in double). The decoders of
// formats drawn opaque give alpha 255, which this leaves as it is.
void flatten(RgbaImage& image, Rgb background) {
    const std::uint8_t plain[3] = {background.r, background.g, background.b};
    const double b[3] = {static_cast<double>(background.r), static_cast<double>(background.g),
                         static_cast<double>(background.b)};
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        std::uint8_t* p = image.pixels.data() + i;
        if (p[3] == 0) {
            std::copy(plain, plain + 3, p);  // the same as the formula, much sooner
        } else if (p[3] < 255) {
            const double a = p[3] / 255.0;
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = static_cast<std::uint8_t>(std::clamp(a * p[ch] + (1.0 - a) * b[ch], 0.0, 255.0));
        }
        p[3] = 255;
    }
}

std::shared_ptr<const PreparedPicture> prepare(const Bytes& bytes, int box_width, int box_height, DisplayMode mode,
                                               Rgb background, bool animate) {
    auto opened = open_picture(bytes.span());
    if (!opened) return nullptr;
    PictureDecoder& decoder = *opened.value();
    const PictureSize natural = decoder.size();
    if (natural.width <= 0 || natural.height <= 0) return nullptr;
    auto picture = std::make_shared<PreparedPicture>();
    picture->target = place_picture(mode, box_width, box_height, natural.width, natural.height);
    if (picture->target.width <= 0 || picture->target.height <= 0) return nullptr;
    const int frames = animate ? decoder.frame_count() : std::min(decoder.frame_count(), 1);
    const PictureSize drawn{picture->target.width, picture->target.height};
    if (frames > 1 && !animation_memory_allowed(frames, drawn.width, drawn.height, natural.width, natural.height,
                                                decoder.working_bytes()))
        return nullptr;
    for (int i = 0; i < frames; ++i) {
        auto frame = decoder.frame(i, drawn);
        if (!frame) return nullptr;
        RgbaImage& image = frame.value().image;
        flatten(image, background);
        if (image.width == drawn.width && image.height == drawn.height) {
            picture->frames.push_back(std::move(image));
        } else {
            picture->frames.push_back(area_resample(image, drawn.width, drawn.height));
        }
        picture->delays_ms.push_back(frame.value().delay_ms);
    }
    if (picture->frames.empty()) return nullptr;
    return picture;
}

}  // namespace

// The box's size and the size a `sized` box shrinks its pictures to.
struct BoxSize {
    int width = 0;
    int height = 0;
    int sized_width = 0;
    int sized_height = 0;
    friend bool operator==(const BoxSize&, const BoxSize&) = default;
};

struct PicBox::State {
    DisplayMode mode = DisplayMode::fit;
    Rgb background;
    bool animate = true;
    std::atomic<PicBoxHost*> host{nullptr};
    std::atomic<bool> visible{false};

    std::mutex lock;  // guards the six below
    BoxSize size;     // changes only with the display's scale
    // The bytes set last, kept so that a resized box draws them anew.
    std::shared_ptr<const Bytes> source;
    std::shared_ptr<const PreparedPicture> picture;
    std::size_t frame = 0;
    std::uint64_t installs = 0;       // ticks of an older install stop
    std::uint64_t timed_install = 0;  // the install a timer is animating

    // Under `lock`: the delay before the current animation's next frame, if
    // it has no timer yet and one can be started.
    std::optional<int> claim_timer() {
        if (!picture || picture->frames.size() < 2 || timed_install == installs) return std::nullopt;
        if (!host.load(std::memory_order_acquire)) return std::nullopt;
        timed_install = installs;
        return picture->delays_ms[frame];
    }

    void repaint() {
        if (PicBoxHost* h = host.load(std::memory_order_acquire)) h->request_repaint();
    }
};

namespace {

void schedule_next_frame(const std::shared_ptr<PicBox::State>& state, std::uint64_t install, int delay_ms);

std::shared_ptr<const PreparedPicture> prepare_for(const Bytes& bytes, const PicBox::State& state,
                                                   const BoxSize& size) {
    const bool sized = state.mode == DisplayMode::sized;
    try {
        return prepare(bytes, sized ? size.sized_width : size.width, sized ? size.sized_height : size.height,
                       state.mode, state.background, state.animate);
    } catch (const std::bad_alloc&) {
        // Within the limits but more than the machine has now: no picture.
        return nullptr;
    }
}

// Decodes `source` for the box's size and installs it. A box resized during
// the decode decodes again at its new size. With `only_if_current`, a picture
// set meanwhile wins and this one is dropped.
void install_picture(const std::shared_ptr<PicBox::State>& state, const std::shared_ptr<const Bytes>& source,
                     bool only_if_current) {
    for (;;) {
        BoxSize size;
        {
            const std::lock_guard guard(state->lock);
            size = state->size;
        }
        std::shared_ptr<const PreparedPicture> prepared = prepare_for(*source, *state, size);
        std::uint64_t installed = 0;
        std::optional<int> delay;
        {
            const std::lock_guard guard(state->lock);
            if (only_if_current && state->source != source) return;
            if (state->size != size) continue;
            state->picture = std::move(prepared);
            state->frame = 0;
            installed = ++state->installs;
            delay = state->claim_timer();
        }
        if (delay) schedule_next_frame(state, installed, *delay);
        state->repaint();
        return;
    }
}

}  // namespace

PicBox::PicBox(int width, int height, DisplayMode mode, Rgb background, bool animate)
    : state_(std::make_shared<State>()) {
    state_->size = {width, height, width, height};
    state_->mode = mode;
    state_->background = background;
    state_->animate = animate;
}

PicBox::PicBox(int width, int height, int sized_width, int sized_height, Rgb background, bool animate)
    : PicBox(width, height, DisplayMode::sized, background, animate) {
    state_->size.sized_width = sized_width;
    state_->size.sized_height = sized_height;
}

PicBox::~PicBox() = default;

void PicBox::attach_host(PicBoxHost* host) noexcept {
    state_->host.store(host, std::memory_order_release);
    // An animation installed before the host came has no timer yet.
    std::uint64_t install = 0;
    std::optional<int> delay;
    {
        const std::lock_guard guard(state_->lock);
        delay = state_->claim_timer();
        install = state_->installs;
    }
    if (delay) schedule_next_frame(state_, install, *delay);
}

void PicBox::set_picture(const Bytes& picture) {
    auto source = std::make_shared<const Bytes>(picture);
    {
        // The current picture goes first: a decode that fails never shows it.
        const std::lock_guard guard(state_->lock);
        state_->picture.reset();
        state_->source = source;
        state_->frame = 0;
        ++state_->installs;
    }
    state_->repaint();
    install_picture(state_, source, false);
}

void PicBox::resize(int width, int height) {
    std::shared_ptr<const Bytes> source;
    {
        const std::lock_guard guard(state_->lock);
        if (state_->size.width == width && state_->size.height == height) return;
        state_->size.width = width;
        state_->size.height = height;
        if (state_->mode != DisplayMode::sized) {
            state_->size.sized_width = width;
            state_->size.sized_height = height;
        }
        source = state_->source;
    }
    if (source) {
        install_picture(state_, source, true);
    } else {
        state_->repaint();
    }
}

void PicBox::set_visible(bool visible) {
    state_->visible.store(visible, std::memory_order_release);
    state_->repaint();
}

bool PicBox::visible() const noexcept { return state_->visible.load(std::memory_order_acquire); }
int PicBox::width() const {
    const std::lock_guard guard(state_->lock);
    return state_->size.width;
}

int PicBox::height() const {
    const std::lock_guard guard(state_->lock);
    return state_->size.height;
}

RgbaImage PicBox::render() const {
    std::shared_ptr<const PreparedPicture> picture;
    std::size_t frame = 0;
    BoxSize size;
    {
        const std::lock_guard guard(state_->lock);
        picture = state_->picture;
        frame = state_->frame;
        size = state_->size;
    }
    RgbaImage out = filled_image(size.width, size.height, state_->background);
    if (!picture) return out;
    // Clipped to the box: a top_left picture may be larger than it.
    const TargetRect& t = picture->target;
    copy_clipped(out, picture->frames[frame], t.x, t.y, {0, 0, out.width, out.height});
    return out;
}

namespace {

void schedule_next_frame(const std::shared_ptr<PicBox::State>& state, std::uint64_t install, int delay_ms) {
    PicBoxHost* host = state->host.load(std::memory_order_acquire);
    if (!host) return;
    std::weak_ptr<PicBox::State> weak = state;
    host->run_later_on_window_thread(delay_ms, [weak, install] {
        const auto alive = weak.lock();
        if (!alive) return;
        int next_delay = 0;
        {
            const std::lock_guard guard(alive->lock);
            // Replaced since: this animation has stopped.
            if (alive->installs != install || !alive->picture) return;
            alive->frame = (alive->frame + 1) % alive->picture->frames.size();
            next_delay = alive->picture->delays_ms[alive->frame];
        }
        alive->repaint();
        schedule_next_frame(alive, install, next_delay);
    });
}

}  // namespace

}  // namespace vt
