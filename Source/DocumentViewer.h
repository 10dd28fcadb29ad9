#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows the user one of the plug-in's own documents (the read-me, the feature page). The plug-in hands them
    to the system's viewer; tests record what would be shown. */
class DocumentViewer
{
public:
    virtual ~DocumentViewer() = default;

    /** Shows `text` as the document `fileName`; answers whether it is shown. */
    virtual bool show(const juce::String& fileName, const juce::String& text) = 0;
};

/** Writes the document into a folder of the system's temporary folder and opens it with the program the
    system uses for such files. Where no display is attached (a host run headless) it opens nothing. */
class SystemDocumentViewer final : public DocumentViewer
{
public:
    bool show(const juce::String& fileName, const juce::String& text) override;

    /** The folder the documents are written to. */
    static juce::File folder();
};
