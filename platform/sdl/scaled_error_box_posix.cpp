/*
 * Draws an error box at the desktop's scale under X11 and shows it in a window of its own until
 * the user closes it. SDL_ttf and fontconfig are bound at run time: fontconfig names the
 * sans-serif font file, SDL_ttf renders the message and the OK label, and the icon, band and
 * button are painted by hand into an RGBA picture. draw_error_box makes only that picture and its
 * button rectangle, so it needs no display. show_scaled_error_box opens its own X connection,
 * turns the picture into an XImage of the default true-colour visual and runs an event loop. Every
 * failure before the window is made returns false with nothing shown.
 */
#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

#include "platform/sdl/desktop_scale.h"
#include "platform/sdl/scaled_error_box.h"
#include "shell/window/display_scale.h"

namespace vt {

namespace {

// The box's measures in logical pixels, after the platform's message box:
// the message in a 9-point face beside the error icon, an OK button in a
// band of its own.
constexpr int PADDING = 16;
constexpr int ICON_SIZE = 32;
constexpr int ICON_GAP = 12;
constexpr int TEXT_PIXELS = 12;  // 9 points at 96 dpi
// The width, in logical pixels, at which the wrapped renderer breaks the message into lines.
constexpr int TEXT_WRAP = 380;
// Keeps a short message from giving a box narrower than this.
constexpr int MIN_WIDTH = 240;
constexpr int BAND_HEIGHT = 48;
constexpr int BUTTON_WIDTH = 88;
constexpr int BUTTON_HEIGHT = 26;
constexpr int BORDER = 1;

using Colour = Rgb;
constexpr Colour BACKGROUND{255, 255, 255};
constexpr Colour BAND = BUTTON_FACE;
constexpr Colour TEXT{0, 0, 0};
constexpr Colour OK_FACE{225, 225, 225};
constexpr Colour OK_EDGE{0, 120, 215};  // the default button's edge
constexpr Colour ICON_RED{232, 17, 35};
constexpr Colour ICON_MARK{255, 255, 255};

// SDL_ttf and fontconfig, bound by name when a box is shown, so that the
// program neither needs them to start nor holds them while it runs.
struct TtfFont;
// Opaque types: only pointers to them pass between the bound functions.
struct FcPattern;
struct FcConfig;
// Both library handles and the function pointers bound from them. The pointers are usable only
// while this struct, and so its handles, lives.
struct FontLibraries {
    using TtfInit = int (*)();
    using TtfOpenFont = TtfFont* (*)(const char*, int);
    using TtfCloseFont = void (*)(TtfFont*);
    using TtfRenderWrapped = SDL_Surface* (*)(TtfFont*, const char*, SDL_Color, Uint32);
    using TtfRender = SDL_Surface* (*)(TtfFont*, const char*, SDL_Color);
    using TtfQuit = void (*)();
    using FcInit = FcConfig* (*)();
    using FcNameParse = FcPattern* (*)(const unsigned char*);
    using FcConfigSubstitute = int (*)(FcConfig*, FcPattern*, int);
    using FcDefaultSubstitute = void (*)(FcPattern*);
    using FcFontMatch = FcPattern* (*)(FcConfig*, FcPattern*, int*);
    using FcPatternGetString = int (*)(const FcPattern*, const char*, int, unsigned char**);
    using FcPatternDestroy = void (*)(FcPattern*);
    using FcConfigDestroy = void (*)(FcConfig*);

