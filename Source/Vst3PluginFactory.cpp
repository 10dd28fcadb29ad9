// The module's VST3 entry point. JUCE's factory lists the component and the controller; ours forwards to
// it, adds the compatibility class that tells hosts which older class IDs this plug-in replaces, and hands
// out the component inside a wrapper that keeps oversized host blocks from it (Vst3BlockSplitter.h). JUCE's
// own entry point is compiled under another name (see the plug-in's CMake set-up).

#include <juce_core/juce_core.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include "CompatibilityJson.h"
#include "Vst3BlockSplitter.h"
#include "Vst3Compatibility.h"

#undef GetPluginFactory

// Called once, when the first request builds the factory; the factory takes over the reference
// this returns.
extern "C" Steinberg::IPluginFactory* PLUGIN_API juceGetPluginFactory();

namespace
{
using namespace Steinberg;

// createInstance wraps the component only for this exact ID; any other class ID goes to JUCE's
// factory unchanged.
const FUID componentClassId(0xABCDEF01, 0x9182FAEB, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
// ID of the extra compatibility class, which is listed after all of JUCE's classes.
const FUID compatibilityClassId(0xABCDEF01, 0xC0DEF00D, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
constexpr const char* compatibilityCategory = "Plugin Compatibility Class";

/** Reference counting and interface lookup for an object that implements `Interface` (and its bases). */
template <typename Interface>
class RefCounted : public Interface
{
public:
    virtual ~RefCounted() = default;

    // FUnknown, and every ID that answers accepts, get the same Interface pointer plus one
    // reference for the caller. Any other ID fails and nulls the out-pointer.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (answers(iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return (uint32)++refCount; }

    // The last release deletes through the virtual destructor, so the derived class's destructor
    // runs as well.
    uint32 PLUGIN_API release() override
    {
        const auto remaining = --refCount;
        if (remaining == 0)
            delete this;
        return (uint32)remaining;
    }

protected:
    virtual bool answers(const TUID iid) const = 0;

private:
    // Starts at 1 for the creator's reference.
    std::atomic<int> refCount{1};
};

/** The class IDs of earlier plug-ins that the component replaces, as 32 hex digits: none so far. */
const juce::StringArray replacedClassIds;

/** Answers the host with the class IDs the component replaces. */
class CompatibilityInfo final : public RefCounted<IPluginCompatibility>
{
public:
    // Writes the text in one call and returns the stream's result as it is; the number of bytes
    // written is not checked.
    tresult PLUGIN_API getCompatibilityJSON(IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;

        // 32 hex digits plus the terminator.
        char hex[33]{};
        componentClassId.toString(hex);
        const auto utf8 = makeCompatibilityJson(hex, replacedClassIds).toStdString();
        int32 written = 0;
        return stream->write(const_cast<char*>(utf8.data()), (int32)utf8.size(), &written);
    }

private:
    bool answers(const TUID iid) const override
    {
        return FUnknownPrivate::iidEqual(iid, IPluginCompatibility_iid);
    }
};

class TovrelPluginFactory;
// The one factory that GetPluginFactory hands out; its destructor clears this, so the next request
// builds a new one.
TovrelPluginFactory* globalFactory = nullptr;

class TovrelPluginFactory final : public RefCounted<IPluginFactory3>
{
public:
    // Takes over the reference from juceGetPluginFactory. The newer interfaces are optional, are
    // queried once here, and are released in the destructor.
    explicit TovrelPluginFactory(IPluginFactory* juceFactoryToUse) : juceFactory(juceFactoryToUse)
    {
        juceFactory->queryInterface(IPluginFactory2::iid, (void**)&juceFactory2);
        juceFactory->queryInterface(IPluginFactory3::iid, (void**)&juceFactory3);
    }

    ~TovrelPluginFactory() override
    {
        if (globalFactory == this)
            globalFactory = nullptr;
        if (juceFactory3 != nullptr)
            juceFactory3->release();
        if (juceFactory2 != nullptr)
            juceFactory2->release();
        juceFactory->release();
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        return juceFactory->getFactoryInfo(info);
    }

    // The compatibility class adds one to JUCE's count and takes the index just past JUCE's last
    // class. If JUCE lists 2 classes, indices 0 and 1 are JUCE's and 2 is the compatibility class.
    int32 PLUGIN_API countClasses() override { return juceFactory->countClasses() + 1; }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        // Every other index, out-of-range ones included, is left for JUCE to answer.
        if (!isOwnClass(index))
            return juceFactory->getClassInfo(index, info);
        if (info == nullptr)
            return kInvalidArgument;
        *info = PClassInfo(compatibilityClassId.toTUID(), PClassInfo::kManyInstances, compatibilityCategory,
                           JucePlugin_Name);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (!isOwnClass(index))
            return juceFactory2 != nullptr ? juceFactory2->getClassInfo2(index, info) : kNotImplemented;
        if (info == nullptr)
            return kInvalidArgument;
        *info = PClassInfo2(compatibilityClassId.toTUID(), PClassInfo::kManyInstances, compatibilityCategory,
                            JucePlugin_Name, 0, "", JucePlugin_Manufacturer, JucePlugin_VersionString,
                            kVstVersionString);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        if (!isOwnClass(index))
            return juceFactory3 != nullptr ? juceFactory3->getClassInfoUnicode(index, info) : kNotImplemented;
        if (info == nullptr)
            return kInvalidArgument;
        // The wide info is built from the ASCII info, so the two cannot disagree.
        PClassInfo2 ascii;
        getClassInfo2(index, &ascii);
        *info = PClassInfoW();
        info->fromAscii(ascii);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        if (cid != nullptr && FUnknownPrivate::iidEqual(cid, compatibilityClassId.toTUID()))
        {
            // queryInterface adds the caller's reference. Releasing the creation reference leaves
            // the caller's as the only one, or deletes the object when iid is not answered.
            auto* info = new CompatibilityInfo();
            const auto result = info->queryInterface(iid, obj);
            info->release();
            return result;
        }
        if (cid != nullptr && FUnknownPrivate::iidEqual(cid, componentClassId.toTUID()))
        {
            Vst::IComponent* component = nullptr;
            // The component is always created as IComponent, whatever iid the host asked for,
            // because the wrapper starts from that interface.
            const auto created = juceFactory->createInstance(cid, Vst::IComponent::iid, (void**)&component);
            if (created != kResultOk || component == nullptr)
            {
                *obj = nullptr;
                // A success code that comes with a null object is reported as kResultFalse.
                return created != kResultOk ? created : kResultFalse;
            }
            // splitOversizedBlocks takes over the component's reference.
            auto* guarded = splitOversizedBlocks(component);
            // The host's iid is answered by the wrapper. If the query fails, the release below
            // drops the only reference and deletes the wrapper together with the component.
            const auto result = guarded->queryInterface(iid, obj);
            guarded->release();
            return result;
        }
        return juceFactory->createInstance(cid, iid, obj);
    }

    tresult PLUGIN_API setHostContext(FUnknown* context) override
    {
        return juceFactory3 != nullptr ? juceFactory3->setHostContext(context) : kNotImplemented;
    }

private:
    bool answers(const TUID iid) const override
    {
        return FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) ||
               FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
               FUnknownPrivate::iidEqual(iid, IPluginFactory::iid);
    }

    // Recomputed from JUCE's count on each call, so it always points one past JUCE's last class.
    bool isOwnClass(int32 index) { return index == juceFactory->countClasses(); }

    IPluginFactory* juceFactory = nullptr;
    IPluginFactory2* juceFactory2 = nullptr;
    IPluginFactory3* juceFactory3 = nullptr;
};
} // namespace

// The first call creates the factory and returns its initial reference. Later calls add one
// reference each while it lives, and once the last release clears globalFactory, the next call
// builds a new factory.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (globalFactory == nullptr)
    {
        globalFactory = new TovrelPluginFactory(juceGetPluginFactory());
        return globalFactory;
    }
    globalFactory->addRef();
    return globalFactory;
}
