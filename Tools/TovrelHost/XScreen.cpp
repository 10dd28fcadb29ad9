/*
 * Reaches libX11 at run time through dlopen and dlsym, so the host links no X library; a
 * singleton, built on first use, holds the function pointers and an ok flag. capture opens its own
 * display connection on each call and finds where the window's origin lies on the root window. It
 * then reads that rectangle of the root window, converts every pixel into a JUCE ARGB image and
 * closes the connection. ignoreXErrors installs a handler that swallows every X error, and off
 * Linux both functions report failure.
 */
#include "XScreen.h"

#if JUCE_LINUX
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#endif

namespace xscreen
{
#if JUCE_LINUX
namespace
{
/** The few libX11 functions used here, looked up once. */
struct Xlib
{
    Xlib()
    {
        library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (library == nullptr)
            return;
        load(openDisplay, "XOpenDisplay");
        load(closeDisplay, "XCloseDisplay");
        load(setErrorHandler, "XSetErrorHandler");
        load(defaultRootWindow, "XDefaultRootWindow");
        load(translateCoordinates, "XTranslateCoordinates");
        load(getWindowAttributes, "XGetWindowAttributes");
        load(getImage, "XGetImage");
        load(sync, "XSync");
    }

    template <typename Function>
    void load(Function& f, const char* name)
    {
        f = reinterpret_cast<Function>(dlsym(library, name));
        // ok only accumulates, so one symbol that is not found leaves it false for good.
        ok = ok && f != nullptr;
    }

    static Xlib& get()
    {
        // A function-local static is built once, on the first call, and C++ makes that
        // initialisation thread-safe.
        static Xlib xlib;
        return xlib;
    }

    void* library = nullptr;
    bool ok = true;
    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
    Window (*defaultRootWindow)(Display*) = nullptr;
    Bool (*translateCoordinates)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    Status (*getWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    XImage* (*getImage)(Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long,
                        int) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
};

int ignore(Display*, XErrorEvent*)
{
    return 0;
}

/** The colour of a pixel of an image in the usual 24-bit true-colour layout. */
juce::PixelARGB toPixel(const XImage& image, unsigned long value)
{
    // Finds the shift from the lowest set bit of the mask and scales the field to 0..255. For
    // example, mask 0xFF0000 and value 0x804020 give shift 16, bits 0xFF and v 0x80, so 128. A
    // 5-bit mask 0xF800 with a full field gives 31*255/31 = 255.
    const auto channel = [value](unsigned long mask) -> juce::uint8
    {
        // With a zero mask the shift loop below would never end.
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const auto bits = mask >> shift;
        const auto v = (value & mask) >> shift;
        return (juce::uint8)(v * 255 / bits);
    };
    return juce::PixelARGB(255, channel(image.red_mask), channel(image.green_mask), channel(image.blue_mask));
}
} // namespace

bool ignoreXErrors()
{
    auto& x = Xlib::get();
    if (!x.ok)
        return false;
    x.setErrorHandler(ignore);
    return true;
}

juce::Image capture(void* nativeWindowHandle)
{
    auto& x = Xlib::get();
    if (!x.ok || nativeWindowHandle == nullptr)
        return {};
    Display* display = x.openDisplay(nullptr);
    if (display == nullptr)
        return {};

    juce::Image result;
    // A JUCE peer's native handle on X holds the Window id itself, not a pointer to one.
    const auto window = (Window)(juce::pointer_sized_uint)nativeWindowHandle;
    XWindowAttributes attributes{};
    const auto root = x.defaultRootWindow(display);
    int rootX = 0, rootY = 0;
    Window child = 0;
    x.sync(display, False);
    // The root window holds what is on the screen, the plug-in's own child window included.
    if (x.getWindowAttributes(display, window, &attributes) != 0 &&
        x.translateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child) != 0 &&
        attributes.width > 0 && attributes.height > 0)
    {
        // rootX and rootY are the window's origin in root coordinates, so this reads exactly the
        // window's area of the screen.
        if (auto* image = x.getImage(display, root, rootX, rootY, (unsigned)attributes.width,
                                     (unsigned)attributes.height, AllPlanes, ZPixmap))
        {
            result = juce::Image(juce::Image::ARGB, attributes.width, attributes.height, false);
            juce::Image::BitmapData pixels(result, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < attributes.height; ++y)
                for (int px = 0; px < attributes.width; ++px)
                    *reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(px, y)) =
                        toPixel(*image, image->f.get_pixel(image, px, y));
            image->f.destroy_image(image);
        }
    }
    // Reached on every path once the display opened, so no connection is left open.
    x.closeDisplay(display);
    return result;
}
#else
// Without X, errors cannot be ignored and capture yields an invalid image.
bool ignoreXErrors()
{
    return false;
}

juce::Image capture(void*)
{
    return {};
}
#endif
} // namespace xscreen
