/* The floor for the program's start-up: a bare SDL2 program that opens a
 * borderless 266 x 255 window, fills it with one colour and waits to be
 * closed. It sets the same hints as the program's window system, so both
 * draw through the same software framebuffer. */
#include <SDL2/SDL.h>

enum { WIDTH = 266, HEIGHT = 255 };
/* The colour the measuring script looks for on the screen. */
enum { FILL_RED = 0x2a, FILL_GREEN = 0x7b, FILL_BLUE = 0xc4 };

static void fill(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == NULL) return;
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, FILL_RED, FILL_GREEN, FILL_BLUE));
    SDL_UpdateWindowSurface(window);
}

int main(void) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WIDTH, HEIGHT,
                                          SDL_WINDOW_BORDERLESS);
    if (window == NULL) return 1;
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) fill(window);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
