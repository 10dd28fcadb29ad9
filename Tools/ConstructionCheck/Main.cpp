// Builds two instances of the plug-in's component as a host with a UI thread of its own may: the first on the
// main thread (for a module built with JUCE on Windows, this makes it the module's message thread), the
// second on a worker thread while the main thread waits for that worker without dispatching any message. A
// module that needs the main thread to answer while it builds the second instance never finishes it: this
// program then says so and ends with status 1 after the time it is given.
//
//   tovrel-construction-check MODULE [--seconds S]
//
// MODULE is the .vst3 bundle folder or the binary inside it. Prints how long the second instance took.

#include <pluginterfaces/base/ipluginbase.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace
{
using namespace Steinberg;
namespace fs = std::filesystem;

/** The binary a bundle holds for this platform; the path itself when it is not a folder. */
fs::path binaryOf(const fs::path& module)
{
    if (!fs::is_directory(module))
        return module;
#if defined(_WIN32)
    return module / "Contents" / "x86_64-win" / module.filename();
#else
    return module / "Contents" / "x86_64-linux" / module.stem().concat(".so");
#endif
}

/** The loaded module with its entry and exit calls made; null factory when it could not be loaded. */
class Module
{
public:
    explicit Module(const fs::path& binary)
    {
#if defined(_WIN32)
        handle = LoadLibraryW(binary.wstring().c_str());
        if (handle == nullptr)
            return;
        if (auto init = reinterpret_cast<bool (*)()>(GetProcAddress(handle, "InitDll"));
            init != nullptr && !init())
            return;
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(GetProcAddress(handle, "GetPluginFactory"));
#else
        handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        if (auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
            entry != nullptr && !entry(handle))
            return;
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
#endif
        entered = true;
        factory = getFactory != nullptr ? getFactory() : nullptr;
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();
#if defined(_WIN32)
        if (auto exit = reinterpret_cast<bool (*)()>(GetProcAddress(handle, "ExitDll"));
            entered && exit != nullptr)
            exit();
        if (handle != nullptr)
            FreeLibrary(handle);
#else
        if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit")); entered && exit != nullptr)
            exit();
        if (handle != nullptr)
            dlclose(handle);
#endif
    }

    IPluginFactory* factory = nullptr;

private:
#if defined(_WIN32)
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
    bool entered = false;
};

/** Handles the messages waiting for the main thread, as a host's UI loop does once it runs again. */
void dispatchPendingMessages()
{
#if defined(_WIN32)
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
#endif
}

FUnknown* buildComponent(IPluginFactory& factory, const TUID classId)
{
    TUID anyInterface;
    FUnknown::iid.toTUID(anyInterface);
    void* instance = nullptr;
    if (factory.createInstance(reinterpret_cast<FIDString>(classId),
                               reinterpret_cast<FIDString>(anyInterface), &instance) != kResultOk)
        return nullptr;
    return static_cast<FUnknown*>(instance);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: tovrel-construction-check MODULE [--seconds S]\n");
        return 2;
    }
    double seconds = 30.0;
    for (int i = 2; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);

    Module module(binaryOf(argv[1]));
    if (module.factory == nullptr)
    {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }

    TUID classId{};
    bool found = false;
    for (int32 i = 0; i < module.factory->countClasses() && !found; ++i)
    {
        PClassInfo info;
        if (module.factory->getClassInfo(i, &info) == kResultOk &&
            std::strcmp(info.category, "Audio Module Class") == 0)
        {
            std::memcpy(classId, info.cid, sizeof(TUID));
            found = true;
        }
    }
    if (!found)
    {
        std::fprintf(stderr, "the module lists no audio module class\n");
        return 1;
    }

    auto* first = buildComponent(*module.factory, classId);
    if (first == nullptr)
    {
        std::fprintf(stderr, "the first instance, on the main thread, was not built\n");
        return 1;
    }
    std::printf("Built the first instance on the main thread\n");
    std::fflush(stdout);

    // The main thread waits for the worker and handles no message meanwhile.
    const auto start = std::chrono::steady_clock::now();
    std::promise<FUnknown*> built;
    auto second = built.get_future();
    std::thread worker([&] { built.set_value(buildComponent(*module.factory, classId)); });
    if (second.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready)
    {
        std::printf(
            "The second instance, on a worker thread, was not built within %g s while the main thread "
            "waited: HUNG\n",
            seconds);
        std::fflush(stdout);
        std::_Exit(1); // the worker cannot be joined
    }
    worker.join();
    auto* instance = second.get();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (instance == nullptr)
    {
        std::fprintf(stderr, "the second instance, on a worker thread, was not built\n");
        first->release();
        return 1;
    }
    std::printf("Built the second instance on a worker thread in %.3f s while the main thread waited\n",
                took.count());

    dispatchPendingMessages();
    instance->release();
    first->release();
    dispatchPendingMessages();
    return 0;
}
