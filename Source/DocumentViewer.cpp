#include "DocumentViewer.h"

juce::File SystemDocumentViewer::folder()
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("Tovrel");
}

bool SystemDocumentViewer::show(const juce::String& fileName, const juce::String& text)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;

    const auto file = folder().getChildFile(fileName);
    // Written whole each time (another instance may have shown an older text), then handed over.
    return folder().createDirectory().wasOk() && file.replaceWithText(text, false, false, nullptr) &&
           file.startAsProcess();
}
