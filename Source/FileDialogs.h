#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Opens the plug-in's file dialogs. The native one is used in the plug-in; tests script their own. */
class FileDialogs
{
public:
    using ResultCallback = std::function<void(const juce::File& chosen)>;

    virtual ~FileDialogs() = default;

    /** Shows a dialog; `callback` runs on the message thread with the chosen file, or an empty File on
       cancel. Opening a dialog replaces the one opened before. */
    virtual void open(const juce::String& title, int flags, const juce::String& filter,
                      ResultCallback callback) = 0;

    /** Tells the user that something failed (a file that could not be written); does not wait. Where no
        window can be shown, nobody is told. */
    virtual void tell(const juce::String& title, const juce::String& message);
};

/** Whether this process can show a dialog window: false where JUCE found no display (no X server, as on a
    render farm or in a command-line export), and on an X display without a window manager (a bare virtual
    display, as a headless render under xvfb-run has), where nobody could answer a dialog and opening one may
    end the host (windowManagerRuns). Call on the message thread. */
bool canShowWindows();

/** The operating system's own dialogs, through juce::FileChooser; one dialog object at a time. Where no
    window can be shown, a dialog is answered as cancelled. */
class NativeFileDialogs final : public FileDialogs
{
public:
    void open(const juce::String& title, int flags, const juce::String& filter,
              ResultCallback callback) override
    {
        fileChooser = std::make_shared<juce::FileChooser>(
            title, juce::File::getSpecialLocation(juce::File::userDesktopDirectory), filter, true, false,
            nullptr);
        std::weak_ptr<juce::FileChooser> current = fileChooser;
        juce::MessageManager::callAsync(
            [current, flags, callback]
            {
                auto chooser = current.lock();
                if (chooser == nullptr)
                    return;
                if (!canShowWindows())
                    callback({});
                else
                    chooser->launchAsync(flags, [callback](const juce::FileChooser& fc)
                                         { callback(fc.getResult()); });
            });
    }

private:
    std::shared_ptr<juce::FileChooser> fileChooser;
};