    // Each handle is dlclose'd when the struct is destroyed; an empty handle is skipped by
    // unique_ptr.
    std::unique_ptr<void, int (*)(void*)> ttf{nullptr, dlclose};
    std::unique_ptr<void, int (*)(void*)> fontconfig{nullptr, dlclose};
    TtfInit ttf_init = nullptr;
    TtfOpenFont open_font = nullptr;
    TtfCloseFont close_font = nullptr;
    TtfRenderWrapped render_wrapped = nullptr;
    TtfRender render = nullptr;
    TtfQuit ttf_quit = nullptr;
    FcInit fc_init = nullptr;
    FcNameParse name_parse = nullptr;
    FcConfigSubstitute config_substitute = nullptr;
    FcDefaultSubstitute default_substitute = nullptr;
    FcFontMatch font_match = nullptr;
    FcPatternGetString pattern_get_string = nullptr;
    FcPatternDestroy pattern_destroy = nullptr;
    FcConfigDestroy config_destroy = nullptr;
};

// These take the place of fontconfig's FcMatchPattern and FcResultMatch, because its header is not
// included for a library bound by name.
constexpr int FC_MATCH_PATTERN = 0;
constexpr int FC_RESULT_MATCH = 0;

template <class Function>
bool bind(void* library, const char* name, Function& function) {
    // dlsym gives a data pointer; it is cast to the function pointer type, and a symbol the
    // library lacks leaves null and false.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// RTLD_NOW fails at dlopen on unresolved symbols rather than at a later call; RTLD_LOCAL keeps the
// libraries' symbols out of the global scope.
std::unique_ptr<FontLibraries> load_font_libraries() {
    auto libraries = std::make_unique<FontLibraries>();
    libraries->ttf.reset(dlopen("libSDL2_ttf-2.0.so.0", RTLD_NOW | RTLD_LOCAL));
    libraries->fontconfig.reset(dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL));
    void* ttf = libraries->ttf.get();
    void* fc = libraries->fontconfig.get();
    // Returning here destroys the struct, closing whichever of the two libraries did open.
    if (ttf == nullptr || fc == nullptr) return nullptr;
    FontLibraries& l = *libraries;
    // The && chain stops at the first missing symbol, and the whole struct is then dropped, so
    // callers never get a partly bound set.
    const bool bound =
        bind(ttf, "TTF_Init", l.ttf_init) && bind(ttf, "TTF_OpenFont", l.open_font) &&
        bind(ttf, "TTF_CloseFont", l.close_font) && bind(ttf, "TTF_RenderUTF8_Blended_Wrapped", l.render_wrapped) &&
        bind(ttf, "TTF_RenderUTF8_Blended", l.render) && bind(ttf, "TTF_Quit", l.ttf_quit) &&
        bind(fc, "FcInitLoadConfigAndFonts", l.fc_init) && bind(fc, "FcNameParse", l.name_parse) &&
        bind(fc, "FcConfigSubstitute", l.config_substitute) && bind(fc, "FcDefaultSubstitute", l.default_substitute) &&
        bind(fc, "FcFontMatch", l.font_match) && bind(fc, "FcPatternGetString", l.pattern_get_string) &&
        bind(fc, "FcPatternDestroy", l.pattern_destroy) && bind(fc, "FcConfigDestroy", l.config_destroy);
    return bound ? std::move(libraries) : nullptr;
}

// The file of the desktop's sans-serif face, as fontconfig chooses it.
std::string sans_serif_file(const FontLibraries& l) {
    // Fontconfig's usual matching order: parse the name, apply the configuration's substitutions,
    // then the defaults, then match. Any failure gives an empty string.
    const std::unique_ptr<FcConfig, FontLibraries::FcConfigDestroy> config(l.fc_init(), l.config_destroy);
    if (!config) return {};
    const std::unique_ptr<FcPattern, FontLibraries::FcPatternDestroy> wanted(
        l.name_parse(reinterpret_cast<const unsigned char*>("sans-serif")), l.pattern_destroy);
    if (!wanted) return {};
    l.config_substitute(config.get(), wanted.get(), FC_MATCH_PATTERN);
    l.default_substitute(wanted.get());
    int result = 0;
    const std::unique_ptr<FcPattern, FontLibraries::FcPatternDestroy> match(
        l.font_match(config.get(), wanted.get(), &result), l.pattern_destroy);
    unsigned char* file = nullptr;
    // The file string lives inside `match`; returning it builds a std::string copy before `match`
    // is destroyed.
    if (!match || l.pattern_get_string(match.get(), "file", 0, &file) != FC_RESULT_MATCH || file == nullptr) return {};
    return reinterpret_cast<const char*>(file);
}

// The area is clipped to the image, so parts outside, or an area of zero or negative size, write
// nothing; filled pixels become opaque.
void fill(RgbaImage& image, const Rect& area, Colour colour) {
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, image.height); ++y) {
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, image.width); ++x) {
            std::uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
            pixel[0] = colour.r;
            pixel[1] = colour.g;
            pixel[2] = colour.b;
            pixel[3] = 255;
        }
    }
}

