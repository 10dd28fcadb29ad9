#include "CustomComponent.h"

CustomComponent::CustomComponent(CustomHelpTextDisplay* display)
    : CustomHelpTextProvider(this, display), lnf(bindLookAndFeel())
{
}

CustomLookAndFeel& CustomComponent::bindLookAndFeel()
{
    // A component built while some other look-and-feel is in force (a host opening the window before ours
    // was installed, a test) still gets a working one of ours rather than an exception out of its
    // constructor.
    if (auto* custom = dynamic_cast<CustomLookAndFeel*>(&getLookAndFeel()))
        return *custom;

    fallbackLookAndFeel.emplace();
    return fallbackLookAndFeel->get();
}

Colors CustomComponent::getTheme() const
{
    if (themeProvider == nullptr)
    {
        for (auto* c = static_cast<const juce::Component*>(this); c != nullptr; c = c->getParentComponent())
        {
            if (auto* provider = dynamic_cast<const ThemeProvider*>(c))
            {
                themeProvider = const_cast<ThemeProvider*>(provider);
                break;
            }
        }
    }

    return themeProvider != nullptr ? themeProvider->getTheme() : defaultTheme;
}

void CustomComponent::safeRepaint()
{
    if (repaintPending.exchange(true))
        return;

    auto target = self;
    auto* pending = &repaintPending;
    const bool posted = juce::MessageManager::callAsync(
        [target, pending]
        {
            if (auto* component = target.getComponent())
            {
                pending->store(false);
                component->repaint();
            }
        });

    if (!posted)
        repaintPending.store(false);
}

juce::Colour CustomComponent::disabled(juce::Colour colour) const
{
    return isEnabled() ? colour : colour.withMultipliedAlpha(0.5f);
}
