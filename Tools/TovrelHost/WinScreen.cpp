#include "WinScreen.h"

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace winscreen
{
#if JUCE_WINDOWS
namespace
{
/** A 32-bit top-down device-independent bitmap selected into a memory device context. */
struct Dib
{
    Dib(HDC screen, int w, int h) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h; // negative: the first row is the top one
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        context = CreateCompatibleDC(screen);
        bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (context != nullptr && bitmap != nullptr)
            previous = SelectObject(context, bitmap);
    }

    ~Dib()
    {
        if (previous != nullptr)
            SelectObject(context, previous);
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        if (context != nullptr)
            DeleteDC(context);
    }

    bool ok() const { return previous != nullptr && bits != nullptr; }

    /** The bitmap's pixels (blue, green, red, unused) as an opaque picture. */
    juce::Image toImage() const
    {
        juce::Image image(juce::Image::ARGB, width, height, false);
        juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        const auto* source = static_cast<const juce::uint8*>(bits);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = source + 4 * ((size_t)y * (size_t)width + (size_t)x);
                *reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y)) =
                    juce::PixelARGB(255, p[2], p[1], p[0]);
            }
        return image;
    }

    const int width, height;
    HDC context = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
};
} // namespace

juce::Image capture(void* nativeWindowHandle)
{
    const auto window = static_cast<HWND>(nativeWindowHandle);
    RECT client{};
    POINT origin{0, 0};
    if (window == nullptr || !IsWindowVisible(window) || !GetClientRect(window, &client) ||
        !ClientToScreen(window, &origin))
        return {};
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return {};

    // JUCE's windows on Windows repaint on the display's vertical blank, which Wine's DXGI does not report
    // (its WaitForVBlank is a stub): what they were asked to repaint waits. Windows' own redraw paints the
    // window and its children afresh, as they stand now.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);

    // The screen holds what is shown, the plug-in's own child window included; the window's own device
    // context would leave its children out.
    juce::Image result;
    if (HDC screen = GetDC(nullptr))
    {
        Dib dib(screen, width, height);
        GdiFlush();
        if (dib.ok() &&
            BitBlt(dib.context, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY | CAPTUREBLT))
        {
            GdiFlush();
            result = dib.toImage();
        }
        ReleaseDC(nullptr, screen);
    }
    return result;
}
#else
juce::Image capture(void*)
{
    return {};
}
#endif
} // namespace winscreen
