#include "ToggleButtonAttachment.h"

ToggleButtonAttachment::ToggleButtonAttachment(juce::Button& b, ListenableValue<bool>& v,
                                               UIDummyParam* update)
    : button(b), value(v), uiUpdate(update)
{
    button.setToggleState(value.load(), juce::dontSendNotification);
    button.addListener(this);
    value.addListener(this);
}

ToggleButtonAttachment::~ToggleButtonAttachment()
{
    value.removeListener(this);
    button.removeListener(this);
}

void ToggleButtonAttachment::showValue()
{
    button.setToggleState(value.load(), juce::sendNotificationSync);
}

void ToggleButtonAttachment::valueChanged(ListenableValue<bool>&, bool newValue)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        button.setToggleState(newValue, juce::sendNotificationSync);
        return;
    }

    // Posted updates show the value as it is when they run, so that one overtaken by a click or by a later
    // store never brings back an older state.
    juce::MessageManager::callAsync(
        [weak = std::weak_ptr<ToggleButtonAttachment*>(alive)]
        {
            if (const auto attachment = weak.lock())
                (*attachment)->showValue();
        });
}

void ToggleButtonAttachment::buttonClicked(juce::Button*)
{
    const bool state = button.getToggleState();
    if (state == value.load())
        return;

    value.store(state);
    if (uiUpdate != nullptr)
        uiUpdate->sendUIUpdate();
}
