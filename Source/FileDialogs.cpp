/*
 * Checks for a display and a window manager before warning; without them the warning is dropped.
 */
#include "FileDialogs.h"

#include "WindowManager.h"

bool canShowWindows()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr && windowManagerRuns();
}

void FileDialogs::tell(const juce::String& title, const juce::String& message)
{
    if (canShowWindows())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message);
}