// Linear mix per channel, alpha untouched: under 255, over 0 and coverage 0.5 give 127.5, which
// lround makes 128.
void blend(std::uint8_t* pixel, Colour colour, double coverage) {
    const auto mix = [coverage](std::uint8_t under, std::uint8_t over) {
        return static_cast<std::uint8_t>(std::lround(under + (over - under) * coverage));
    };
    pixel[0] = mix(pixel[0], colour.r);
    pixel[1] = mix(pixel[1], colour.g);
    pixel[2] = mix(pixel[2], colour.b);
}

// Text rendered by SDL_ttf (ARGB, its alpha the glyphs' coverage) laid over
// the picture at `at`.
void lay_text(RgbaImage& image, SDL_Surface* text, Point at) {
    if (text == nullptr) return;
    if (SDL_MUSTLOCK(text)) SDL_LockSurface(text);
    // Only the right and bottom edges are clipped: `at` must not be negative.
    for (int y = 0; y < text->h && at.y + y < image.height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(text->pixels) + static_cast<std::ptrdiff_t>(y) * text->pitch;
        for (int x = 0; x < text->w && at.x + x < image.width; ++x) {
            Uint32 value = 0;
            // Blended surfaces hold 4 bytes a pixel; memcpy reads the value without an unaligned
            // access.
            std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
            Uint8 r = 0, g = 0, b = 0, a = 0;
            SDL_GetRGBA(value, text->format, &r, &g, &b, &a);
            std::uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(at.y + y) * image.width + at.x + x) * 4];
            blend(pixel, Colour{r, g, b}, a / 255.0);
        }
    }
    if (SDL_MUSTLOCK(text)) SDL_UnlockSurface(text);
}

// The error icon: a red disc with a white cross, each pixel covered by the
// share of its 4 x 4 samples inside the shape.
void draw_error_icon(RgbaImage& image, const Rect& area) {
    constexpr int SAMPLES = 4;
    // The radius comes from the width alone, so the icon area is taken as square.
    const double radius = area.width / 2.0;
    const double arm = radius * 0.42;     // the cross's half length
    const double stroke = radius * 0.09;  // half the cross's width
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            int disc = 0, cross = 0;
            for (int sy = 0; sy < SAMPLES; ++sy) {
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    // Sample centres sit at 0.125, 0.375, 0.625 and 0.875 of a pixel, measured
                    // from the disc's centre.
                    const double dx = x + (sx + 0.5) / SAMPLES - radius;
                    const double dy = y + (sy + 0.5) / SAMPLES - radius;
                    // Samples outside the disc count for neither shape, so the cross never reaches
                    // past the disc.
                    if (dx * dx + dy * dy > radius * radius) continue;
                    ++disc;
                    const bool on_arm = std::abs(dx) <= arm && std::abs(dy) <= arm;
                    // A point's distance from the diagonal y = x is |dx - dy| / sqrt2; comparing
                    // |dx - dy| with stroke * sqrt2 keeps points within `stroke` of either
                    // diagonal.
                    if (on_arm && (std::abs(dx - dy) <= stroke * std::numbers::sqrt2 ||
                                   std::abs(dx + dy) <= stroke * std::numbers::sqrt2))
                        ++cross;
                }
            }
            // Nothing here is clipped: the area has to lie inside the image, as draw_error_box
            // places it.
            std::uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(area.y + y) * image.width + area.x + x) * 4];
            // White goes over the red: 16 of 16 samples in the disc and 8 in the cross leave a
            // pixel half way from red to white.
            blend(pixel, ICON_RED, disc / double(SAMPLES * SAMPLES));
            blend(pixel, ICON_MARK, cross / double(SAMPLES * SAMPLES));
        }
    }
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The desktop's scale as the window takes it: GDK_SCALE, then Xft.dpi.
DisplayScale x11_scale(Display* display) {
    // The same order as read_desktop_scale, read through this connection; 1 when neither gives a
    // scale.
    if (const std::optional<double> gdk = scale_from_gdk_scale(std::getenv("GDK_SCALE"))) return DisplayScale(*gdk);
    const char* resources = XResourceManagerString(display);
    return DisplayScale(resources ? scale_from_x_resources(resources).value_or(1.0) : 1.0);
}

