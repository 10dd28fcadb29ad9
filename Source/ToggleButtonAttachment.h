#pragma once

#include "ListenableValue.h"
#include "UIDummyParam.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Binds a button's toggle state to a boolean State field, both ways. A click stores the new state and
    flips "UI Update" so that the host records an undo point; a store from anywhere (a restore on the host's
    thread included) reaches the button on the message thread. */
class ToggleButtonAttachment : public ValueListener<bool>, public juce::Button::Listener
{
public:
    ToggleButtonAttachment(juce::Button& button, ListenableValue<bool>& value, UIDummyParam* uiUpdate);
    ~ToggleButtonAttachment() override;

    void valueChanged(ListenableValue<bool>& source, bool newValue) override;
    void buttonClicked(juce::Button*) override;

private:
    void showValue();

    juce::Button& button;
    ListenableValue<bool>& value;
    UIDummyParam* uiUpdate;

    // Expires with the attachment: an update posted from another thread checks it before touching anything.
    std::shared_ptr<ToggleButtonAttachment*> alive = std::make_shared<ToggleButtonAttachment*>(this);
};
