/*
 * Keeps no state of its own: each override forwards its arguments unchanged to the one software
 * renderer member and returns that renderer's answer. The clip region, transform, fill, opacity,
 * font and the saved-state stack all live in the renderer. Calls therefore reach the image in the
 * order the caller makes them, and saveState and restoreState must balance just as they would on
 * the renderer directly.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// A context that hands every call to JUCE's software renderer of an image, without being that renderer: what
// the shadows see in a context they know nothing about, and so what JUCE itself makes of their drawing.
namespace umbra_test
{

// Derives only from the abstract context and holds the renderer as a member rather than a base, so
// this object's dynamic type is never the software renderer itself.
class ThroughJuce : public juce::LowLevelGraphicsContext
{
public:
    // The renderer is built over the given image here and lives exactly as long as this wrapper;
    // no other state is kept.
    explicit ThroughJuce(const juce::Image& image) : renderer(image) {}

    bool isVectorDevice() const override { return renderer.isVectorDevice(); }
    void setOrigin(juce::Point<int> origin) override { renderer.setOrigin(origin); }
    void addTransform(const juce::AffineTransform& t) override { renderer.addTransform(t); }
    float getPhysicalPixelScaleFactor() override { return renderer.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle(const juce::Rectangle<int>& r) override { return renderer.clipToRectangle(r); }
    bool clipToRectangleList(const juce::RectangleList<int>& r) override
    {
        return renderer.clipToRectangleList(r);
    }
    void excludeClipRectangle(const juce::Rectangle<int>& r) override { renderer.excludeClipRectangle(r); }
    void clipToPath(const juce::Path& p, const juce::AffineTransform& t) override
    {
        renderer.clipToPath(p, t);
    }
    void clipToImageAlpha(const juce::Image& i, const juce::AffineTransform& t) override
    {
        renderer.clipToImageAlpha(i, t);
    }
    bool clipRegionIntersects(const juce::Rectangle<int>& r) override
    {
        return renderer.clipRegionIntersects(r);
    }
    juce::Rectangle<int> getClipBounds() const override { return renderer.getClipBounds(); }
    bool isClipEmpty() const override { return renderer.isClipEmpty(); }
    // Saving and restoring go to the renderer's own stack, so the clip and transform set between
    // them are undone there too.
    void saveState() override { renderer.saveState(); }
    void restoreState() override { renderer.restoreState(); }
    // Transparency layers are opened and closed by the renderer, so their nesting has to match as
    // it would on the renderer.
    void beginTransparencyLayer(float opacity) override { renderer.beginTransparencyLayer(opacity); }
    void endTransparencyLayer() override { renderer.endTransparencyLayer(); }
    void setFill(const juce::FillType& fill) override { renderer.setFill(fill); }
    void setOpacity(float opacity) override { renderer.setOpacity(opacity); }
    void setInterpolationQuality(juce::Graphics::ResamplingQuality q) override
    {
        renderer.setInterpolationQuality(q);
    }
    // The replace flag is passed through as given, so the renderer decides whether the rectangle
    // overwrites or blends.
    void fillRect(const juce::Rectangle<int>& r, bool replace) override { renderer.fillRect(r, replace); }
    void fillRect(const juce::Rectangle<float>& r) override { renderer.fillRect(r); }
    void fillRectList(const juce::RectangleList<float>& list) override { renderer.fillRectList(list); }
    void fillPath(const juce::Path& p, const juce::AffineTransform& t) override { renderer.fillPath(p, t); }
    void drawImage(const juce::Image& i, const juce::AffineTransform& t) override
    {
        renderer.drawImage(i, t);
    }
    void drawLine(const juce::Line<float>& line) override { renderer.drawLine(line); }
    void setFont(const juce::Font& font) override { renderer.setFont(font); }
    // Returns the renderer's own font, so the reference is only valid while this wrapper is alive.
    const juce::Font& getFont() override { return renderer.getFont(); }
    void drawGlyph(int glyph, const juce::AffineTransform& t) override { renderer.drawGlyph(glyph, t); }

private:
    // The only member; every override above forwards to it.
    juce::LowLevelGraphicsSoftwareRenderer renderer;
};

} // namespace umbra_test