// Counts the mask's trailing zero bits: 0xFF0000 gives 16, and an empty mask gives 0.
int shift_of(unsigned long mask) {
    int shift = 0;
    for (; mask != 0 && (mask & 1) == 0; mask >>= 1) ++shift;
    return shift;
}

struct XImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The picture as an image of the display's true-colour visual.
std::unique_ptr<XImage, XImageDeleter> x_image_of(Display* display, Visual* visual, int depth,
                                                  const RgbaImage& picture) {
    // Data is left null and bytes_per_line 0 so that Xlib works out each line's length, with
    // 32-bit padding; the buffer is allocated to that length next.
    std::unique_ptr<XImage, XImageDeleter> image(XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                                              nullptr, static_cast<unsigned>(picture.width),
                                                              static_cast<unsigned>(picture.height), 32, 0));
    if (!image) return nullptr;
    // XDestroyImage frees the data with free().
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), picture.height));
    if (image->data == nullptr) return nullptr;
    const int red = shift_of(visual->red_mask), green = shift_of(visual->green_mask),
              blue = shift_of(visual->blue_mask);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* pixel = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4];
            // Each 8-bit channel is shifted to its mask's lowest bit: red 0x12 under a 0xFF0000
            // mask becomes 0x120000. Alpha is dropped.
            XPutPixel(image.get(), x, y,
                      (static_cast<unsigned long>(pixel[0]) << red) | (static_cast<unsigned long>(pixel[1]) << green) |
                          (static_cast<unsigned long>(pixel[2]) << blue));
        }
    }
    return image;
}

// With only_if_exists False the atom is created when the server does not have it yet.
Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

}  // namespace

std::optional<ErrorBoxPicture> draw_error_box(std::string_view message, double scale_factor) {
    const std::unique_ptr<FontLibraries> l = load_font_libraries();
    // A failed TTF_Init returns before anything is drawn; the libraries close when `l` goes out of
    // scope.
    if (!l || l->ttf_init() != 0) return std::nullopt;
    const std::string font_file = sans_serif_file(*l);
    const DisplayScale scale(scale_factor);
    std::optional<ErrorBoxPicture> box;
    // An empty font file or a font that will not open leaves `box` empty, and nullopt is returned.
    if (TtfFont* font = font_file.empty() ? nullptr : l->open_font(font_file.c_str(), scale.device(TEXT_PIXELS))) {
        const std::string text(message);
        const SDL_Color ink{TEXT.r, TEXT.g, TEXT.b, 255};
        // A space stands in for an empty message, so the renderer is never asked to render
        // nothing.
        const Surface lines(l->render_wrapped(font, text.empty() ? " " : text.c_str(), ink,
                                              static_cast<Uint32>(scale.device(TEXT_WRAP))));
        const Surface ok(l->render(font, "OK", ink));
        // The rendered surfaces do not need the font, so it is closed at once.
        l->close_font(font);
        if (lines && ok) {
            const int padding = scale.device(PADDING);
            const Rect icon{padding, padding, scale.device(ICON_SIZE), scale.device(ICON_SIZE)};
            const int text_x = icon.x + icon.width + scale.device(ICON_GAP);
            // The content row is as tall as the taller of icon and text.
            const int content = std::max(icon.height, lines->h);
            const int band = scale.device(BAND_HEIGHT);
            box.emplace();
            RgbaImage& image = box->image;
            // Width: the text's right edge plus padding, but at least the minimum; height:
            // padding, content, padding and the button band.
            image = filled_image(std::max(text_x + lines->w + padding, scale.device(MIN_WIDTH)),
                                 padding + content + padding + band, BACKGROUND);
            fill(image, {0, image.height - band, image.width, band}, BAND);
            draw_error_icon(image, icon);
            // A single line is centred on the icon; more start at its top.
            lay_text(image, lines.get(), {text_x, padding + (content - lines->h) / 2});
            const int button_width = scale.device(BUTTON_WIDTH), button_height = scale.device(BUTTON_HEIGHT);
            // The button is right-aligned inside the padding and centred in the band's height.
            const Rect button{image.width - padding - button_width, image.height - band + (band - button_height) / 2,
                              button_width, button_height};
            const int border = scale.device(BORDER);
            // The face is filled inside the edge, leaving a frame `border` wide.
            fill(image, button, OK_EDGE);
            fill(image, {button.x + border, button.y + border, button.width - 2 * border, button.height - 2 * border},
                 OK_FACE);
            lay_text(image, ok.get(), {button.x + (button.width - ok->w) / 2, button.y + (button.height - ok->h) / 2});
            box->ok_button = button;
        }
    }
    // Reached on every path after a successful TTF_Init; the libraries are closed later, when `l`
    // is destroyed.
    l->ttf_quit();
    return box;
}

bool show_scaled_error_box(const char* caption, const char* message) {
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr), XCloseDisplay);
    Display* display = connection.get();
    if (display == nullptr) return false;
    const DisplayScale scale = x11_scale(display);
    // At 100 % SDL's own box already fits, so false sends the caller to it.
    if (scale.is_one()) return false;
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    // x_image_of packs 8-bit channels by mask, which needs a true-colour visual of at least 24
    // bits.
    if (visual->c_class != TrueColor || depth < 24) return false;
    const std::optional<ErrorBoxPicture> box = draw_error_box(message, scale.factor());
    if (!box) return false;
    const auto image = x_image_of(display, visual, depth, box->image);
    if (!image) return false;

    const int width = box->image.width, height = box->image.height;
    const Window root = RootWindow(display, screen);
    // Centred on the screen, with no border.
    const Window window = XCreateSimpleWindow(
        display, root, (DisplayWidth(display, screen) - width) / 2, (DisplayHeight(display, screen) - height) / 2,
        static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, WhitePixel(display, screen));
    // Fixed in size, placed in the middle of the screen, a dialog with the
    // caption in the title bar and no owner.
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        // Equal minimum and maximum sizes keep the window manager from resizing the box.
        hints->flags = PPosition | PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    }
    // XClassHint takes non-const char pointers, so the names are held in writable strings.
    std::string instance = "error-box", program_class = "Vellumo-Tarnwick";
    XClassHint class_hint{instance.data(), program_class.data()};
    Xutf8SetWMProperties(display, window, caption, caption, nullptr, 0, hints, nullptr, &class_hint);
    if (hints != nullptr) XFree(hints);
    const std::string title(caption);
    // Window managers that read _NET_WM_NAME get the caption as UTF-8.
    XChangeProperty(display, window, atom(display, "_NET_WM_NAME"), atom(display, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    const Atom dialog = atom(display, "_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(display, window, atom(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    Atom delete_window = atom(display, "WM_DELETE_WINDOW");
    // With WM_DELETE_WINDOW the close button sends a ClientMessage instead of closing the
    // connection.
    XSetWMProtocols(display, window, &delete_window, 1);
    XSelectInput(display, window, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask);
    XMapRaised(display, window);

    // Until OK is clicked, Return, Enter, Space or Escape is pressed, or the
    // window manager closes the box.
    bool pressed_on_ok = false;
    for (bool open = true; open;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case Expose:
                // Only the last Expose of a series redraws, and it puts the whole picture at once.
                if (event.xexpose.count == 0)
                    XPutImage(display, window, DefaultGC(display, screen), image.get(), 0, 0, 0, 0,
                              static_cast<unsigned>(width), static_cast<unsigned>(height));
                break;
            case KeyPress: {
                // Index 0 gives the key's unshifted keysym.
                const KeySym key = XLookupKeysym(&event.xkey, 0);
                if (key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape) open = false;
                break;
            }
            case ButtonPress:
                // A press counts only with button 1 inside OK; the release must also land inside
                // OK, so dragging off the button cancels the click.
                pressed_on_ok =
                    event.xbutton.button == Button1 && box->ok_button.contains({event.xbutton.x, event.xbutton.y});
                break;
            case ButtonRelease:
                if (pressed_on_ok && event.xbutton.button == Button1 &&
                    box->ok_button.contains({event.xbutton.x, event.xbutton.y}))
                    open = false;
                break;
            case ClientMessage:
                // The first data word names the protocol; only WM_DELETE_WINDOW closes the box.
                if (static_cast<Atom>(event.xclient.data.l[0]) == delete_window) open = false;
                break;
            default: break;
        }
    }
    XDestroyWindow(display, window);
    // Waits until the server has handled the destroy before the connection is closed on return.
    XSync(display, False);
    // True however the box was closed: the caller only learns that it was shown.
    return true;
}

}  // namespace vt
